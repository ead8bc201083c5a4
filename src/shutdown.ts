// The shutdown registry: modules that keep unwritten state register here instead of
// handling the window's close themselves; the close guard reads the registry at close time.

export type ShutdownFlush = () => unknown;
export type CloseWarning = () => unknown;
export type FlushOutcome = "flushed" | "timeout";

export const SHUTDOWN_DEADLINE_MS = 4000;

const flushes = new Set<ShutdownFlush>();
const warnings = new Set<CloseWarning>();

export function registerShutdownFlush(fn: ShutdownFlush): () => void {
  flushes.add(fn);
  return () => {
    flushes.delete(fn);
  };
}

export function registerCloseWarning(fn: CloseWarning): () => void {
  warnings.add(fn);
  return () => {
    warnings.delete(fn);
  };
}

// Every flush starts before any is awaited; the deadline bounds the whole close, and
// flushes still running after it are left to finish until the window goes.
export function flushForShutdown(deadlineMs: number = SHUTDOWN_DEADLINE_MS): Promise<FlushOutcome> {
  const running = [...flushes].map((fn) => {
    try {
      return Promise.resolve(fn()).then(
        () => undefined,
        () => undefined,
      );
    } catch {
      return Promise.resolve();
    }
  });
  return new Promise<FlushOutcome>((resolve) => {
    const timer = setTimeout(() => resolve("timeout"), deadlineMs);
    void Promise.all(running).then(() => {
      clearTimeout(timer);
      resolve("flushed");
    });
  });
}

// A predicate that throws counts as a warning: a broken check must not let work be closed over.
export function shouldWarnOnClose(): boolean {
  for (const fn of warnings) {
    try {
      if (fn()) return true;
    } catch {
      return true;
    }
  }
  return false;
}
