// Work over a long list in turns of a few milliseconds with the page free between them, so
// that an import's ten thousand new requests never hold a frame for the whole list.

export const TURN_MS = 8;

export interface SlicedWork {
  /** Does what is left now, in this task, and then its `done`. */
  finish(): void;
  /** Drops what is left; `done` is not called. */
  cancel(): void;
  isRunning(): boolean;
}

const now = () => (typeof performance !== "undefined" ? performance.now() : Date.now());

/**
 * Runs `step` from this task on, a turn at a time, until it answers that nothing is left;
 * then `done`. For work that is not a list known up front, such as a walk of a tree.
 */
export function runSteps(step: () => boolean, done: () => void, turnMs = TURN_MS): SlicedWork {
  let more = true;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let running = true;
  const end = () => {
    running = false;
    done();
  };
  const turn = () => {
    timer = null;
    const start = now();
    while (more) {
      more = step();
      if (now() - start >= turnMs) break;
    }
    if (more) timer = setTimeout(turn, 0);
    else end();
  };
  turn();
  return {
    finish() {
      if (!running) return;
      if (timer !== null) clearTimeout(timer);
      timer = null;
      while (more) more = step();
      end();
    },
    cancel() {
      if (timer !== null) clearTimeout(timer);
      timer = null;
      running = false;
    },
    isRunning: () => running,
  };
}

/** Runs `each` over `items` from this task on, a turn at a time, then `done`. */
export function runSliced<T>(items: readonly T[], each: (item: T) => void, done: () => void, turnMs = TURN_MS): SlicedWork {
  let at = 0;
  return runSteps(
    () => {
      if (at < items.length) each(items[at++]);
      return at < items.length;
    },
    done,
    turnMs,
  );
}
