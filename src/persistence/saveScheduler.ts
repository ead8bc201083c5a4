// A trailing debounce that never runs two writes at once. The workspace, session and
// history stores each make one with their own delay.
import { getAppSetting } from "../appSettings";

export const SAVE_DEBOUNCE_MS = 400;

export interface SaveScheduler {
  schedule(): void;
  flushNow(options?: { force?: boolean }): Promise<unknown>;
  isPending(): boolean;
  cancel(): void;
  dispose(): void;
}

export type SchedulerWrite = () => unknown;

function delayFrom(option: number | { delay?: number } | undefined): number {
  const given = typeof option === "number" ? option : option?.delay;
  if (typeof given === "number" && Number.isFinite(given)) return given;
  const setting = getAppSetting("saveDebounceMs");
  return typeof setting === "number" && Number.isFinite(setting) ? setting : SAVE_DEBOUNCE_MS;
}

export function createSaveScheduler(write: SchedulerWrite, delayOption?: number | { delay?: number }): SaveScheduler {
  const delay = delayFrom(delayOption);
  let timer: ReturnType<typeof setTimeout> | null = null;
  let inFlight: Promise<unknown> | null = null;
  // Settles when the re-run queued behind the write in flight has landed too, so a flush
  // awaited at close covers an edit made during that write.
  let rerunDone: Promise<unknown> | null = null;
  let resolveRerun: ((value: unknown) => void) | null = null;
  let rerun = false;
  let dirty = false;
  let disposed = false;

  function clearTimer(): void {
    if (timer !== null) {
      clearTimeout(timer);
      timer = null;
    }
  }

  function start(): Promise<unknown> {
    if (disposed) return inFlight ?? Promise.resolve(false);
    if (inFlight) {
      rerun = true;
      if (!rerunDone) rerunDone = new Promise((resolve) => (resolveRerun = resolve));
      return rerunDone;
    }
    // The write serialises the state of this moment, so it covers every edit made so far.
    dirty = false;
    const run = (async () => {
      try {
        return await write();
      } catch {
        // A failed write queues nothing; the write function handles its own failure.
        return false;
      }
    })();
    inFlight = run;
    void run.then(() => {
      inFlight = null;
      const waiting = resolveRerun;
      resolveRerun = null;
      rerunDone = null;
      if (rerun && !disposed) {
        rerun = false;
        const next = start();
        waiting?.(next);
      } else {
        rerun = false;
        waiting?.(false);
      }
    });
    return run;
  }

  return {
    schedule() {
      if (disposed) return;
      dirty = true;
      clearTimer();
      timer = setTimeout(() => {
        timer = null;
        void start();
      }, delay);
    },
    flushNow(options = {}) {
      clearTimer();
      if (dirty || rerun || options.force) return start();
      return rerunDone ?? inFlight ?? Promise.resolve(false);
    },
    isPending() {
      return timer !== null || inFlight !== null || rerun;
    },
    cancel() {
      clearTimer();
      dirty = false;
    },
    dispose() {
      disposed = true;
      clearTimer();
      dirty = false;
      rerun = false;
    },
  };
}
