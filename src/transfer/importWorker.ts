// Parses import text off the page's script thread, so the window keeps answering.
import { splitAnswer } from "./answerPieces";
import { isTransferError, toWire } from "./errors";
import { parseImport } from "./pipeline";

/** About a megabyte of text a message. */
const BATCH_CHARS = 512 * 1024;

interface Job {
  id: number;
  text: string;
  options: { formatId?: string };
  /** Wall-clock milliseconds when the page posted it. */
  postedAt?: number;
}

self.onmessage = (event: MessageEvent<Job>) => {
  const { id, text, options, postedAt } = event.data;
  try {
    const start = performance.now();
    const waitMs = postedAt === undefined ? undefined : Math.max(0, performance.timeOrigin + start - postedAt);
    const result = parseImport(text, options);
    const ms = performance.now() - start;
    // Strings cross back: the page turns them into objects with JSON.parse, faster than it
    // takes in a structured clone of every node, and a few at a time between frames.
    const answer = splitAnswer(result);
    const cutMs = performance.now() - start - ms;
    // The pieces go ahead in batches: the page copies each message in one task.
    let batch: string[] = [];
    let chars = 0;
    for (const piece of answer.pieces) {
      batch.push(piece);
      chars += piece.length;
      if (chars < BATCH_CHARS) continue;
      self.postMessage({ id, pieces: batch });
      batch = [];
      chars = 0;
    }
    self.postMessage({ id, ok: true, answer: { ...answer, pieces: batch }, ms, cutMs, waitMs });
  } catch (err) {
    const error = isTransferError(err)
      ? toWire(err)
      : { code: "malformed", message: err instanceof Error && err.message ? err.message : String(err) };
    self.postMessage({ id, ok: false, error });
  }
};

// Tells the page the worker started: one that never does is given up for the page's own parse.
self.postMessage({ ready: true });
