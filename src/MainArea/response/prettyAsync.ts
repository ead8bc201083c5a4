// Pretty text for the viewer: small bodies are laid out at once, larger ones in a worker
// while the window keeps answering. The result is always the same text either way.
import { useEffect, useMemo, useState } from "react";
import { startSpan } from "../../perf";
import { prettyText, type PrettyKind } from "./prettyText";

/** Below this a body is laid out in well under a frame: not worth a worker round trip. */
export const PRETTY_SYNC_CHARS = 64 * 1024;
/** An idle worker is let go after this, with whatever its heap still holds. */
const IDLE_MS = 30_000;

interface Job {
  text: string;
  resolve: (out: string) => void;
  /** Lays the body out on the page: the worker is gone. */
  fallback: () => void;
}

let worker: Worker | null | undefined;
let nextId = 1;
const pending = new Map<number, Job>();
let idleTimer: ReturnType<typeof setTimeout> | null = null;

function retire(): void {
  worker?.terminate();
  worker = undefined;
}

// A worker that cannot start or dies: its jobs are laid out here, late but right.
function failToPage(): void {
  worker?.terminate();
  worker = null;
  for (const [id, job] of pending) {
    pending.delete(id);
    job.fallback();
  }
}

function getWorker(): Worker | null {
  if (worker !== undefined) return worker;
  try {
    worker = typeof Worker === "function" ? new Worker(new URL("./prettyWorker.ts", import.meta.url), { type: "module" }) : null;
  } catch {
    worker = null;
  }
  if (worker) {
    worker.onmessage = (event: MessageEvent<{ id: number; text?: string; same?: boolean }>) => {
      const job = pending.get(event.data.id);
      if (!job) return;
      pending.delete(event.data.id);
      job.resolve(event.data.same ? job.text : (event.data.text ?? job.text));
      if (pending.size === 0) {
        if (idleTimer) clearTimeout(idleTimer);
        idleTimer = setTimeout(() => {
          idleTimer = null;
          if (pending.size === 0) retire();
        }, IDLE_MS);
      }
    };
    worker.onerror = () => failToPage();
  }
  return worker;
}

/** The laid-out body; on the page only when it is small or there is no worker. */
export function prettyTextAsync(text: string, kind: PrettyKind): Promise<string> {
  if (kind === null) return Promise.resolve(text);
  const w = text.length >= PRETTY_SYNC_CHARS ? getWorker() : null;
  if (!w) return Promise.resolve(prettyText(text, kind));
  if (idleTimer) clearTimeout(idleTimer);
  idleTimer = null;
  const end = startSpan("resp: pretty (worker)");
  return new Promise<string>((resolve) => {
    const id = nextId++;
    pending.set(id, {
      text,
      resolve: (out) => {
        end();
        resolve(out);
      },
      fallback: () => {
        end();
        resolve(prettyText(text, kind));
      },
    });
    w.postMessage({ id, text, kind });
  });
}

/**
 * The pretty text of `text`, or null while a worker lays it out. Null text asks for nothing.
 * A result is only ever returned for the very text and kind it was made from.
 */
export function usePrettyText(text: string | null, kind: PrettyKind): string | null {
  const small = text !== null && (kind === null || text.length < PRETTY_SYNC_CHARS);
  const now = useMemo(() => (small && text !== null ? prettyText(text, kind) : null), [small, text, kind]);
  const [done, setDone] = useState<{ text: string; kind: PrettyKind; out: string } | null>(null);
  useEffect(() => {
    if (text === null || small) return;
    let live = true;
    void prettyTextAsync(text, kind).then((out) => {
      if (live) setDone({ text, kind, out });
    });
    return () => {
      live = false;
    };
  }, [text, kind, small]);
  if (text === null) return null;
  if (small) return now;
  return done && done.text === text && done.kind === kind ? done.out : null;
}
