// Whether the licence notices viewer is open. The viewer mounts from the frame and reads this.
import { useSyncExternalStore } from "react";

let open = false;
const listeners = new Set<() => void>();

function publish(next: boolean): void {
  if (next === open) return;
  open = next;
  for (const fn of [...listeners]) fn();
}

export const openLicenses = (): void => publish(true);
export const closeLicenses = (): void => publish(false);
export const getLicensesOpen = (): boolean => open;

export function subscribeLicenses(fn: () => void): () => void {
  listeners.add(fn);
  return () => {
    listeners.delete(fn);
  };
}

export function useLicensesOpen(): boolean {
  return useSyncExternalStore(subscribeLicenses, getLicensesOpen, getLicensesOpen);
}
