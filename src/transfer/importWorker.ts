// Parses import text off the page's script thread, so the window keeps answering.
import { splitAnswer } from "./answerPieces";
import { isTransferError, toWire } from "./errors";
import { parseImport } from "./pipeline";

interface Job {
  id: number;
  text: string;
  options: { formatId?: string };
}

self.onmessage = (event: MessageEvent<Job>) => {
  const { id, text, options } = event.data;
  try {
    const start = performance.now();
    const result = parseImport(text, options);
    const ms = performance.now() - start;
    // Strings cross back: the page turns them into objects with JSON.parse, faster than it
    // takes in a structured clone of every node, and a few at a time between frames.
    self.postMessage({ id, ok: true, answer: splitAnswer(result), ms });
  } catch (err) {
    const error = isTransferError(err)
      ? toWire(err)
      : { code: "malformed", message: err instanceof Error && err.message ? err.message : String(err) };
    self.postMessage({ id, ok: false, error });
  }
};

// Tells the page the worker started: one that never does is given up for the page's own parse.
self.postMessage({ ready: true });
