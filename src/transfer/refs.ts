// Query rows and components shared by the readers and writers.
import { REF_PATTERN, encodeComponentPreservingRefs } from "../variables/syntax";
import { named, namedList, shown, type Warn } from "./warnings";

/** "key=value" pairs of the enabled rows that have a key, joined by "&". */
export function queryFromRows(rows: readonly { key?: unknown; value?: unknown; enabled?: unknown }[]): string {
  return rows
    .filter((r) => r.enabled !== false && String(r.key ?? "") !== "")
    .map((r) => `${encodeComponentPreservingRefs(String(r.key ?? ""))}=${encodeComponentPreservingRefs(String(r.value ?? ""))}`)
    .join("&");
}

/** A percent-decoded component, or the text as it is when it does not decode. */
export function safeDecode(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

// Text a form parser gives back as it stands but for "+": no escape, no lone surrogate (which
// it reads as U+FFFD). The common case, and URLSearchParams costs the engine here about 20 µs
// a call, which an import of ten thousand requests makes tens of thousands of.
const FORM_DECODES = /[%\uD800-\uDFFF]/;
const plusAsSpace = (text: string) => (text.includes("+") ? text.replace(/\+/g, " ") : text);

/** A query component as a server's form parser reads it: "+" a space, escapes decoded. */
export function formDecode(component: string): string {
  if (!FORM_DECODES.test(component)) return plusAsSpace(component);
  return new URLSearchParams(`k=${component.replace(/&/g, "%26")}`).get("k") ?? component;
}

/** The rows a server's form parser reads from a query text, all enabled. */
export function rowsOfQuery(query: string): { key: string; value: string; enabled: boolean }[] {
  const text = query.replace(/^\?/, "%3F");
  if (FORM_DECODES.test(text)) return [...new URLSearchParams(text)].map(([key, value]) => ({ key, value, enabled: true }));
  const rows: { key: string; value: string; enabled: boolean }[] = [];
  for (const pair of text.split("&")) {
    if (pair === "") continue;
    const eq = pair.indexOf("=");
    const key = eq < 0 ? pair : pair.slice(0, eq);
    const value = eq < 0 ? "" : pair.slice(eq + 1);
    rows.push({ key: plusAsSpace(key), value: plusAsSpace(value), enabled: true });
  }
  return rows;
}

// References pass whole; so do escapes, "+", "&" and "=" (group 1 is a reference).
const URL_TEXT = new RegExp(`(${REF_PATTERN.source})|[^\\x21-\\x7e]|["<>#]`, "gu");
// What URL_TEXT would change, if anything: without it, only references match, and they pass.
const ENCODES = /[^\x21-\x7e]|["<>#]/;

/**
 * Text as a tool that sends a URL as written puts it on the wire: only what cannot stand
 * in a URL is percent-encoded (controls, space, quotes, angle brackets, non-ASCII, and "#"
 * unless `hash` is false).
 */
export function encodeUrlText(text: string, hash = true): string {
  // Most texts need nothing: a plain test is far cheaper than the replace with its callback.
  if (!ENCODES.test(text)) return text;
  return text.replace(URL_TEXT, (c, ref: string | undefined) => {
    if (ref !== undefined || (c === "#" && !hash)) return c;
    try {
      return encodeURIComponent(c);
    } catch {
      return "%EF%BF%BD";
    }
  });
}

/**
 * Whether the send path puts a body on the wire for this method (MainArea/sendPayload and
 * the native request builder): any other method goes without one.
 */
export function methodSendsBody(method: unknown): boolean {
  return ["POST", "PUT", "PATCH", "DELETE", "OPTIONS"].includes(String(method ?? "").toUpperCase());
}

type Row = { enabled?: unknown; key?: unknown };
const sentRows = (list: unknown): Row[] =>
  Array.isArray(list) ? list.filter((r: Row | null) => !!r && typeof r === "object" && r.enabled !== false && String(r.key ?? "") !== "") : [];

/** Whether a request's stored body would have anything to send. */
export function hasBodyContent(req: Record<string, unknown>): boolean {
  if (String(req.rawBinaryBase64 ?? "") !== "") return true;
  switch (String(req.bodyType ?? "") || "json") {
    case "form-data":
      return sentRows(req.formData).length > 0;
    case "x-www-form-urlencoded":
      return sentRows(req.urlEncodedFields).length > 0;
    case "graphql":
      return String(req.graphQlQuery ?? "") !== "";
    default:
      return String(req.body ?? "") !== "";
  }
}

/** The warning of an import whose request carries a body its method never sends. */
// Two requests of one name are two items of a warning.
const itemOf = (req: Record<string, unknown>) => (typeof req.id === "string" && req.id !== "" ? { item: req.id } : {});

export function warnBodyNotSent(req: Record<string, unknown>, warn: Warn): void {
  if (methodSendsBody(req.method) || !hasBodyContent(req)) return;
  const name = String(req.name ?? "") || "Request";
  const method = shown(String(req.method ?? "GET").toUpperCase());
  warn(`${named(name)} is a ${method} request with a body. Mirevox sends ${method} without a body, so the body was kept but is not sent.`, { kind: "body-not-sent", subject: name, ...itemOf(req), detail: method });
}

/**
 * The warning of an import whose form parts name files it could not carry the bytes of. A part
 * that names no file lost nothing: it goes out empty, as the source sends it.
 */
export function warnFilesNotCarried(req: Record<string, unknown>, warn: Warn): void {
  if (String(req.bodyType ?? "") !== "form-data" || !Array.isArray(req.formData)) return;
  const files = (req.formData as Record<string, unknown>[])
    .filter((p) => p && p.partType === "file" && p.enabled !== false && String(p.fileData ?? "") === "")
    .map((p) => String(p.fileName ?? ""))
    .filter((file) => file !== "");
  if (files.length === 0) return;
  const name = String(req.name ?? "") || "Request";
  const list = namedList(files.map((file) => shown(file)));
  warn(`${named(name)} uploads ${list} in its form; an import carries file names, not contents, so ${files.length === 1 ? "that part is" : "those parts are"} empty — pick the file${files.length === 1 ? "" : "s"} on the request before sending.`, { kind: "files-not-carried", subject: name, ...itemOf(req), detail: list });
}
