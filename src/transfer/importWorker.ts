// Parses import text off the page's script thread, so the window keeps answering.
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
    // One string crosses back: the page turns it into objects with JSON.parse, faster than it
    // takes in a structured clone of every node.
    self.postMessage({ id, ok: true, text: JSON.stringify(result), ms });
  } catch (err) {
    const error = isTransferError(err)
      ? toWire(err)
      : { code: "malformed", message: err instanceof Error && err.message ? err.message : String(err) };
    self.postMessage({ id, ok: false, error });
  }
};

// Tells the page the worker started: one that never does is given up for the page's own parse.
self.postMessage({ ready: true });
