// The request history as the rest of the interface sees it: an in-memory list, newest
// first, filled from the database once when this module loads (its local_history_list is
// the first native command of every start); changes announce themselves with a window
// event and the database writes follow one entry or one id at a time, never the whole log.
import { historyLimits } from "./appSettings";
import { REDACTED } from "./authHeaders";
import { localHistoryAppend, localHistoryClear, localHistoryDelete, localHistoryList } from "./desktopBackend";
import { t } from "./i18n/t";
import { ownCopy } from "./ownText";
import { byCause, createFailureNotice } from "./persistence/failureNotice";
import { readLegacyStorage, removeLegacyStorage } from "./prefs";
import { registerShutdownFlush } from "./shutdown";

export const STORAGE_KEY = "mirevox.requestHistory.v1";
export const HISTORY_EVENT = "mirevox-history-changed";
export const MAX_ENTRIES = 500;
export const HISTORY_BODY_LIMIT_CHARS = 64 * 1024;
export const HISTORY_SSE_LIMIT_LINES = 200;
export const HISTORY_SSE_LIMIT_CHARS = 4 * 1024;
export { REDACTED };

export type HistoryEntry = Record<string, unknown> & { id?: unknown; at?: unknown };

let cache: readonly HistoryEntry[] = Object.freeze([]);
let hydrated = false;
let tail: Promise<boolean> = Promise.resolve(true);

function fire(): void {
  if (typeof window !== "undefined" && typeof window.dispatchEvent === "function") {
    window.dispatchEvent(new Event(HISTORY_EVENT));
  }
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function atOf(entry: HistoryEntry): number {
  return typeof entry.at === "number" && Number.isFinite(entry.at) ? entry.at : 0;
}

function retentionCutoff(now: number): number | null {
  const days = historyLimits().retentionDays;
  return days > 0 ? now - days * 86_400_000 : null;
}

/** Deduplicated by id (first kept), swept of entries past the retention period, newest first, cut to the cap. */
export function orderHistory(list: readonly unknown[], now = Date.now()): HistoryEntry[] {
  const seen = new Set<unknown>();
  const out: HistoryEntry[] = [];
  for (const item of list) {
    if (!isObject(item)) continue;
    const entry = item as HistoryEntry;
    if (entry.id !== undefined && entry.id !== null) {
      if (seen.has(entry.id)) continue;
      seen.add(entry.id);
    }
    out.push(entry);
  }
  const cutoff = retentionCutoff(now);
  const kept = cutoff === null ? out : out.filter((e) => atOf(e) >= cutoff);
  // Array.prototype.sort is stable: equal times keep their order.
  kept.sort((a, b) => atOf(b) - atOf(a));
  return kept.slice(0, historyLimits().maxEntries);
}

const writeNotice = createFailureNotice(
  byCause((error) => t("history.storage.writeFailed", { error }), (error) => t("history.storage.writeLocked", { error })),
);

/** Queues one database write behind those already queued; a failure is logged, said once, and does not break the chain. */
function queue(op: () => Promise<unknown>): Promise<boolean> {
  tail = tail.then(() =>
    op().then(
      () => {
        writeNotice.succeeded();
        return true;
      },
      (err: unknown) => {
        console.error("mirevox: could not save request history to SQLite", err);
        writeNotice.failed(err);
        return false;
      },
    ),
  );
  return tail;
}

// "Delete entries older than" deletes: an entry the age sweep drops also leaves the table,
// so its body does not stay on disk. The entry cap only hides (the table keeps its own 500).
function deleteAged(list: readonly unknown[], now: number): void {
  const cutoff = retentionCutoff(now);
  if (cutoff === null) return;
  for (const item of list) {
    if (isObject(item) && item.id !== undefined && item.id !== null && atOf(item) < cutoff) {
      const id = item.id;
      void queue(() => localHistoryDelete(id));
    }
  }
}

// ---- caps ---------------------------------------------------------------------------------

function sizeText(n: number): string {
  if (n < 1024) return `${n} B`;
  if (n < 1024 * 1024) return `${(n / 1024).toFixed(1)} KB`;
  return `${(n / 1048576).toFixed(1)} MB`;
}

/**
 * The first `n` UTF-16 units, one fewer when the cut would split a surrogate pair. A copy: the
 * history keeps it, and a slice would keep the whole text.
 */
export function cutText(text: string, n: number): string {
  if (text.length <= n) return text;
  let end = n;
  const last = text.charCodeAt(end - 1);
  if (end > 0 && last >= 0xd800 && last <= 0xdbff) end -= 1;
  return ownCopy(text.slice(0, end));
}

export function capResponseForHistory<T>(response: T): T {
  if (!isObject(response)) return response;
  const limits = historyLimits();
  let out: Record<string, unknown> | null = null;
  const data = response.data;
  if (typeof data === "string" && data.length > limits.bodyChars) {
    const notice =
      `… [Mirevox] history keeps the first ${sizeText(limits.bodyChars)} of a response body; ` +
      `this one was ${sizeText(data.length)}. Re-send the request to see it in full.`;
    out = { ...response, data: `${cutText(data, limits.bodyChars)}\n\n${notice}`, bodyTruncated: true, bodyChars: data.length };
  }
  const lines = response.sseLines;
  if (Array.isArray(lines) && lines.length > 0) {
    let changed = lines.length > limits.sseLines;
    const kept = lines.slice(0, limits.sseLines).map((line) => {
      const event = isObject(line) ? line : {};
      const d = typeof event.data === "string" ? event.data : "";
      if (d.length <= HISTORY_SSE_LIMIT_CHARS) return line;
      changed = true;
      return { ...event, data: `${cutText(d, HISTORY_SSE_LIMIT_CHARS)}…` };
    });
    const dropped = lines.length - kept.length;
    if (dropped > 0) {
      kept.push({ event: null, data: `… [Mirevox] ${dropped} further event${dropped === 1 ? "" : "s"} not kept in history.` });
    }
    if (changed) out = { ...(out ?? response), sseLines: kept };
  }
  return (out ?? response) as T;
}

/** Resolved headers that the send path did not stamp as redacted are dropped whole. */
export function redactResolvedForHistory<T>(resolved: T): T {
  if (!isObject(resolved) || !("outboundHeaders" in resolved) || resolved.headersRedacted === true) return resolved;
  const { outboundHeaders: _dropped, ...rest } = resolved;
  return rest as T;
}

export function capEntryForHistory<T>(entry: T): T {
  if (!isObject(entry)) return entry;
  const response = capResponseForHistory(entry.response);
  const resolved = redactResolvedForHistory(entry.resolved);
  if (response === entry.response && resolved === entry.resolved) return entry;
  return { ...entry, response, resolved } as T;
}

export function makeRequestGroupKey(method: unknown, fullUrl: unknown): string {
  return `${String(method ?? "").toUpperCase()}|${String(fullUrl ?? "")}`;
}

const ALWAYS_REDACTED = new Set(["authorization", "proxy-authorization", "cookie"]);

// A hand-typed credential row is not kept; a row holding a {{reference}} keeps it, since the
// secret lives in the variable, not in the row.
function redactHeaderRows(rows: unknown): unknown[] {
  if (!Array.isArray(rows)) return [];
  return rows.map((row) => {
    if (!isObject(row)) return row;
    const name = String(row.key ?? "").trim().toLowerCase();
    const value = typeof row.value === "string" ? row.value : "";
    if (!ALWAYS_REDACTED.has(name) || value === "" || value.includes("{{")) return row;
    return { ...row, value: REDACTED };
  });
}

export function cloneRequestForHistory(request: unknown): Record<string, unknown> {
  const r = isObject(request) ? request : {};
  const or = (value: unknown, fallback: unknown) => (value === undefined || value === null ? fallback : value);
  const copy: Record<string, unknown> = {
    method: r.method,
    endpoint: r.endpoint,
    params: or(r.params, []),
    headers: redactHeaderRows(r.headers),
    formData: Array.isArray(r.formData)
      ? r.formData.map((row) => (isObject(row) && row.partType === "file" ? { ...row, fileData: "" } : row))
      : [],
    urlEncodedFields: or(r.urlEncodedFields, []),
    bodyType: or(r.bodyType, "json"),
    body: or(r.body, ""),
    rawMime: or(r.rawMime, "text/plain"),
    rawBinaryBase64: "",
    graphQlQuery: or(r.graphQlQuery, ""),
    graphQlVariables: or(r.graphQlVariables, "{}"),
    graphQlOperationName: or(r.graphQlOperationName, ""),
    authMode: or(r.authMode, "project"),
    authTokenId: or(r.authTokenId, null),
    baseUrlMode: or(r.baseUrlMode, "project"),
    baseUrlId: or(r.baseUrlId, null),
    baseUrl: or(r.baseUrl, ""),
  };
  return JSON.parse(JSON.stringify(copy)) as Record<string, unknown>;
}

// ---- the list ------------------------------------------------------------------------------

function newEntryId(now: number): string {
  return `${now}-${Math.random().toString(36).slice(2, 11)}`;
}

export function loadRequestHistory(): HistoryEntry[] {
  return orderHistory(cache);
}

/** Files one send (the entry less id and time); does nothing while history is switched off. */
export function appendRequestHistoryEntry(partial: Record<string, unknown>): void {
  if (!historyLimits().enabled) return;
  const now = Date.now();
  const before = cache;
  const capped = capEntryForHistory(partial);
  let entry: HistoryEntry = { ...capped, id: newEntryId(now), at: now };
  try {
    entry = JSON.parse(JSON.stringify(entry)) as HistoryEntry;
  } catch {
    // keep the uncopied entry
  }
  cache = Object.freeze(orderHistory([entry, ...cache], now));
  fire();
  void queue(() => localHistoryAppend(entry));
  deleteAged(before, now);
}

export function removeRequestHistoryEntry(id: unknown): Promise<boolean> {
  cache = Object.freeze(cache.filter((e) => e.id !== id));
  fire();
  return queue(() => localHistoryDelete(id));
}

/** Empties the list at once; when the database refuses, the rows it still holds come back and the answer is false. */
export function clearRequestHistory(): Promise<boolean> {
  const before = cache;
  cache = Object.freeze([]);
  fire();
  return queue(() => localHistoryClear()).then((ok) => {
    if (!ok) {
      cache = Object.freeze(orderHistory([...cache, ...before]));
      fire();
    }
    return ok;
  });
}

/** Settles when every history write queued so far has landed. */
export function flushRequestHistory(): Promise<boolean> {
  return tail;
}

function readLegacyLog(): unknown[] {
  try {
    const parsed: unknown = JSON.parse(readLegacyStorage(STORAGE_KEY) ?? "null");
    return Array.isArray(parsed) ? parsed : [];
  } catch {
    return [];
  }
}

async function migrateLegacy(entries: readonly HistoryEntry[], known: Set<unknown>): Promise<void> {
  try {
    for (const entry of entries) {
      if (entry.id !== undefined && known.has(entry.id)) continue;
      await localHistoryAppend(entry);
    }
    removeLegacyStorage(STORAGE_KEY);
  } catch (err) {
    console.error("mirevox: request history migration failed", err);
  }
}

async function hydrate(): Promise<void> {
  if (hydrated) return;
  hydrated = true;
  let list: unknown[] = [];
  try {
    const answer = await localHistoryList();
    list = Array.isArray(answer) ? answer : [];
  } catch (err) {
    console.warn("mirevox: could not load request history from SQLite", err);
  }
  const now = Date.now();
  const legacy = readLegacyLog();
  if (legacy.length > 0) {
    cache = Object.freeze(orderHistory([...list, ...legacy], now).map((e) => capEntryForHistory(e)));
    const known = new Set(list.filter(isObject).map((e) => e.id));
    void migrateLegacy(cache, known);
  } else {
    const capped = list.map((item) => {
      const entry = capEntryForHistory(item);
      if (entry !== item) void queue(() => localHistoryAppend(entry));
      return entry;
    });
    deleteAged(list, now);
    cache = Object.freeze(orderHistory(capped, now));
  }
  fire();
}

registerShutdownFlush(flushRequestHistory);
if (typeof window !== "undefined") {
  window.addEventListener("beforeunload", () => void flushRequestHistory());
  window.addEventListener("blur", () => void flushRequestHistory());
}
void hydrate();
