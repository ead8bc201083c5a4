// Bodies from a curl command. The declared content type always wins over the text's shape.
import { importId } from "../../ids";

type Warn = (text: string) => void;

export interface DataEntry {
  text: string;
  /** curl would read the text after "@" as a file name. */
  fromFile: boolean;
}

export interface UrlencodedEntry {
  name: string;
  value: string;
  /** The file curl would read the value from, else "". */
  file: string;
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
  queryRows: { key: string; value: string; enabled: boolean }[];
}

/** curl's own reading of a --data-urlencode value: "=" or "@", whichever comes first. */
export function parseUrlencoded(arg: string): UrlencodedEntry {
  const eq = arg.indexOf("=");
  const at = arg.indexOf("@");
  if (eq >= 0 && (at < 0 || eq < at)) return { name: arg.slice(0, eq), value: arg.slice(eq + 1), file: "" };
  if (at >= 0) return { name: arg.slice(0, at), value: "", file: arg.slice(at + 1) };
  return { name: "", value: arg, file: "" };
}

export function looksLikeJson(text: string): boolean {
  return /^\s*[[{]/.test(text);
}

export function looksLikePairs(text: string): boolean {
  return /^[^=&\s]+=[^&]*(?:&[^=&\s]+=[^&]*)*$/.test(text.trim());
}

export function splitPairs(text: string): { key: string; value: string }[] {
  const out: { key: string; value: string }[] = [];
  for (const piece of text.split("&")) {
    if (piece === "") continue;
    const eq = piece.indexOf("=");
    out.push(eq < 0 ? { key: piece, value: "" } : { key: piece.slice(0, eq), value: piece.slice(eq + 1) });
  }
  return out;
}

const row = (key: string, value: string): Row => ({ id: importId("r"), key, value, enabled: true });

export function bodyFromCurl(
  acc: { data: DataEntry[]; urlencoded: UrlencodedEntry[]; form: FormEntry[]; get: boolean; contentType: string | null },
  warn: Warn,
): CurlBody {
  const encodedRows = acc.urlencoded.map((e) => {
    if (e.file) warn(`"${e.name || e.file}" read its value from the file ${e.file}, which was not imported.`);
    return { key: e.name, value: e.value };
  });
  const kept: string[] = [];
  for (const d of acc.data) {
    if (d.fromFile) warn(`The body was read from the file ${d.text.slice(1)}, which a command does not carry — it was left empty.`);
    else kept.push(d.text);
  }
  const text = kept.join("&");
  if (acc.get) {
    return {
      fields: { bodyType: "json", body: "" },
      queryRows: [...splitPairs(text), ...encodedRows].map((r) => ({ ...r, enabled: true })),
    };
  }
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
    return { fields: { bodyType: "form-data", body: "", formData: parts }, queryRows: [] };
  }
  if (acc.urlencoded.length > 0 && kept.length === 0) {
    return {
      fields: { bodyType: "x-www-form-urlencoded", body: "", urlEncodedFields: encodedRows.map((r) => row(r.key, r.value)) },
      queryRows: [],
    };
  }
  if (kept.length === 0 && acc.urlencoded.length === 0) return { fields: { bodyType: "json", body: "" }, queryRows: [] };
  // Data and URL-encoded data together: curl joins them with "&".
  const joined = [text, ...encodedRows.map((r) => (r.key ? `${r.key}=${encodeURIComponent(r.value)}` : encodeURIComponent(r.value)))]
    .filter((p) => p !== "")
    .join("&");
  const ct = acc.contentType;
  const lower = ct?.toLowerCase() ?? "";
  if (lower.includes("urlencoded") || (ct === null && looksLikePairs(joined) && !looksLikeJson(joined))) {
    return {
      fields: { bodyType: "x-www-form-urlencoded", body: "", urlEncodedFields: splitPairs(joined).map((p) => row(p.key, p.value)) },
      queryRows: [],
    };
  }
  if (lower.includes("json") || (ct === null && looksLikeJson(joined))) return { fields: { bodyType: "json", body: joined }, queryRows: [] };
  return { fields: { bodyType: "raw", body: joined, rawMime: ct ?? "text/plain" }, queryRows: [] };
}
