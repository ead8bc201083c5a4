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
    self.postMessage({ id, ok: true, result, ms: performance.now() - start });
  } catch (err) {
    const error = isTransferError(err)
      ? toWire(err)
      : { code: "malformed", message: err instanceof Error && err.message ? err.message : String(err) };
    self.postMessage({ id, ok: false, error });
  }
};

// Tells the page the worker started: one that never does is given up for the page's own parse.
self.postMessage({ ready: true });
