// The import parse, in a worker when the platform has one; the same result either way.
import { measure, measureAsync, recordSpan, startSpan } from "../perf";
import { joinAnswer, type AnswerPieces } from "./answerPieces";
import { fromWire, type WireError } from "./errors";
import { loadPipeline } from "./files";
import type { ImportResult } from "./pipeline";

/** Texts below this size parse faster than a worker round trip. */
const SMALL_TEXT = 64 * 1024;
/**
 * What may be an API description goes to the worker at any size: a few lines of recursive
 * schemas are sampled into megabytes of bodies, a quarter of a second of the page's thread.
 */
const API_DESCRIPTION = /openapi|swagger|paths/i;

function parsesOnPage(text: string, options: { formatId?: string }): boolean {
  return text.length < SMALL_TEXT && options.formatId !== "openapi" && !API_DESCRIPTION.test(text);
}

/** A worker that has not said it started by then is given up. */
const START_TIMEOUT_MS = 5000;
/**
 * An idle worker is kept this long: imports tend to come in a row, and a warm worker's heap
 * is already grown (new memory is what a first import mostly pays for); after that it goes,
 * and its heap with it.
 */
export const IDLE_WORKER_MS = 60_000;

let worker: Worker | null | undefined;
let nextId = 1;
const pending = new Map<
  number,
  { resolve: (r: ImportResult) => void; reject: (e: unknown) => void; text: string; options: { formatId?: string }; pieces: string[] }
>();

let startTimer: ReturnType<typeof setTimeout> | null = null;
let idleTimer: ReturnType<typeof setTimeout> | null = null;

function stopIdleTimer(): void {
  if (idleTimer) clearTimeout(idleTimer);
  idleTimer = null;
}

function retireWhenIdle(): void {
  stopIdleTimer();
  if (!worker) return;
  idleTimer = setTimeout(() => {
    idleTimer = null;
    if (pending.size === 0) retire();
  }, IDLE_WORKER_MS);
}

function failAllToMainThread(): void {
  stopIdleTimer();
  if (startTimer) clearTimeout(startTimer);
  startTimer = null;
  worker?.terminate();
  worker = null;
  for (const [id, job] of pending) {
    pending.delete(id);
    loadPipeline()
      .then((pipeline) => pipeline.parseImport(job.text, job.options))
      .then(job.resolve, job.reject);
  }
}

function retire(): void {
  stopIdleTimer();
  if (startTimer) clearTimeout(startTimer);
  startTimer = null;
  worker?.terminate();
  worker = undefined;
}

function getWorker(): Worker | null {
  stopIdleTimer();
  if (worker !== undefined) return worker;
  try {
    worker = typeof Worker === "function" ? new Worker(new URL("./importWorker.ts", import.meta.url), { type: "module" }) : null;
  } catch {
    worker = null;
  }
  if (worker) {
    startTimer = setTimeout(failAllToMainThread, START_TIMEOUT_MS);
    worker.onmessage = (
      event: MessageEvent<{
        ready?: boolean;
        id: number;
        ok: boolean;
        answer?: AnswerPieces<ImportResult>;
        pieces?: string[];
        error?: WireError;
        ms?: number;
        cutMs?: number;
        waitMs?: number;
      }>,
    ) => {
      if (event.data.ready) {
        if (startTimer) clearTimeout(startTimer);
        startTimer = null;
        return;
      }
      const job = pending.get(event.data.id);
      if (!job) return;
      // A batch of the answer's pieces, ahead of the answer itself.
      if (event.data.ok === undefined && Array.isArray(event.data.pieces)) {
        for (const piece of event.data.pieces) job.pieces.push(piece);
        return;
      }
      if (event.data.ms !== undefined) recordSpan("import: worker's own parse", event.data.ms);
      if (event.data.cutMs !== undefined) recordSpan("import: worker's cut of the answer", event.data.cutMs);
      if (event.data.waitMs !== undefined) recordSpan("import: text posted → worker starts", event.data.waitMs);
      pending.delete(event.data.id);
      if (pending.size === 0) retireWhenIdle();
      if (!event.data.ok) return job.reject(fromWire(event.data.error!));
      const answer = event.data.answer!;
      const whole = job.pieces.length > 0 ? { ...answer, pieces: [...job.pieces, ...answer.pieces] } : answer;
      measureAsync("import: result to objects", () => joinAnswer(whole)).then(job.resolve, job.reject);
    };
    // A worker that cannot start (or dies) leaves the parse to the page.
    worker.onerror = () => failAllToMainThread();
  }
  return worker;
}

/**
 * Starts the worker while the user picks a file, so that loading its code is not part of the
 * import; `releaseImportWorker` lets an unused one go once idle (a cancelled pick, a small file).
 */
export function prepareImportWorker(): void {
  getWorker();
}

export function releaseImportWorker(): void {
  if (worker && pending.size === 0) retireWhenIdle();
}

export function parseImportAsync(text: string, options: { formatId?: string } = {}): Promise<ImportResult> {
  const w = parsesOnPage(text, options) ? null : getWorker();
  if (!w) {
    releaseImportWorker();
    return loadPipeline().then((pipeline) => measure("import: parse (page)", () => pipeline.parseImport(text, options)));
  }
  const end = startSpan("import: parse (worker)");
  return new Promise<ImportResult>((resolve, reject) => {
    const id = nextId++;
    pending.set(id, {
      resolve: (r) => {
        end();
        resolve(r);
      },
      reject: (e) => {
        end();
        reject(e);
      },
      text,
      options,
      pieces: [],
    });
    w.postMessage({ id, text, options, postedAt: performance.timeOrigin + performance.now() });
  });
}
