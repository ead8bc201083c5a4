// One send of the open request: the run registry that lets a tab's send be killed, the
// per-tab response states, and the send itself, which streams the response into the tab's
// state and files the finished send in the history.
import { redactSecretHeaders } from "../authHeaders";
import { desktopProxyStreamRun, stringifyInvokeError, type StreamHandlers, type StreamStart } from "../desktopBackend";
import { t } from "../i18n/t";
import { mem, startSpan } from "../perf";
import { createSseIncrementalParser } from "../proxyHttp";
import { appendRequestHistoryEntry, cloneRequestForHistory, makeRequestGroupKey } from "../requestHistoryStorage";
import { headerPairValue, normalizeHeaderPairs, parseSetCookies } from "../responseHeaders";
import { setResponseMeta, removeResponseMeta } from "../session/store";
import type { ActiveIds } from "../workspace/activeIds";
import { prepareSend, type RequestLike, type SendVariables } from "./sendPayload";

export interface SseLine {
  event: string | null;
  data: string;
}

export interface ResponseState {
  loading: boolean;
  startedAt?: number;
  status: number | "Error" | null;
  time?: number;
  isSse: boolean;
  data: string | null;
  sseLines?: SseLine[];
  contentType?: string;
  headers?: { name: string; value: string }[];
  cookies?: ReturnType<typeof parseSetCookies>;
  headersSource?: string;
  bodyFormat?: string;
  bodyEncoding?: string;
  cancelled?: boolean;
  fromPreviousSession?: boolean;
  [key: string]: unknown;
}

export type StateWrite = ResponseState | null | ((previous: ResponseState | null) => ResponseState | null);

// ---- run registry ------------------------------------------------------------------------

export interface RunHandle {
  signal: AbortSignal;
  token: number;
  isCurrent(): boolean;
}

interface Running {
  token: number;
  kill(): void;
}

export interface SendRegistry {
  start(tabId: string): RunHandle;
  finish(tabId: string, token: number): void;
  cancel(tabId: string): boolean;
}

export function createSendRegistry(): SendRegistry {
  const running = new Map<string, Running>();
  let counter = 0;
  return {
    start(tabId) {
      running.get(tabId)?.kill();
      const controller = new AbortController();
      let live = true;
      counter += 1;
      const token = counter;
      running.set(tabId, {
        token,
        kill: () => {
          live = false;
          controller.abort();
        },
      });
      return { signal: controller.signal, token, isCurrent: () => live };
    },
    finish(tabId, token) {
      if (running.get(tabId)?.token === token) running.delete(tabId);
    },
    cancel(tabId) {
      const run = running.get(tabId);
      if (!run) return false;
      running.delete(tabId);
      run.kill();
      return true;
    },
  };
}

// ---- per-tab response states -------------------------------------------------------------

export interface TabResponseStates {
  get(tabId: string): ResponseState | null;
  set(tabId: string, next: StateWrite): void;
  remove(tabId: string): void;
  subscribe(tabId: string, fn: () => void): () => void;
}

/** Every state without `data` and `sseLines`: what the session keeps of a response. */
export function responseMetaOf(state: ResponseState): Record<string, unknown> {
  const { data: _data, sseLines: _lines, ...meta } = state;
  return meta;
}

export function createTabResponseStates(): TabResponseStates {
  const states = new Map<string, ResponseState>();
  const listeners = new Map<string, Set<() => void>>();
  const notify = (tabId: string) => {
    for (const fn of [...(listeners.get(tabId) ?? [])]) fn();
  };
  return {
    get: (tabId) => states.get(tabId) ?? null,
    set(tabId, next) {
      const value = typeof next === "function" ? next(states.get(tabId) ?? null) : next;
      if (value === null || value === undefined) return;
      if (value.loading !== true && value.status !== null && value.status !== undefined) {
        setResponseMeta(tabId, responseMetaOf(value));
      }
      states.set(tabId, value);
      notify(tabId);
    },
    remove(tabId) {
      states.delete(tabId);
      removeResponseMeta(tabId);
      notify(tabId);
    },
    subscribe(tabId, fn) {
      let set = listeners.get(tabId);
      if (!set) listeners.set(tabId, (set = new Set()));
      set.add(fn);
      return () => {
        set.delete(fn);
        if (set.size === 0) listeners.delete(tabId);
      };
    },
  };
}

/** What a tab shows: its live state, else the metadata a restored tab kept, else nothing. */
export function shownResponseState(live: ResponseState | null, meta: Record<string, unknown> | null): ResponseState | null {
  if (live) return live;
  if (!meta) return null;
  return { ...(meta as ResponseState), data: null, sseLines: [], loading: false };
}

// ---- the send ----------------------------------------------------------------------------

export function isAbortError(err: unknown, signal?: AbortSignal): boolean {
  return !!signal?.aborted || (typeof err === "object" && err !== null && (err as { name?: unknown }).name === "AbortError");
}

/** Puts the names back in place of secret values, so a stored URL holds no secret. */
export function redactSecretsInUrl(url: string, secrets: readonly { name: string; value: string }[]): string {
  let out = url;
  for (const { name, value } of secrets) {
    for (const v of new Set([value, value.trim()])) if (v.trim()) out = out.split(v).join(`{{${name}}}`);
  }
  return out;
}

export interface SendContext {
  request: RequestLike;
  project: Record<string, unknown> | null | undefined;
  activeIds: ActiveIds;
  variables?: SendVariables;
}

export interface SendDeps {
  stream?: (payload: Record<string, unknown>, handlers: StreamHandlers, signal?: AbortSignal | null) => Promise<unknown>;
  now?: () => number;
  /** Runs the callback before the next paint; events of one frame become one state write. */
  frame?: (cb: () => void) => void;
  /** Runs the callback after a delay in milliseconds. */
  later?: (ms: number, cb: () => void) => void;
  fileHistory?: (entry: Record<string, unknown>) => void;
}

/**
 * A stream's events go on screen at most this often. Painting is most of what a fast stream
 * costs the window (each write repaints the log), and a person reads no faster.
 */
export const STREAM_PAINT_INTERVAL_MS = 200;

/** Above this many characters a finished body is shown a task after it was joined. */
export const SPLIT_END_ABOVE_CHARS = 4 * 1048576;

const defaultFrame = (cb: () => void) => {
  if (typeof requestAnimationFrame === "function") requestAnimationFrame(() => cb());
  else setTimeout(cb, 16);
};

export async function runSend(
  ctx: SendContext,
  run: RunHandle,
  write: (next: StateWrite) => void,
  startedAt: number,
  deps: SendDeps = {},
): Promise<void> {
  const stream = deps.stream ?? desktopProxyStreamRun;
  const now = deps.now ?? Date.now;
  const frame = deps.frame ?? defaultFrame;
  const later = deps.later ?? ((ms: number, cb: () => void) => void setTimeout(cb, ms));
  const fileHistory = deps.fileHistory ?? appendRequestHistoryEntry;
  // The time shown is the exchange's: from the command's call to its end event, not the
  // preparation before it nor whatever the page does after.
  let exchangeStart = startedAt;
  const elapsed = () => Math.max(0, now() - exchangeStart);

  const prepared = prepareSend(ctx.request, ctx.project, ctx.activeIds, ctx.variables);
  if (!prepared.ok) {
    write({ loading: false, isSse: false, data: prepared.error, status: "Error", contentType: "text/plain" });
    return;
  }
  const { payload, fullUrl, headers, credential, baseUrlLabel, method, prefix, endpointIsUrl, expansionLimited } = prepared.prepared;
  const secrets = ctx.variables?.secrets() ?? [];
  // Said where the result shows: references left as written reach the server literally.
  const notes = expansionLimited ? { expansionLimited: true } : {};

  const file = (response: ResponseState) => {
    if (run.signal.aborted) return;
    const request = ctx.request;
    const storedUrl = redactSecretsInUrl(fullUrl, secrets);
    fileHistory({
      meta: {
        projectId: (ctx.project?.id as string | undefined) ?? null,
        requestId: request.id,
        requestName: request.name,
        baseUrl: redactSecretsInUrl(baseUrlLabel, secrets),
      },
      groupKey: makeRequestGroupKey(method, storedUrl),
      resolved: {
        fullUrl: storedUrl,
        outboundHeaders: redactSecretHeaders(headers, credential, secrets.map((s) => s.value)),
        headersRedacted: true,
      },
      request: cloneRequestForHistory(request),
      response,
    });
  };

  let status = 0;
  let bodyEncoding = "utf8";
  let responseHeaders: { name: string; value: string }[] = [];
  let cookies: ReturnType<typeof parseSetCookies> = [];
  let contentType = "";
  let isSse = false;
  let chunks: string[] = [];
  const events: SseLine[] = [];
  let pending: SseLine[] = [];
  let framePending = false;
  let lastPaint = Number.NEGATIVE_INFINITY;
  let ended = false;

  const flushEvents = () => {
    framePending = false;
    if (pending.length === 0) return;
    lastPaint = now();
    const batch = pending;
    pending = [];
    const time = elapsed();
    write((prev) => (prev ? { ...prev, sseLines: (prev.sseLines ?? []).concat(batch), time } : prev));
  };
  const parser = createSseIncrementalParser((event, data) => {
    if (data === "") return;
    const line = { event, data };
    events.push(line);
    pending.push(line);
    if (!framePending) {
      framePending = true;
      // The first events show on the next frame; later ones wait out the interval.
      const wait = lastPaint + STREAM_PAINT_INTERVAL_MS - now();
      if (wait > 0) later(wait, () => frame(flushEvents));
      else frame(flushEvents);
    }
  });

  const common = () => ({
    status,
    time: elapsed(),
    contentType,
    headers: responseHeaders,
    cookies,
    headersSource: "upstream",
    bodyFormat: "raw",
    bodyEncoding,
    ...notes,
  });

  const handlers: StreamHandlers = {
    onStart(message: StreamStart) {
      status = Number(message.status);
      bodyEncoding = typeof message.body_encoding === "string" && message.body_encoding ? message.body_encoding : "utf8";
      responseHeaders = normalizeHeaderPairs(message.headers);
      cookies = parseSetCookies(responseHeaders);
      contentType = headerPairValue(responseHeaders, "content-type") ?? "";
      isSse = contentType.includes("text/event-stream");
      // Shown on the next frame, unless the end came first: a small answer is then rendered
      // once, and its end event is not held up behind the rendering of its start.
      const started: ResponseState = { loading: true, isSse, ...(isSse ? { sseLines: [] } : {}), data: isSse ? null : "", ...common() };
      frame(() => {
        if (!ended) write((prev) => (prev?.loading && prev.status === null ? started : prev));
      });
    },
    onChunk(text: string) {
      if (isSse) parser.push(text);
      else chunks.push(text);
    },
    onEnd() {
      if (ended) return;
      ended = true;
      if (isSse) {
        parser.flush();
        pending = [];
        const time = elapsed();
        const final: ResponseState = { loading: false, isSse: true, sseLines: events, data: null, ...common(), time };
        write(final);
        file(final);
        return;
      }
      // A relay's JSON error envelope does not exist here: every header set is the server's
      // own, so a 5xx body with an `error` member is shown as the server sent it.
      const time = elapsed();
      mem("resp: before join");
      const joined = startSpan("resp: join");
      const body = chunks.join("");
      chunks = [];
      joined();
      mem("resp: after join");
      const final: ResponseState = { loading: false, isSse: false, data: body, ...common(), time };
      if (body.length <= SPLIT_END_ABOVE_CHARS) {
        write(final);
        file(final);
        return;
      }
      // A large body's one string costs the page a fault per page of it (50 MB: 12,800), and
      // the screen it feeds renders in a task of its own, so the two stalls do not add up. A
      // cancel that landed in between keeps the send cancelled.
      later(0, () => {
        let shown = false;
        write((prev) => {
          shown = !!prev?.loading;
          return shown ? final : prev;
        });
        if (shown) file(final);
      });
    },
  };

  try {
    exchangeStart = now();
    await stream(payload, handlers, run.signal);
  } catch (err) {
    // What a cancelled body held goes now, not when the channel that delivered it is collected.
    chunks = [];
    if (isAbortError(err, run.signal)) return;
    // The transport's words, then which URL was built and, when a base URL went in front of a
    // whole URL, what to do about it.
    const lines = [`Request error: ${stringifyInvokeError(err)}`, t("main.send.builtUrl", { url: redactSecretsInUrl(fullUrl, secrets) })];
    // One short line each: the body does not wrap by default.
    if (prefix && endpointIsUrl) lines.push(t("main.send.prefixedWholeUrl", { base: redactSecretsInUrl(prefix, secrets) }), t("main.send.prefixedWholeUrlFix"));
    const final: ResponseState = {
      loading: false,
      isSse: false,
      data: lines.join("\n"),
      status: "Error",
      contentType: "text/plain",
      ...notes,
    };
    ended = true;
    write(final);
    file(final);
  }
}

/**
 * The state a cancel leaves: what arrived stays, the status only when something did. A cut
 * exchange has no duration of its own: the time of its last event is not one, so none is kept.
 */
export function cancelledState(previous: ResponseState): ResponseState {
  const arrived = previous.data !== null && previous.data !== undefined ? true : (previous.sseLines?.length ?? 0) > 0;
  const { time: _time, startedAt: _startedAt, ...rest } = previous;
  return {
    ...rest,
    loading: false,
    cancelled: true,
    status: arrived ? previous.status : null,
  };
}

/** A tab's side of a send: its state, its setter, and its place in the registry. */
export interface TabSendBinding {
  getState(): ResponseState | null;
  setState(next: StateWrite): void;
  beginSend(): RunHandle;
  endSend(token: number): void;
  cancelSend(): boolean;
}

export async function handleSend(tab: TabSendBinding, ctx: SendContext, deps: SendDeps = {}): Promise<void> {
  if (tab.getState()?.loading) return;
  const run = tab.beginSend();
  const startedAt = (deps.now ?? Date.now)();
  const write = (next: StateWrite) => {
    if (run.isCurrent()) tab.setState(next);
  };
  write({ loading: true, data: null, status: null, isSse: false, sseLines: [], cancelled: false, startedAt });
  try {
    await runSend(ctx, run, write, startedAt, deps);
  } finally {
    tab.endSend(run.token);
  }
}

export function handleCancel(tab: TabSendBinding): void {
  tab.cancelSend();
  const state = tab.getState();
  if (!state?.loading) return;
  tab.setState(cancelledState(state));
}
