// Which help overlay is open: the agent prompt or the licence viewer, never both.
import { useSyncExternalStore } from "react";

export interface HelpState {
  readonly promptOpen: boolean;
  readonly licensesOpen: boolean;
}

const CLOSED: HelpState = Object.freeze({ promptOpen: false, licensesOpen: false });
const PROMPT: HelpState = Object.freeze({ promptOpen: true, licensesOpen: false });
const LICENSES: HelpState = Object.freeze({ promptOpen: false, licensesOpen: true });

let state: HelpState = CLOSED;
const listeners = new Set<() => void>();

function set(next: HelpState): void {
  if (next === state) return;
  state = next;
  for (const fn of [...listeners]) {
    try {
      fn();
    } catch (err) {
      console.error("mirevox: help subscriber threw", err);
    }
  }
}

export const getHelpState = (): HelpState => state;

export function subscribeHelp(fn: () => void): () => void {
  listeners.add(fn);
  return () => {
    listeners.delete(fn);
  };
}

export function useHelpState(): HelpState {
  return useSyncExternalStore(subscribeHelp, getHelpState, getHelpState);
}

export function openAgentPrompt(): void {
  set(PROMPT);
}

export function closeAgentPrompt(): void {
  if (state.promptOpen) set(CLOSED);
}

export function openLicenses(): void {
  set(LICENSES);
}

export function closeLicenses(): void {
  if (state.licensesOpen) set(CLOSED);
}
