// Whether the settings page is open, and on which section.
import { useSyncExternalStore } from "react";

export const DEFAULT_SECTION = "general";

export interface SettingsDialogState {
  readonly open: boolean;
  readonly section: string;
}

const CLOSED: SettingsDialogState = Object.freeze({ open: false, section: DEFAULT_SECTION });

let state: SettingsDialogState = CLOSED;
const listeners = new Set<() => void>();

function publish(next: SettingsDialogState): void {
  state = next;
  for (const fn of [...listeners]) fn();
}

// Notifies on every call, so an open page is re-targeted.
export function openSettings(section?: string | null): void {
  publish(Object.freeze({ open: true, section: section ? section : DEFAULT_SECTION }));
}

export function closeSettings(): void {
  if (!state.open) return;
  publish(CLOSED);
}

export function setSettingsSection(section: string): void {
  if (!state.open || !section || section === state.section) return;
  publish(Object.freeze({ open: true, section }));
}

export function getSettingsDialog(): SettingsDialogState {
  return state;
}

export function subscribeSettingsDialog(fn: () => void): () => void {
  listeners.add(fn);
  return () => {
    listeners.delete(fn);
  };
}

const closedSnapshot = () => CLOSED;

export function useSettingsDialog(): SettingsDialogState {
  return useSyncExternalStore(subscribeSettingsDialog, getSettingsDialog, closedSnapshot);
}
