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

/**
 * Runs `task` as work a close must not cut: the close waits for it (within the deadline), and
 * asks before closing while it still runs.
 */
export async function holdingClose<T>(task: () => Promise<T>): Promise<T> {
  let settle!: () => void;
  const settled = new Promise<void>((resolve) => (settle = resolve));
  const removers = [registerShutdownFlush(() => settled), registerCloseWarning(() => true)];
  try {
    return await task();
  } finally {
    // Gone before the close that waited goes on to ask.
    for (const remove of removers) remove();
    settle();
  }
}
