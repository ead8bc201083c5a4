// The one-shot "application is ready" latch: set once, never cleared.
import { BOOT_READY, setBootPhase } from "./bootStatus";

type Listener = () => void;

let ready = false;
const listeners = new Set<Listener>();

export function markAppReady(): void {
  if (ready) return;
  ready = true;
  setBootPhase(BOOT_READY);
  for (const fn of [...listeners]) {
    try {
      fn();
    } catch (error) {
      console.error("mirevox: ready subscriber threw", error);
    }
  }
}

export function isAppReady(): boolean {
  return ready;
}

export function subscribeAppReady(fn: Listener): () => void {
  listeners.add(fn);
  return () => {
    listeners.delete(fn);
  };
}
