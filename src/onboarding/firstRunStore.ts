// Whether the welcome screen is needed: the terms accepted last, against this build's terms.
import { useSyncExternalStore } from "react";
import { readPref, removePref, writePref } from "../prefs";
import { TERMS_VERSION } from "../product";

export interface FirstRunState {
  readonly acceptedTerms: string;
  readonly currentTerms: string;
  /** Nothing accepted yet, or an older version of the terms. */
  readonly needed: boolean;
}

function read(): FirstRunState {
  const stored = readPref("acceptedTerms");
  const acceptedTerms = typeof stored === "string" ? stored : "";
  return Object.freeze({ acceptedTerms, currentTerms: TERMS_VERSION, needed: acceptedTerms !== TERMS_VERSION });
}

let state = read();
const listeners = new Set<() => void>();

function publish(): void {
  const next = read();
  if (next.acceptedTerms === state.acceptedTerms && next.needed === state.needed) return;
  state = next;
  for (const fn of [...listeners]) {
    try {
      fn();
    } catch (err) {
      console.error("mirevox: first-run subscriber threw", err);
    }
  }
}

export function getFirstRun(): FirstRunState {
  return state;
}

export function subscribeFirstRun(fn: () => void): () => void {
  listeners.add(fn);
  return () => {
    listeners.delete(fn);
  };
}

export function useFirstRun(): FirstRunState {
  return useSyncExternalStore(subscribeFirstRun, getFirstRun, getFirstRun);
}

export function acceptTerms(): void {
  writePref("acceptedTerms", TERMS_VERSION);
  publish();
}

export function resetFirstRun(): void {
  removePref("acceptedTerms");
  publish();
}

/** Test seam: re-read storage as a fresh page would. */
export function __reloadFirstRunForTests(): void {
  state = read();
}
