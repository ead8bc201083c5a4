// Whether the welcome screen is owed: the terms accepted last, against this build's terms.
import { useSyncExternalStore } from "react";
import { readPref, removePref, writePref } from "../prefs";
import { TERMS_VERSION } from "../product";

export interface FirstRunState {
  readonly acceptedTerms: string;
  readonly currentTerms: string;
  /** The welcome screen must be shown: nothing accepted, or an older version of the terms. */
  readonly owed: boolean;
}

function read(): FirstRunState {
  const stored = readPref("acceptedTerms");
  const acceptedTerms = typeof stored === "string" ? stored : "";
  return Object.freeze({ acceptedTerms, currentTerms: TERMS_VERSION, owed: acceptedTerms !== TERMS_VERSION });
}

let state = read();
const listeners = new Set<() => void>();

function publish(): void {
  const next = read();
  if (next.acceptedTerms === state.acceptedTerms && next.owed === state.owed) return;
  state = next;
  for (const fn of [...listeners]) fn();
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
