// Body editor rules: what switching types writes, file reading, sizes, languages.
import { approxSize, bodyBytes } from "../responseFormat";
import { rowId } from "./params";

type Req = Record<string, unknown>;

export const BODY_TYPES = ["json", "raw", "x-www-form-urlencoded", "graphql", "form-data"] as const;
export const RAW_MIMES = ["text/plain", "application/xml", "text/xml", "application/octet-stream"] as const;
export const BINARY_MIME = "application/octet-stream";

export const bodyTypeOf = (req: Req) => (typeof req.bodyType === "string" && req.bodyType ? req.bodyType : "json");
export const rawMimeOf = (req: Req) => (typeof req.rawMime === "string" && req.rawMime ? req.rawMime : "text/plain");

export function bodyTypePatch(req: Req, type: string): Req {
  const patch: Req = { bodyType: type };
  const rows = req.urlEncodedFields;
  if (type === "x-www-form-urlencoded" && (!Array.isArray(rows) || rows.length === 0)) {
    patch.urlEncodedFields = [{ id: rowId(), key: "", value: "", enabled: true }];
  }
  return patch;
}

export function rawMimePatch(mime: string): Req {
  return mime === BINARY_MIME ? { rawMime: mime } : { rawMime: mime, rawBinaryBase64: "" };
}

/**
 * A chosen binary file. The text body is left alone: JSON and raw text share it, and switching
 * back to a text type must bring it back.
 */
export function binaryFilePatch(base64: string): Req {
  return { rawBinaryBase64: base64 };
}

/** The base64 part of a data URL (the text after its first comma). */
export function dataUrlPayload(dataUrl: string): string {
  const comma = dataUrl.indexOf(",");
  return comma >= 0 ? dataUrl.slice(comma + 1) : "";
}

export function base64Size(base64: string): string {
  return approxSize(bodyBytes(base64, "base64"));
}

export function rawLanguage(mime: string): string {
  const m = mime.toLowerCase();
  if (m.includes("xml")) return "xml";
  if (m.includes("json")) return "json";
  if (m.includes("html")) return "html";
  return "plaintext";
}

export function newFormRow(): Req {
  return { id: rowId(), key: "", value: "", enabled: true };
}

export function newPart(): Req {
  return { id: rowId(), key: "", enabled: true, partType: "text", value: "", fileName: "", fileMime: "", fileData: "" };
}

export function partTypePatch(type: string): Req {
  return { partType: type, value: "", fileData: "", fileName: "", fileMime: "" };
}

export function graphQlVariablesText(value: unknown): string {
  if (typeof value === "string") return value;
  return JSON.stringify(value && typeof value === "object" ? value : {}, null, 2);
}

export function noBodyMethod(method: unknown): string | null {
  const m = (typeof method === "string" && method ? method : "GET").toUpperCase();
  return m === "GET" || m === "HEAD" ? m : null;
}

/** Reads a file as a data URL; a read error gives null. */
export function readFileBase64(file: Blob): Promise<string | null> {
  return new Promise((resolve) => {
    const reader = new FileReader();
    reader.onload = () => resolve(typeof reader.result === "string" ? dataUrlPayload(reader.result) : null);
    reader.onerror = () => resolve(null);
    reader.readAsDataURL(file);
  });
}
