// Writes the body of the response on screen to a file the user picks: a file name worked
// out from Content-Disposition or the body, then the native save dialog.
import { desktopInvoke, isDesktopRuntime } from "../../desktopBackend";
import { t as translate } from "../../i18n/t";
import { headerPairValue } from "../../responseHeaders";
import { sniff } from "../responseFormat";
import type { ResponseState, SseLine } from "../sendRun";
import { decodeBase64 } from "./responsePreview";

export type SaveOutcome =
  | { status: "saved"; path: string; filename: string }
  | { status: "cancelled" }
  | { status: "error"; error: string };

const ext = (e: string, ...types: string[]) => types.map((t) => [t, e] as const);

export const MIME_TO_EXTENSION: Readonly<Record<string, string>> = Object.freeze(
  Object.fromEntries([
    ...ext("json", "application/json", "application/ld+json", "application/problem+json", "application/vnd.api+json", "application/geo+json", "application/manifest+json"),
    ...ext("csv", "text/csv", "application/csv"),
    ...ext("tsv", "text/tab-separated-values"),
    ...ext("txt", "text/plain"),
    ...ext("md", "text/markdown", "text/x-markdown"),
    ...ext("html", "text/html", "application/xhtml+xml"),
    ...ext("xml", "application/xml", "text/xml", "application/soap+xml", "application/atom+xml", "application/rss+xml"),
    ...ext("css", "text/css"),
    ...ext("js", "text/javascript", "application/javascript", "application/x-javascript"),
    ...ext("ts", "application/typescript"),
    ...ext("png", "image/png"),
    ...ext("jpg", "image/jpeg", "image/jpg"),
    ...ext("gif", "image/gif"),
    ...ext("svg", "image/svg+xml"),
    ...ext("webp", "image/webp"),
    ...ext("ico", "image/x-icon", "image/vnd.microsoft.icon"),
    ...ext("avif", "image/avif"),
    ...ext("bmp", "image/bmp"),
    ...ext("tiff", "image/tiff"),
    ...ext("pdf", "application/pdf"),
    ...ext("xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"),
    ...ext("xls", "application/vnd.ms-excel"),
    ...ext("docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"),
    ...ext("doc", "application/msword"),
    ...ext("pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"),
    ...ext("ppt", "application/vnd.ms-powerpoint"),
    ...ext("zip", "application/zip", "application/x-zip-compressed"),
    ...ext("gz", "application/gzip", "application/x-gzip"),
    ...ext("tar", "application/x-tar"),
    ...ext("rar", "application/vnd.rar"),
    ...ext("7z", "application/x-7z-compressed"),
    ...ext("mp3", "audio/mpeg", "audio/mp3"),
    ...ext("wav", "audio/wav", "audio/x-wav"),
    ...ext("ogg", "audio/ogg"),
    ...ext("mp4", "video/mp4"),
    ...ext("webm", "video/webm"),
    ...ext("mov", "video/quicktime"),
    ...ext("sqlite", "application/x-sqlite3", "application/vnd.sqlite3"),
    ...ext("bin", "application/octet-stream"),
  ]),
);

const DEFAULT_NAME = "response";

// The order matters: the last trim is what keeps ".." out of a name.
export function sanitizeFilename(name: unknown, fallback = DEFAULT_NAME): string {
  if (typeof name !== "string") return fallback;
  const out = name
    .replace(/[<>:"/\\|?*\u0000-\u001f]/g, "-")
    .replace(/\s+/g, "_")
    .replace(/-+/g, "-")
    .replace(/^[._\s-]+|[._\s-]+$/g, "")
    .slice(0, 120);
  return out === "" ? fallback : out;
}

export function parseContentDispositionFilename(value: unknown): string | null {
  const header = typeof value === "string" ? value : "";
  const extended = /filename\*\s*=\s*UTF-8''([^;\s]+)/i.exec(header);
  if (extended) {
    try {
      const raw = extended[1].replace(/^["']/, "").replace(/["']$/, "");
      const name = sanitizeFilename(decodeURIComponent(raw));
      if (name !== DEFAULT_NAME) return name;
    } catch {
      // A broken percent sequence: the plain form may still name the file.
    }
  }
  const plain = /filename\s*=\s*(?:"([^"]*)"|'([^']*)'|([^;\s]+))/i.exec(header);
  if (plain) {
    const raw = (plain[1] ?? plain[2] ?? plain[3] ?? "").trim();
    if (raw !== "") {
      const name = sanitizeFilename(raw);
      if (name !== DEFAULT_NAME) return name;
    }
  }
  return null;
}

function looksLikeJson(body: string): boolean {
  try {
    JSON.parse(body.slice(0, 1048576));
    return true;
  } catch {
    return false;
  }
}

export function detectExtension(contentType: unknown, body: unknown, isSse: boolean, isBase64: boolean): string {
  if (isSse) return "txt";
  const media = String(contentType ?? "").toLowerCase().trim().split(";")[0].trim();
  if (media !== "" && media !== "text/plain" && MIME_TO_EXTENSION[media]) return MIME_TO_EXTENSION[media];
  if (media.endsWith("+json")) return "json";
  if (media.endsWith("+xml")) return "xml";
  if (media.endsWith("+zip")) return "zip";
  if (!isBase64 && typeof body === "string") {
    const head = sniff(body);
    if ((head.startsWith("{") || head.startsWith("[")) && looksLikeJson(body)) return "json";
    if (/^<!DOCTYPE\s+html/i.test(head) || /^<html[\s>]/i.test(head)) return "html";
    if (head.startsWith("<")) return "xml";
    const firstLine = head.split(/\r?\n/)[0];
    if (head.includes(",") && /\n/.test(head) && firstLine.includes(",") && !firstLine.includes("{")) return "csv";
  }
  return isBase64 ? "bin" : "txt";
}

function contentTypeOf(state: ResponseState): string {
  if (typeof state.contentType === "string" && state.contentType) return state.contentType;
  return headerPairValue(state.headers ?? [], "content-type") ?? "";
}

export function suggestResponseFilename(state: ResponseState): string {
  const isBase64 = state.bodyEncoding === "base64";
  const extension = detectExtension(contentTypeOf(state), state.data, !!state.isSse, isBase64);
  const disposition = state.headers?.length ? parseContentDispositionFilename(headerPairValue(state.headers, "content-disposition")) : null;
  if (disposition) return /\.[A-Za-z0-9]{1,10}$/.test(disposition) ? disposition : `${disposition}.${extension}`;
  return `${DEFAULT_NAME}.${extension}`;
}

export function flattenSse(lines: readonly SseLine[], unnamed = "message"): string {
  return lines.map((l) => `[${l.event ?? unnamed}] ${l.data}`).join("\n");
}

function errorText(err: unknown): string {
  if (typeof err === "string") return err;
  if (err instanceof Error && err.message) return err.message;
  return translate("response.save.failed");
}

function browserDownload(name: string, contents: string, isBase64: boolean): SaveOutcome {
  try {
    const part: BlobPart = isBase64 ? (decodeBase64(contents) as Uint8Array<ArrayBuffer>) : contents;
    const url = URL.createObjectURL(new Blob([part]));
    const a = document.createElement("a");
    a.href = url;
    a.download = name;
    a.click();
    setTimeout(() => URL.revokeObjectURL(url), 0);
    return { status: "saved", path: name, filename: name };
  } catch {
    return { status: "error", error: translate("response.save.downloadFailed") };
  }
}

/** A failed send holds the error's text, not a body: there is nothing to save. */
export function hasSavableBody(state: Pick<ResponseState, "status">): boolean {
  return state.status !== "Error";
}

export async function saveResponseToFile(state: ResponseState): Promise<SaveOutcome> {
  if (!hasSavableBody(state)) return { status: "error", error: translate("response.save.noBody") };
  try {
    const isBase64 = state.bodyEncoding === "base64";
    const filename = suggestResponseFilename(state);
    const contents = state.isSse ? flattenSse(state.sseLines ?? []) : (state.data ?? "");
    if (!isDesktopRuntime()) return browserDownload(filename, contents, isBase64);
    const path = await desktopInvoke<string | null>("save_response_file", {
      args: { defaultFilename: filename, contents, isBase64 },
    });
    if (typeof path === "string") return { status: "saved", path, filename };
    return { status: "cancelled" };
  } catch (err) {
    return { status: "error", error: errorText(err) };
  }
}
