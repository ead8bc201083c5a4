// Query rows and components shared by the readers and writers.
import { decode, parseQuery } from "../MainArea/editor/params";
import { encodeComponentPreservingRefs, refPattern } from "../variables/syntax";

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

/** A query component as a server's form parser reads it ("+" a space, escapes decoded). */
export const formDecode = decode;

/** The rows the request editor folds out of a query text, all enabled. */
export function rowsOfQuery(query: string): { key: string; value: string; enabled: boolean }[] {
  return parseQuery(query).map(([key, value]) => ({ key, value, enabled: true }));
}

/**
 * Text as a tool that sends URLs as written would put it on the wire: escapes, "+", "&"
 * and references stay as they are; only what cannot stand in a URL is percent-encoded
 * (controls, space, quotes, angle brackets, non-ASCII, and "#" when `hash` is set).
 */
export function encodeUrlText(text: string, hash = true): string {
  const literal = (s: string) =>
    s.replace(/[^\x21-\x7e]|["<>]|#/gu, (c) => {
      if (c === "#" && !hash) return c;
      try {
        return encodeURIComponent(c);
      } catch {
        return "%EF%BF%BD";
      }
    });
  if (!text.includes("{{")) return literal(text);
  let out = "";
  let last = 0;
  for (const m of text.matchAll(refPattern())) {
    out += literal(text.slice(last, m.index)) + m[0];
    last = m.index + m[0].length;
  }
  return out + literal(text.slice(last));
}

/**
 * Whether the send path puts a body on the wire for this method (MainArea/sendPayload and
 * the native request builder): any other method goes without one.
 */
export function methodSendsBody(method: unknown): boolean {
  return ["POST", "PUT", "PATCH", "DELETE", "OPTIONS"].includes(String(method ?? "").toUpperCase());
}

/** Whether a request's stored body would have anything to send. */
export function hasBodyContent(req: Record<string, unknown>): boolean {
  const rows = (v: unknown) => (Array.isArray(v) ? v.filter((r) => r && typeof r === "object" && (r as { enabled?: unknown }).enabled !== false && String((r as { key?: unknown }).key ?? "") !== "") : []);
  if (String(req.rawBinaryBase64 ?? "") !== "") return true;
  switch (String(req.bodyType ?? "") || "json") {
    case "form-data":
      return rows(req.formData).length > 0;
    case "x-www-form-urlencoded":
      return rows(req.urlEncodedFields).length > 0;
    case "graphql":
      return String(req.graphQlQuery ?? "") !== "";
    default:
      return String(req.body ?? "") !== "";
  }
}

/** The warning of an import whose request carries a body its method never sends. */
export function warnBodyNotSent(req: Record<string, unknown>, warn: (text: string) => void): void {
  if (methodSendsBody(req.method) || !hasBodyContent(req)) return;
  const name = String(req.name ?? "") || "Request";
  warn(`"${name}" is a ${String(req.method ?? "GET").toUpperCase()} request with a body. Mirevox sends ${String(req.method ?? "GET").toUpperCase()} without a body, so the body was kept but is not sent.`);
}
