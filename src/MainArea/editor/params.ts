// Query parameters live twice: as the query text of the endpoint and as the rows of the
// Params table. These functions keep the two describing the same request.
import { t } from "../../i18n/t";
import "./texts";
import { encodeComponentPreservingRefs } from "../../variables/syntax";

export interface ParamRow {
  id: string;
  key: string;
  value: string;
  enabled?: boolean;
  [extra: string]: unknown;
}

export function rowId(prefix = ""): string {
  return `${prefix}${Date.now()}-${Math.random().toString(36).slice(2, 9).padEnd(7, "0")}`;
}

export const isEnabled = (row: { enabled?: unknown }) => row.enabled !== false;

function decode(text: string): string {
  const spaced = text.replace(/\+/g, " ");
  // Decode escape by escape so that one malformed escape leaves only itself as written.
  return spaced.replace(/(?:%[0-9A-Fa-f]{2})+/g, (run) => {
    try {
      return decodeURIComponent(run);
    } catch {
      const bytes = run.match(/%[0-9A-Fa-f]{2}/g) ?? [];
      return bytes.map((b) => {
        try {
          return decodeURIComponent(b);
        } catch {
          return b;
        }
      }).join("");
    }
  });
}

/** The endpoint split into path, query (without "?") and fragment (with its "#"). */
export function splitEndpoint(endpoint: string): { path: string; query: string | null; fragment: string } {
  // A fragment is never query data: it is cut off first and kept as written.
  const hash = endpoint.indexOf("#");
  const fragment = hash >= 0 ? endpoint.slice(hash) : "";
  const head = hash >= 0 ? endpoint.slice(0, hash) : endpoint;
  const q = head.indexOf("?");
  if (q < 0) return { path: head, query: null, fragment };
  const rest = head.slice(q + 1);
  const next = rest.indexOf("?");
  return { path: head.slice(0, q), query: next >= 0 ? rest.slice(0, next) : rest, fragment };
}

/** application/x-www-form-urlencoded parsing of a query text. */
export function parseQuery(query: string | null): [string, string][] {
  if (!query) return [];
  const pairs: [string, string][] = [];
  for (const piece of query.split("&")) {
    if (!piece) continue;
    const eq = piece.indexOf("=");
    const key = eq >= 0 ? piece.slice(0, eq) : piece;
    const value = eq >= 0 ? piece.slice(eq + 1) : "";
    pairs.push([decode(key), decode(value)]);
  }
  return pairs;
}

export function mergeQueryIntoParams(rows: readonly ParamRow[], pairs: readonly [string, string][]): ParamRow[] {
  const ids = rows.filter(isEnabled).map((r) => r.id);
  const fresh: ParamRow[] = pairs.map(([key, value], i) => ({ id: ids[i] ?? rowId("p-"), key, value, enabled: true }));
  const out: ParamRow[] = [];
  let next = 0;
  for (const row of rows) {
    if (!isEnabled(row)) out.push(row);
    else if (next < fresh.length) out.push(fresh[next++]);
  }
  while (next < fresh.length) out.push(fresh[next++]);
  return out;
}

/** An edit of the endpoint field: the endpoint as typed and the rows folded from its query. */
function sameRow(a: ParamRow, b: ParamRow): boolean {
  if (a === b) return true;
  const keys = Object.keys(a) as (keyof ParamRow)[];
  return keys.length === Object.keys(b).length && keys.every((k) => a[k] === b[k]);
}

/** An edit of the endpoint; rows it leaves as they were keep their list, so nothing re-renders for them. */
export function endpointChange(endpoint: string, rows: readonly ParamRow[]): { endpoint: string; params: ParamRow[] } {
  const merged = mergeQueryIntoParams(rows, parseQuery(splitEndpoint(endpoint).query));
  const same = merged.length === rows.length && merged.every((row, i) => sameRow(row, rows[i]));
  return { endpoint, params: same ? (rows as ParamRow[]) : merged };
}

/** An edit of the rows: the endpoint rewritten with the rows' query. */
export function syncParamsToUrl(endpoint: string, rows: readonly ParamRow[]): { endpoint: string; params: ParamRow[] } {
  const { path, fragment } = splitEndpoint(endpoint);
  const query = rows
    .filter((r) => isEnabled(r) && r.key)
    .map((r) => `${encodeComponentPreservingRefs(r.key)}=${encodeComponentPreservingRefs(r.value ?? "")}`)
    .join("&");
  return { endpoint: (query ? `${path}?${query}` : path) + fragment, params: [...rows] };
}

export function paramsToBulk(rows: readonly ParamRow[]): string {
  return rows.map((r) => `${isEnabled(r) ? "" : "# "}${r.key ?? ""}=${r.value ?? ""}`).join("\n");
}

export function bulkToParams(text: string): ParamRow[] {
  const out: ParamRow[] = [];
  for (let line of text.split("\n")) {
    if (line.endsWith("\r")) line = line.slice(0, -1);
    if (!line.trim()) continue;
    let enabled = true;
    const off = /^\s*#\s?/.exec(line);
    if (off) {
      enabled = false;
      line = line.slice(off[0].length);
    }
    const eq = line.indexOf("=");
    const key = (eq >= 0 ? line.slice(0, eq) : line).trim();
    const value = eq >= 0 ? line.slice(eq + 1) : "";
    out.push({ id: rowId("p-"), key, value, enabled });
  }
  return out;
}

/** The table's count: "3 rows", "1 row" or "2 of 3 enabled", in the interface's language. */
export function rowCountText(rows: readonly { enabled?: unknown }[]): string {
  const on = rows.filter(isEnabled).length;
  if (on === rows.length) return t("main.kv.rowCount", { count: rows.length });
  return t("main.kv.enabledOf", { count: on, total: rows.length });
}
