// Bodies from a curl command. curl joins every data option with "&" in the order given and
// sends the result as written; the request keeps those bytes, as rows where the rows are
// sent as exactly those bytes, else as text. A declared content type always wins.
import { importId } from "../../ids";
import { formDecode } from "../../refs";
import { named, type Warn } from "../../warnings";

/** A warning about one request, of one of the program's kinds: the rest of a line that names it. */
export type Say = (rest: string, kind: string, detail?: string) => void;

/** The warnings about the request of that name; `item` tells two of one name apart. */
export function sayAbout(name: string, item: string | undefined, warn: Warn): Say {
  return (rest, kind, detail) =>
    warn(`${named(name)} ${rest}`, { kind, subject: name, ...(item ? { item } : {}), ...(detail === undefined ? {} : { detail }) });
}

export interface DataEntry {
  /** What curl puts on the wire for this entry. */
  text: string;
  /** The file curl would read the entry from, else "". */
  file: string;
  /** The field's name (--data-urlencode, --url-query), for the warning about a file. */
  name?: string;
}

export interface FormEntry {
  text: string;
  /** --form-string: never a file. */
  literal: boolean;
}

export interface Row {
  id: string;
  key: string;
  value: string;
  enabled: boolean;
}

export interface CurlBody {
  fields: Record<string, unknown>;
  /** With -G: the data as curl appends it to the URL's query. */
  query: string;
}

/** curl's escaping of --data-urlencode content: unreserved characters stay, a space is "+". */
export function curlEscape(value: string): string {
  let out = "";
  for (const b of new TextEncoder().encode(value)) {
    const c = String.fromCharCode(b);
    if (/[A-Za-z0-9._~-]/.test(c)) out += c;
    else if (c === " ") out += "+";
    else out += `%${b.toString(16).toUpperCase().padStart(2, "0")}`;
  }
  return out;
}

/** A --data-urlencode argument as curl reads it: "name=content" when there is an "=", else "name@file", else "content". */
export function dataUrlencode(arg: string): DataEntry {
  const eq = arg.indexOf("=");
  if (eq >= 0) {
    const name = arg.slice(0, eq);
    return { text: `${name ? `${name}=` : ""}${curlEscape(arg.slice(eq + 1))}`, file: "", name };
  }
  const at = arg.indexOf("@");
  // The named field stays, empty, for the value curl would have read.
  if (at >= 0) return { text: at > 0 ? `${arg.slice(0, at)}=` : "", file: arg.slice(at + 1), name: arg.slice(0, at) };
  return { text: curlEscape(arg), file: "" };
}

export function looksLikeJson(text: string): boolean {
  return /^\s*[[{]/.test(text);
}

export function looksLikePairs(text: string): boolean {
  return /^[^=&\s]+=[^&]*(?:&[^=&\s]+=[^&]*)*$/.test(text.trim());
}

/**
 * The rows a form parser reads from the text, when the sender's encoding of them gives back
 * the text byte for byte; else null, and the text goes as it is. A piece without a name is
 * one a sender drops, so it never makes rows.
 */
export function formRows(text: string): Row[] | null {
  const rows: Row[] = [];
  for (const piece of text.split("&")) {
    if (piece === "") continue;
    const eq = piece.indexOf("=");
    const key = formDecode(eq < 0 ? piece : piece.slice(0, eq));
    if (key === "") return null;
    rows.push({ id: importId("r"), key, value: eq < 0 ? "" : formDecode(piece.slice(eq + 1)), enabled: true });
  }
  // The URL Standard's form serializer, as the native side writes rows (names trimmed).
  const sent = new URLSearchParams(rows.map((r) => [r.key, r.value])).toString();
  return sent === text && rows.every((r) => r.key === r.key.trim()) ? rows : null;
}

export function bodyFromCurl(
  acc: { data: DataEntry[]; form: FormEntry[]; get: boolean; contentType: string | null },
  say: Say,
): CurlBody {
  const text = acc.data
    .map((d) => d.text)
    .filter((t) => t !== "")
    .join("&");
  if (acc.get) return { fields: { bodyType: "json", body: "" }, query: text };
  if (acc.form.length > 0) {
    const parts = acc.form.map((f) => {
      const eq = f.text.indexOf("=");
      const key = eq < 0 ? f.text : f.text.slice(0, eq);
      const value = eq < 0 ? "" : f.text.slice(eq + 1);
      if (!f.literal && (value.startsWith("@") || value.startsWith("<"))) {
        const spec = value.slice(1);
        const path = spec.split(";")[0];
        const type = /;\s*type=([^;]*)/i.exec(spec)?.[1]?.trim() ?? "";
        return {
          id: importId("r"),
          key,
          value: "",
          partType: "file",
          fileName: path.split(/[\\/]/).pop() ?? "",
          fileMime: type,
          fileData: "",
          enabled: true,
        };
      }
      return { id: importId("r"), key, value, partType: "text", enabled: true };
    });
    return { fields: { bodyType: "form-data", body: "", formData: parts }, query: "" };
  }
  if (acc.data.length === 0) return { fields: { bodyType: "json", body: "" }, query: "" };
  const ct = acc.contentType;
  const lower = ct?.toLowerCase() ?? "";
  const rows = lower.includes("urlencoded") || (ct === null && looksLikePairs(text) && !looksLikeJson(text)) ? formRows(text) : null;
  if (rows) return { fields: { bodyType: "x-www-form-urlencoded", body: "", urlEncodedFields: rows }, query: "" };
  if (lower.includes("json")) return { fields: { bodyType: "json", body: text }, query: "" };
  if (ct === null && looksLikeJson(text)) {
    say("sends JSON without a Content-Type, which curl labels application/x-www-form-urlencoded; it was imported as a JSON body and is sent as application/json.", "json-untyped");
    return { fields: { bodyType: "json", body: text }, query: "" };
  }
  // Without a declared type curl labels data as a form, whatever it holds.
  return { fields: { bodyType: "raw", body: text, rawMime: ct ?? "application/x-www-form-urlencoded" }, query: "" };
}
