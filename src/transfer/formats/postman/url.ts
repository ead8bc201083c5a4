// Postman URLs to an endpoint relative to the project, and the literal origin they carried.
import { queryFromRows, safeDecode } from "../../refs";
import { isObject, text } from "./shared";

export interface QueryRow {
  key: string;
  value: string;
  enabled: boolean;
}

export interface Endpoint {
  path: string;
  rows: QueryRow[];
  /** scheme://host[:port] when the URL named a literal host, else "". */
  origin: string;
}

const SCHEME = /^[A-Za-z][A-Za-z0-9+.-]*:\/\//;

function rowsOf(query: string): QueryRow[] {
  const rows: QueryRow[] = [];
  for (const piece of query.split("&")) {
    if (piece === "") continue;
    const eq = piece.indexOf("=");
    const key = eq < 0 ? piece : piece.slice(0, eq);
    const value = eq < 0 ? "" : piece.slice(eq + 1);
    rows.push({ key: safeDecode(key), value: safeDecode(value), enabled: true });
  }
  return rows;
}

function fromString(raw: string): Endpoint {
  let rest = raw.trim();
  const hash = rest.indexOf("#");
  if (hash >= 0) rest = rest.slice(0, hash);
  const q = rest.indexOf("?");
  const query = q >= 0 ? rest.slice(q + 1) : "";
  let path = q >= 0 ? rest.slice(0, q) : rest;
  let origin = "";
  const ref = /^\{\{[^}]*\}\}/.exec(path);
  if (ref) {
    path = path.slice(ref[0].length);
  } else {
    const scheme = SCHEME.exec(path);
    if (scheme) {
      const slash = path.indexOf("/", scheme[0].length);
      const host = slash < 0 ? path : path.slice(0, slash);
      // A host that is itself a reference is the project's business, not a literal origin.
      if (!host.includes("{{")) origin = host;
      path = slash < 0 ? "/" : path.slice(slash);
    }
  }
  if (path !== "" && !path.startsWith("/") && !path.startsWith("{{")) path = `/${path}`;
  return { path: path || "/", rows: rowsOf(query), origin };
}

function segmentsPath(path: unknown): string {
  if (Array.isArray(path)) {
    const parts = path
      .map((seg) => (isObject(seg) ? text(seg.value) : text(seg)))
      .map((seg) => seg.trim().replace(/^\/+|\/+$/g, ""))
      .filter((seg) => seg !== "");
    return parts.length > 0 ? `/${parts.join("/")}` : "";
  }
  if (typeof path === "string") {
    const trimmed = path.trim().replace(/^\/+|\/+$/g, "");
    return trimmed ? `/${trimmed}` : "";
  }
  return "";
}

function objectOrigin(url: Record<string, unknown>): string {
  const host = Array.isArray(url.host) ? url.host.map(text).join(".") : text(url.host);
  if (host === "" || host.includes("{{")) return "";
  const protocol = text(url.protocol).replace(/:.*$/, "") || "http";
  const port = text(url.port);
  return `${protocol}://${host}${port ? `:${port}` : ""}`;
}

export function postmanUrlToEndpoint(url: unknown): Endpoint {
  if (typeof url === "string") return fromString(url);
  if (!isObject(url)) return { path: "/", rows: [], origin: "" };
  const raw = typeof url.raw === "string" ? fromString(url.raw) : null;
  let path = segmentsPath(url.path);
  const rows: QueryRow[] = [];
  if (Array.isArray(url.query)) {
    for (const row of url.query) {
      if (!isObject(row)) continue;
      rows.push({ key: text(row.key), value: text(row.value), enabled: row.disabled !== true });
    }
  }
  if (path === "" && raw) path = raw.path;
  const origin = raw?.origin || objectOrigin(url);
  return { path: path || "/", rows: rows.length > 0 ? rows : (raw?.rows ?? []), origin };
}

/** The path with the enabled rows that have a key appended as its query. */
export function applyParamsToEndpoint(path: string, rows: readonly QueryRow[]): string {
  const query = queryFromRows(rows);
  if (!query) return path;
  return `${path}?${query}`;
}
