// Postman URLs to an endpoint relative to the project, and the literal origin they carried.
// Postman sends a URL's text as written (an escape in a query value is not encoded again),
// so the endpoint keeps that text and the rows are what a server's form parser reads from it.
import { encodeUrlText, formDecode, rowsOfQuery } from "../../refs";
import { isObject, text } from "./shared";

export interface QueryRow {
  key: string;
  value: string;
  enabled: boolean;
}

export interface Endpoint {
  path: string;
  /** The query as Postman sends it, without "?"; "" when there is none. */
  query: string;
  rows: QueryRow[];
  /**
   * scheme://host[:port] as written (references kept), or a leading `{{name}}` reference
   * alone; "" when the URL named no host.
   */
  origin: string;
}

const SCHEME = /^[A-Za-z][A-Za-z0-9+.-]*:\/\//;

/** A URL text's origin, and its path and query as written (no "?"; null when there is none). */
function cutText(raw: string): { path: string; query: string | null; origin: string } {
  let rest = raw.trim();
  const hash = rest.indexOf("#");
  if (hash >= 0) rest = rest.slice(0, hash);
  const q = rest.indexOf("?");
  const query = q >= 0 ? rest.slice(q + 1) : null;
  let path = q >= 0 ? rest.slice(0, q) : rest;
  let origin = "";
  const ref = /^\{\{[^}]*\}\}/.exec(path);
  if (ref) {
    // A leading reference is the origin; whether it is the project's base URL is the reader's call.
    origin = ref[0];
    path = path.slice(ref[0].length);
  } else {
    const scheme = SCHEME.exec(path);
    // Without a scheme, Postman reads the leading text up to "/" as the host, over http.
    const start = scheme ? scheme[0].length : path.startsWith("/") ? -1 : 0;
    if (start >= 0) {
      const slash = path.indexOf("/", start);
      const host = slash < 0 ? path.slice(start) : path.slice(start, slash);
      if (host !== "") origin = `${scheme ? scheme[0] : "http://"}${host}`;
      path = slash < 0 ? "/" : path.slice(slash);
    }
  }
  if (path !== "" && !path.startsWith("/") && !path.startsWith("{{")) path = `/${path}`;
  return { path, query, origin };
}

function fromCut({ path, query: written, origin }: ReturnType<typeof cutText>): Endpoint {
  const query = written === null ? "" : encodeUrlText(written);
  return { path: encodeUrlText(path) || "/", query, rows: rowsOfQuery(query), origin };
}

// Postman joins the segments as they stand: an empty last one is a trailing slash.
function segmentsPath(path: unknown): string {
  if (Array.isArray(path)) {
    const parts = path.map((seg) => (isObject(seg) ? text(seg.value) : text(seg)).trim().replace(/^\/+|\/+$/g, ""));
    return parts.length > 0 && parts.some((p) => p !== "") ? `/${parts.join("/")}` : "";
  }
  if (typeof path === "string") {
    const trimmed = path.trim().replace(/^\/+/, "");
    return trimmed ? `/${trimmed}` : "";
  }
  return "";
}

// Path variables are filled in as the runner fills them: a segment that starts with ":" names
// the variable up to its first "." (":id.json" is `id`, then ".json"), and only a variable with
// a value replaces the name; any other ":" stays as written. Many published collections name
// them by `id` rather than `key`.
function fillPathVariables(path: string, variables: unknown): string {
  if (!Array.isArray(variables)) return path;
  const values = new Map<string, string>();
  for (const v of variables) {
    const name = isObject(v) ? text(v.key) || text(v.id) : "";
    if (name !== "" && !values.has(name)) values.set(name, text((v as Record<string, unknown>).value));
  }
  if (values.size === 0) return path;
  return path
    .split("/")
    .map((seg) => {
      if (!seg.startsWith(":")) return seg;
      const dot = seg.indexOf(".");
      const name = dot < 0 ? seg.slice(1) : seg.slice(1, dot);
      const value = values.get(name);
      return name !== "" && value ? encodeUrlText(value) + seg.slice(name.length + 1) : seg;
    })
    .join("/");
}

function objectOrigin(url: Record<string, unknown>): string {
  const host = Array.isArray(url.host) ? url.host.map(text).join(".") : text(url.host);
  if (host === "") return "";
  const port = text(url.port);
  const protocol = text(url.protocol).replace(/:.*$/, "");
  if (protocol === "" && /^\{\{[^}]*\}\}$/.test(host)) return `${host}${port ? `:${port}` : ""}`;
  return `${protocol || "http"}://${host}${port ? `:${port}` : ""}`;
}

export function postmanUrlToEndpoint(url: unknown): Endpoint {
  if (typeof url === "string") return fromCut(cutText(url));
  if (!isObject(url)) return { path: "/", query: "", rows: [], origin: "" };
  // Most URL objects carry their path and query apart: of `raw` only the origin is read then.
  const raw = typeof url.raw === "string" ? cutText(url.raw) : null;
  let parsed: Endpoint | null = null;
  const fromRaw = () => (parsed ??= fromCut(raw!));
  let path = segmentsPath(url.path);
  path = path === "" ? (raw === null ? "" : fromRaw().path) : encodeUrlText(path);
  path = fillPathVariables(path, url.variable);
  const rows: QueryRow[] = [];
  const sent: string[] = [];
  if (Array.isArray(url.query)) {
    for (const row of url.query) {
      if (!isObject(row)) continue;
      const key = text(row.key);
      const enabled = row.disabled !== true;
      rows.push({ key: formDecode(key), value: formDecode(text(row.value)), enabled });
      // A row without a value is sent as its key alone.
      if (enabled && key !== "") sent.push(encodeUrlText(key) + (row.value === null || row.value === undefined ? "" : `=${encodeUrlText(text(row.value))}`));
    }
  }
  const origin = raw?.origin || objectOrigin(url);
  if (rows.length === 0 && raw) return { path: path || "/", query: fromRaw().query, rows: fromRaw().rows, origin };
  return { path: path || "/", query: sent.join("&"), rows, origin };
}

/** The endpoint a request stores: the path and the query as sent. */
export function endpointOf(ep: Endpoint): string {
  return ep.query ? `${ep.path}?${ep.query}` : ep.path;
}
