// The page's only road to the native half: everything that reaches the shell's
// global API object goes through here.
import "./authTexts";
import { t } from "./i18n/t";
import { startSpan } from "./perf";
import { headerPairValue, normalizeHeaderPairs, type HeaderPair } from "./responseHeaders";

export interface ShellChannel {
  onmessage: ((message: unknown) => void) | null;
}

export interface ShellWindow {
  label: string;
  minimize(): Promise<void> | void;
  toggleMaximize(): Promise<void> | void;
  close(): Promise<void> | void;
  destroy(): Promise<void> | void;
  isMaximized(): Promise<boolean>;
  startDragging(): Promise<void> | void;
  onResized(cb: () => void): Promise<() => void>;
  onCloseRequested(cb: (event: { preventDefault(): void }) => void | Promise<void>): Promise<() => void>;
}

export type ArgsText = string | readonly string[] | AsyncIterable<readonly string[]>;

/** The global API object the shell installs before any page script runs. */
export interface ShellApi {
  core?: {
    /**
     * `argsText`: the arguments as JSON text already, used in place of `args`: one string, its
     * pieces in order, or those pieces while they are being made (a turn's at a time).
     */
    invoke(cmd: string, args?: Record<string, unknown>, argsText?: ArgsText): Promise<unknown>;
    Channel: new () => ShellChannel;
  };
  window?: { getCurrentWindow(): ShellWindow };
  event?: { listen(name: string, cb: (event: unknown) => void): Promise<() => void> };
  /**
   * `shorter`: the same message in shorter forms, fullest first. A message that gives them is the
   * program's own: the box shows the fullest form that fits the screen whole.
   */
  dialog?: { message(text: string, options?: { shorter?: readonly string[] }): Promise<unknown> | void };
}

declare global {
  interface Window {
    __MIREVOX__?: ShellApi;
  }
}

export function getShellApi(): ShellApi | undefined {
  return typeof window === "undefined" ? undefined : window.__MIREVOX__;
}

export function isDesktopRuntime(): boolean {
  return typeof getShellApi()?.core?.invoke === "function";
}

/**
 * A message of the program's own in the shell's box, which shows the fullest of its forms that
 * fits the screen; outside the shell, or when the shell refuses it, the page's alert.
 */
export function showOwnMessage(text: string, shorter: readonly string[]): void {
  if (typeof window === "undefined") return;
  const dialog = getShellApi()?.dialog;
  const fallback = () => {
    if (typeof window.alert === "function") window.alert(text);
  };
  if (typeof dialog?.message !== "function") return fallback();
  void Promise.resolve(dialog.message(text, { shorter })).catch(fallback);
}

export type InvokeArgs = Record<string, unknown>;

function invokeNow<T>(cmd: string, args: InvokeArgs, argsText?: ArgsText): Promise<T> {
  const core = getShellApi()?.core;
  if (!core || typeof core.invoke !== "function") {
    return Promise.reject(new Error(`Desktop invoke is not available (command ${cmd})`));
  }
  try {
    return Promise.resolve(argsText === undefined ? core.invoke(cmd, args) : core.invoke(cmd, args, argsText)) as Promise<T>;
  } catch (err) {
    return Promise.reject(err);
  }
}

export function desktopInvoke<T = unknown>(cmd: string, args: InvokeArgs = {}): Promise<T> {
  return invokeNow<T>(cmd, args);
}

/**
 * A call whose arguments are made into text in turns of the page, handed to the shell as they
 * are made; the shell holds the calls after it until the text is whole, so that it takes them
 * in the order they were made (a later save must never land before an earlier one). `item`,
 * when given, is what the text holds for each item of a list (see jsonTurns).
 */
export function desktopInvokeInTurns<T = unknown>(cmd: string, args: InvokeArgs, item?: ListItem): Promise<T> {
  return invokeNow<T>(cmd, args, jsonTurns(args, item));
}

export function stringifyInvokeError(err: unknown): string {
  if (err === null || err === undefined) return t("auth.extras.unknownError");
  if (typeof err === "string") return err;
  if (err instanceof Error && err.message) return err.message;
  if (typeof err === "object") {
    const message = (err as { message?: unknown }).message;
    if (typeof message === "string" && message !== "") return message;
  }
  try {
    const text = JSON.stringify(err);
    return text === undefined ? String(err) : text;
  } catch {
    return String(err);
  }
}

export interface FetchLike {
  ok: boolean;
  status: number;
  json(): Promise<unknown>;
  text(): Promise<string>;
}

export function desktopJsonResponse(payload: unknown, options: { ok?: boolean; status?: number } = {}): FetchLike {
  return {
    ok: options.ok ?? true,
    status: options.status ?? 200,
    json: async () => payload,
    text: async () => (typeof payload === "string" ? payload : JSON.stringify(payload)),
  };
}

export interface ProxyFetchLike {
  ok: boolean;
  status: number;
  headerPairs: HeaderPair[];
  headers: { get(name: string): string | null; forEach(cb: (value: string, name: string) => void): void };
  text(): Promise<string>;
}

function decodeBase64Utf8(text: string): string {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return new TextDecoder("utf-8").decode(bytes);
}

export function desktopProxyResponseToFetchLike(answer: unknown): ProxyFetchLike {
  const record = (answer && typeof answer === "object" ? answer : {}) as Record<string, unknown>;
  const status = Number(record.status);
  const pairs = normalizeHeaderPairs(record.headers);
  const raw = record.body;
  let body: string;
  if (record.bodyEncoding === "base64" && typeof raw === "string" && raw !== "") {
    try {
      body = decodeBase64Utf8(raw);
    } catch {
      body = raw;
    }
  } else {
    body = raw === undefined || raw === null ? "" : String(raw);
  }
  return {
    ok: status >= 200 && status < 300,
    status,
    headerPairs: pairs,
    headers: {
      get: (name) => headerPairValue(pairs, name),
      forEach: (cb) => {
        for (const p of pairs) cb(p.value, p.name);
      },
    },
    text: async () => body,
  };
}

export type ProxyPayload = Record<string, unknown>;

/** The `args` of proxy_request and proxy_request_stream; unknown keys pass through. */
export function desktopProxyInvokeArgs(payload: ProxyPayload): Record<string, unknown> {
  const p = payload ?? {};
  return {
    ...p,
    headers: p.headers ?? {},
    body: p.body === undefined ? null : p.body,
    params: p.params ?? {},
    bodyMode: p.bodyMode ?? null,
    formData: p.formData ?? null,
    bodyBase64: p.bodyBase64 ?? null,
    urlEncodedFields: p.urlEncodedFields ?? null,
    insecureSsl: Boolean(p.insecureSsl),
    timeoutMs: p.timeoutMs || 0,
    followRedirects: p.followRedirects !== false,
    maxRedirects: p.maxRedirects ?? 10,
    enableCookieJar: Boolean(p.enableCookieJar),
    maxResponseBytes: p.maxResponseBytes || 0,
  };
}

let runSequence = 0;

/** "run-" + time in base 36 + "-" + per-page sequence + "-" + six random base-36 characters. */
export function mintRunId(): string {
  runSequence += 1;
  return `run-${Date.now().toString(36)}-${runSequence}-${Math.random().toString(36).slice(2, 8)}`;
}

function abortError(): Error {
  const err = new Error("Aborted");
  err.name = "AbortError";
  return err;
}

export interface StreamStart {
  kind: "start";
  status: number;
  headers: unknown;
  body_encoding?: string;
  [key: string]: unknown;
}

export interface StreamHandlers {
  onStart?: (message: StreamStart) => void;
  onChunk?: (text: string) => void;
  onEnd?: () => void;
}

// Settles with the command unless the signal fires first; `onAbort` runs at most once.
function raceAbort<T>(command: Promise<T>, signal: AbortSignal, onAbort: () => void): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    let settled = false;
    const abort = () => {
      if (settled) return;
      settled = true;
      onAbort();
      reject(abortError());
    };
    command.then(
      (value) => {
        if (settled) return;
        settled = true;
        signal.removeEventListener("abort", abort);
        resolve(value);
      },
      (err) => {
        if (settled) return;
        settled = true;
        signal.removeEventListener("abort", abort);
        reject(err);
      },
    );
    if (signal.aborted) abort();
    else signal.addEventListener("abort", abort, { once: true });
  });
}

export function desktopProxyStreamRun(
  payload: ProxyPayload,
  handlers: StreamHandlers = {},
  signal?: AbortSignal | null,
): Promise<unknown> {
  const Channel = getShellApi()?.core?.Channel;
  if (typeof Channel !== "function") {
    return Promise.reject(new Error("Desktop channel interface is not available"));
  }
  const channel = new Channel();
  const runId = mintRunId();
  let stopped = false;
  channel.onmessage = (message: unknown) => {
    // After an abort nothing reaches the caller, also messages already on their way.
    if (stopped || !message || typeof message !== "object") return;
    const m = message as Record<string, unknown>;
    switch (m.kind) {
      case "start":
        handlers.onStart?.(m as StreamStart);
        break;
      case "chunk":
        handlers.onChunk?.(typeof m.text === "string" ? m.text : "");
        break;
      case "end":
        handlers.onEnd?.();
        break;
      default:
        break;
    }
  };
  const command = desktopInvoke("proxy_request_stream", {
    args: desktopProxyInvokeArgs(payload),
    onStream: channel,
    runId,
  });
  if (!signal) return command;
  return raceAbort(command, signal, () => {
    stopped = true;
    // The channel outlives the run until the page collects it: let go of the caller's buffers now.
    channel.onmessage = null;
    // The cancel ends the native task and frees the connection; its answer does not matter.
    desktopInvoke("proxy_cancel_stream", { runId }).catch(() => {});
  });
}

export function outboundProxy(payload: ProxyPayload, signal?: AbortSignal | null): Promise<ProxyFetchLike | Response> {
  if (!isDesktopRuntime()) {
    return fetch("/api/proxy", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(payload),
      signal: signal ?? undefined,
    });
  }
  const command = desktopInvoke("proxy_request", { args: desktopProxyInvokeArgs(payload) }).then(
    desktopProxyResponseToFetchLike,
  );
  // proxy_request has no cancel: the native request runs to its end and its answer is dropped.
  return signal ? raceAbort(command, signal, () => {}) : command;
}

export interface OAuthClientCredentialsArgs {
  tokenUrl: string;
  clientId: string;
  clientSecret: string;
  scopes: string;
  bodyFormat: string;
  insecureSsl: boolean;
}

export function oauthClientCredentials(args: OAuthClientCredentialsArgs): Promise<unknown> {
  if (!isDesktopRuntime()) return Promise.reject(new Error(t("auth.extras.desktopOnly")));
  return desktopInvoke("oauth_client_credentials", { args });
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** The native refusal of a change set that does not fit the stored tree: the caller saves the whole tree. */
export const CHANGES_DO_NOT_APPLY = "Change set does not apply";

/** SQLite's own text, handed on by a native save, when another program held the write lock past the busy wait. */
export const DATABASE_LOCKED = "database is locked";

/** Items of a long list made into text per turn, and the page's time per turn. */
const TEXT_ITEMS = 200;
const TEXT_TURN_MS = 8;

/** What the text holds in place of an item of a list of the arguments or of their members. */
export type ListItem = (item: unknown, list: readonly unknown[]) => unknown;

/**
 * The JSON text of `value`, the same as JSON.stringify makes, in pieces to be read in order,
 * each turn's pieces given as they are made, with the items of its long lists made a few at a
 * time between turns of the page: an import's change set holds every record it added
 * (megabytes of text), which would otherwise be one long task. The pieces are never joined
 * here: one string of megabytes made at once holds the page for a tenth of a second. With
 * `item`, each item of a list down to the members of `value`'s members is written as `item`
 * gives it, in the same turns.
 */
export async function* jsonTurns(value: unknown, item?: ListItem): AsyncGenerator<readonly string[]> {
  let parts: string[] = [];
  let turn = performance.now();
  let endTurn = startSpan("save: arguments to text (a turn)");
  async function* pause(): AsyncGenerator<readonly string[]> {
    if (performance.now() - turn < TEXT_TURN_MS) return;
    endTurn();
    const made = parts;
    parts = [];
    yield made;
    await new Promise((resolve) => setTimeout(resolve, 0));
    endTurn = startSpan("save: arguments to text (a turn)");
    turn = performance.now();
  }
  async function* add(v: unknown, depth: number): AsyncGenerator<readonly string[]> {
    // Below the arguments, the change set and its lists, or anything but a plain object or a
    // list: as it stands.
    if (depth > 2 || v === null || typeof v !== "object" || typeof (v as { toJSON?: unknown }).toJSON === "function") {
      parts.push(JSON.stringify(v) ?? "null");
      return;
    }
    if (Array.isArray(v)) {
      const items = (from: number, to: number) => (item ? v.slice(from, to).map((x) => item(x, v)) : v.slice(from, to));
      if (v.length <= TEXT_ITEMS) {
        parts.push(JSON.stringify(item ? items(0, v.length) : v));
        return;
      }
      parts.push("[");
      for (let i = 0; i < v.length; i += TEXT_ITEMS) {
        const text = JSON.stringify(items(i, i + TEXT_ITEMS));
        parts.push(i === 0 ? "" : ",", text.slice(1, -1));
        yield* pause();
      }
      parts.push("]");
      return;
    }
    parts.push("{");
    let first = true;
    for (const key of Object.keys(v)) {
      const item = (v as Record<string, unknown>)[key];
      // As JSON.stringify does: such a member is left out.
      if (item === undefined || typeof item === "function" || typeof item === "symbol") continue;
      parts.push(first ? "" : ",", JSON.stringify(key), ":");
      first = false;
      yield* add(item, depth + 1);
    }
    parts.push("}");
  }
  try {
    yield* add(value, 0);
  } finally {
    endTurn();
  }
  yield parts;
}

/**
 * `local_data_save_changes`: writes what changed since the database last took the tree. With
 * `node`, each item of `changes.nodes` is sent as `node` gives it.
 */
export async function localDataSaveChanges(
  changes: unknown,
  workspaceId?: string | null,
  node?: (item: unknown) => unknown,
): Promise<unknown> {
  if (!isDesktopRuntime()) throw new Error(CHANGES_DO_NOT_APPLY);
  const id = workspaceId || null;
  const nodes = isPlainObject(changes) && Array.isArray(changes.nodes) ? changes.nodes : null;
  // A long change set (an import's) is made into text in turns; a short one as usual.
  if (!nodes || nodes.length <= TEXT_ITEMS) {
    const sent = node && nodes ? { ...(changes as Record<string, unknown>), nodes: nodes.map(node) } : changes;
    return desktopInvoke("local_data_save_changes", { workspaceId: id, changes: sent });
  }
  const item: ListItem | undefined = node && ((x, list) => (list === nodes ? node(x) : x));
  return desktopInvokeInTurns("local_data_save_changes", { workspaceId: id, changes }, item);
}

export function localGlobalsGet(workspaceId?: string | null): Promise<unknown> {
  if (!isDesktopRuntime()) return Promise.resolve([]);
  return desktopInvoke("local_globals_get", { workspaceId: workspaceId || null });
}

export function localGlobalsSave(variables: unknown, workspaceId?: string | null): Promise<unknown> {
  if (!isDesktopRuntime()) return Promise.resolve(null);
  return desktopInvoke("local_globals_save", {
    workspaceId: workspaceId || null,
    variables: Array.isArray(variables) ? variables : [],
  });
}

export function localSessionGet(workspaceId?: string | null): Promise<unknown> {
  if (!isDesktopRuntime()) return Promise.resolve(null);
  return desktopInvoke("local_session_get", { workspaceId: workspaceId || null });
}

export function localSessionSave(session: unknown, workspaceId?: string | null): Promise<unknown> {
  if (!isDesktopRuntime()) return Promise.resolve(null);
  return desktopInvoke("local_session_save", {
    workspaceId: workspaceId || null,
    session: isPlainObject(session) ? session : {},
  });
}

export function localHistoryList(): Promise<unknown> {
  if (!isDesktopRuntime()) return Promise.resolve([]);
  return desktopInvoke("local_history_list");
}

export function localHistoryAppend(entry: unknown): Promise<unknown> {
  if (!isDesktopRuntime()) return Promise.resolve(null);
  return desktopInvoke("local_history_append", { entry });
}

export function localHistoryDelete(id: unknown): Promise<unknown> {
  if (!isDesktopRuntime()) return Promise.resolve(null);
  return desktopInvoke("local_history_delete", { id: String(id) });
}

export function localHistoryClear(): Promise<unknown> {
  if (!isDesktopRuntime()) return Promise.resolve(null);
  return desktopInvoke("local_history_clear");
}
