// The history list as the drawers show it: the search, the order, grouping by request and
// what "Apply snapshot" writes back onto the live request.
import { REDACTED } from "../authHeaders";
import { localeRow } from "../i18n/locales";
import { currentLocale } from "../i18n/store";
import type { HistoryEntry } from "../requestHistoryStorage";

export type SortOrder = "newest" | "oldest";

function obj(value: unknown): Record<string, unknown> {
  return value && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
}
const text = (value: unknown) => (value === undefined || value === null ? "" : String(value));
export const atOf = (e: HistoryEntry) => (typeof e.at === "number" && Number.isFinite(e.at) ? e.at : 0);

export function entryName(e: HistoryEntry): string {
  return text(obj(e.meta).requestName);
}
export function entryUrl(e: HistoryEntry): string {
  return text(obj(e.resolved).fullUrl);
}
export function entryMethod(e: HistoryEntry): string {
  return text(obj(e.request).method);
}
export function entryStatus(e: HistoryEntry): unknown {
  return obj(e.response).status;
}
export function entryRequestId(e: HistoryEntry): string | null {
  const id = obj(e.meta).requestId;
  return typeof id === "string" && id ? id : null;
}
export function isOkStatus(status: unknown): boolean {
  return typeof status === "number" && status < 400;
}

export function historyMatches(e: HistoryEntry, query: string): boolean {
  const q = query.trim().toLowerCase();
  if (!q) return true;
  const fields = [entryName(e), entryUrl(e), entryMethod(e), text(obj(e.request).endpoint), text(entryStatus(e))];
  return fields.some((f) => f.toLowerCase().includes(q));
}

export function sortHistory(list: readonly HistoryEntry[], order: SortOrder): HistoryEntry[] {
  const sign = order === "oldest" ? 1 : -1;
  return [...list].sort((a, b) => sign * (atOf(a) - atOf(b)));
}

export function groupKeyOf(e: HistoryEntry): string {
  if (typeof e.groupKey === "string" && e.groupKey) return e.groupKey;
  return `${text(obj(e.request).method)}|${entryUrl(e)}`;
}

export interface HistoryGroup {
  key: string;
  label: string;
  entries: HistoryEntry[];
}

/** Groups of the sorted list, ordered by each group's newest member in the list's direction. */
export function groupHistory(sorted: readonly HistoryEntry[], order: SortOrder): HistoryGroup[] {
  const map = new Map<string, HistoryGroup & { newest: number }>();
  for (const e of sorted) {
    const key = groupKeyOf(e);
    let g = map.get(key);
    if (!g) {
      g = { key, label: entryUrl(e) || key.replace(/^\u0001/, " "), entries: [], newest: atOf(e) };
      map.set(key, g);
    }
    g.entries.push(e);
    g.newest = Math.max(g.newest, atOf(e));
  }
  const sign = order === "oldest" ? 1 : -1;
  return [...map.values()].sort((a, b) => sign * (a.newest - b.newest)).map(({ key, label, entries }) => ({ key, label, entries }));
}

export function historyForRequest(list: readonly HistoryEntry[], requestId: string): HistoryEntry[] {
  return sortHistory(
    list.filter((e) => entryRequestId(e) === requestId),
    "newest",
  );
}

const or = (value: unknown, fallback: unknown) => (value === undefined || value === null ? fallback : value);
const arr = (value: unknown) => (Array.isArray(value) ? value : []);

/**
 * History keeps a hand-typed credential row only as the marker: the live row of that name
 * keeps its value, and a row with no live counterpart comes back empty and switched off, so
 * the marker never goes on the wire and no empty header shadows the request's credential.
 */
function keepLiveCredentialRows(stored: unknown[], live: unknown[]): unknown[] {
  const liveRows = live.map(obj);
  const used = new Set<Record<string, unknown>>();
  const nameOf = (r: Record<string, unknown>) => text(r.key).trim().toLowerCase();
  return stored.map((row) => {
    const r = obj(row);
    if (r.value !== REDACTED) return row;
    const named = liveRows.filter((l) => !used.has(l) && nameOf(l) === nameOf(r) && l.value !== REDACTED);
    const kept = named.find((l) => r.id !== undefined && l.id === r.id) ?? named[0];
    if (!kept) return { ...r, value: "", enabled: false };
    used.add(kept);
    return { ...r, value: text(kept.value) };
  });
}

/**
 * The fields a snapshot writes back. History never keeps binary bodies or uploaded files, so
 * an empty one in the snapshot leaves the live request's own in place rather than erasing it.
 */
export function snapshotPatch(snapshot: unknown, live: Record<string, unknown>): Record<string, unknown> {
  const s = obj(snapshot);
  const liveFiles = new Map<unknown, Record<string, unknown>>();
  for (const row of arr(live.formData)) {
    const r = obj(row);
    if (r.partType === "file" && r.id !== undefined) liveFiles.set(r.id, r);
  }
  const formData = arr(s.formData).map((row) => {
    const r = obj(row);
    if (r.partType !== "file" || r.fileData) return row;
    const kept = liveFiles.get(r.id);
    return kept?.fileData ? { ...r, fileData: kept.fileData, ...(kept.fileName !== undefined ? { fileName: kept.fileName } : {}) } : row;
  });
  const patch: Record<string, unknown> = {
    method: s.method,
    endpoint: s.endpoint,
    params: arr(s.params),
    headers: keepLiveCredentialRows(arr(s.headers), arr(live.headers)),
    formData,
    urlEncodedFields: arr(s.urlEncodedFields),
    bodyType: or(s.bodyType, "json"),
    body: or(s.body, ""),
    rawMime: or(s.rawMime, "text/plain"),
    graphQlQuery: or(s.graphQlQuery, ""),
    graphQlOperationName: or(s.graphQlOperationName, ""),
    graphQlVariables: or(s.graphQlVariables, "{}"),
    authMode: or(s.authMode, "project"),
    authTokenId: or(s.authTokenId, null),
    baseUrlMode: or(s.baseUrlMode, "project"),
    baseUrlId: or(s.baseUrlId, null),
    baseUrl: or(s.baseUrl, ""),
  };
  if (typeof s.rawBinaryBase64 === "string" && s.rawBinaryBase64) patch.rawBinaryBase64 = s.rawBinaryBase64;
  return patch;
}

/** The time of a send in the interface's language, as the rest of the screen is written. */
export function formatHistoryTime(at: unknown, withSeconds: boolean, locale = currentLocale()): string {
  if (typeof at !== "number" || !Number.isFinite(at)) return String(at);
  try {
    return new Date(at).toLocaleString(localeRow(locale).tag, {
      month: "short",
      day: "numeric",
      hour: "2-digit",
      minute: "2-digit",
      ...(withSeconds ? { second: "2-digit" } : {}),
    });
  } catch {
    return String(at);
  }
}
