// The frame's open flags for its drawers and pages, as a small store so that the sidebar,
// the settings page and the frame itself can all open them without passing callbacks down.
import { useSyncExternalStore } from "react";

export interface FrameFlags {
  readonly historyOpen: boolean;
  readonly variablesOpen: boolean;
}

let flags: FrameFlags = Object.freeze({ historyOpen: false, variablesOpen: false });
const listeners = new Set<() => void>();

export function getFrameFlags(): FrameFlags {
  return flags;
}

export function setFrameFlags(patch: Partial<FrameFlags>): void {
  const next = { ...flags, ...patch };
  if (next.historyOpen === flags.historyOpen && next.variablesOpen === flags.variablesOpen) return;
  flags = Object.freeze(next);
  for (const fn of [...listeners]) fn();
}

export function subscribeFrameFlags(fn: () => void): () => void {
  listeners.add(fn);
  return () => {
    listeners.delete(fn);
  };
}

export const openVariables = () => setFrameFlags({ variablesOpen: true });
export const closeVariables = () => setFrameFlags({ variablesOpen: false });

export function useFrameFlags(): FrameFlags {
  return useSyncExternalStore(subscribeFrameFlags, getFrameFlags, getFrameFlags);
}

declare global {
  interface Window {
    __mvFrame?: { open(name: "variables" | "history"): void };
  }
}

// A devtools handle, like the performance hooks: opens a drawer from the console.
if (typeof window !== "undefined") {
  window.__mvFrame = { open: (name) => setFrameFlags(name === "variables" ? { variablesOpen: true } : { historyOpen: true }) };
}
