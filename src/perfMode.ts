// Turbo mode: strips transitions, shadows, blur and rounded corners through `data-perf`.
import { useSyncExternalStore } from "react";
import { readPref, writePref } from "./prefs";

type Listener = (enabled: boolean) => void;

const listeners = new Set<Listener>();
// What is on screen, kept in memory so a refused storage write still shows the applied mode.
let snapshot: boolean | undefined;

export function isPerfMode(): boolean {
  return readPref("perfMode") === true;
}

export function applyPerfMode(enabled: boolean): void {
  if (typeof document === "undefined") return;
  const root = document.documentElement;
  if (enabled) root.setAttribute("data-perf", "true");
  else root.removeAttribute("data-perf");
}

export function setPerfMode(enabled: boolean): void {
  const flag = Boolean(enabled);
  writePref("perfMode", flag);
  applyPerfMode(flag);
  notify(flag);
}

function notify(flag: boolean): void {
  snapshot = flag;
  for (const fn of [...listeners]) {
    try {
      fn(flag);
    } catch (error) {
      console.error("mirevox: turbo subscriber threw", error);
    }
  }
}

export function togglePerfMode(): void {
  setPerfMode(!read());
}

export function subscribePerfMode(fn: Listener): () => void {
  listeners.add(fn);
  return () => {
    listeners.delete(fn);
  };
}

export function initPerfMode(): void {
  const flag = isPerfMode();
  const changed = snapshot !== undefined && snapshot !== flag;
  snapshot = flag;
  applyPerfMode(flag);
  // Also run after a settings reset: hooks must see the reset flag.
  if (changed) notify(flag);
}

function read(): boolean {
  if (snapshot === undefined) snapshot = isPerfMode();
  return snapshot;
}

function subscribeHook(fn: () => void): () => void {
  return subscribePerfMode(() => fn());
}

export function usePerfMode(): [boolean, (enabled: boolean) => void, () => void] {
  const on = useSyncExternalStore(subscribeHook, read, read);
  return [on, setPerfMode, togglePerfMode];
}
