// Whether a response can be shown as a picture, a web page or a PDF, and the URLs those
// views load. Only a fixed prefix of the body is read to decide.
import { ownCopy } from "../../ownText";
import type { ResponseState } from "../sendRun";

export type PreviewKind = "image" | "html" | "pdf";

export const ZOOM_MIN = 0.25;
export const ZOOM_MAX = 4;
export const ZOOM_STEP = 0.25;
export type Zoom = "fit" | number;

function mediaTypeOf(contentType: unknown): string {
  return String(contentType ?? "").toLowerCase().trim().split(";")[0].trim();
}

function looksLikeHtml(s: string): boolean {
  return /^<!DOCTYPE\s+html/i.test(s) || /^<html[\s>]/i.test(s);
}

function looksLikeSvg(s: string): boolean {
  return s.startsWith("<svg") || (s.startsWith("<?xml") && s.includes("<svg"));
}

export function detectPreviewKind(contentType: unknown, body: unknown): PreviewKind | null {
  const media = mediaTypeOf(contentType);
  if (media.startsWith("image/")) return "image";
  if (media === "text/html" || media === "application/xhtml+xml") return "html";
  if (media === "application/pdf") return "pdf";
  // Copied: what a regular expression matched outlives the call (see ownText).
  const head = ownCopy(String(body ?? "").slice(0, 512)).trimStart();
  if (looksLikeHtml(head)) return "html";
  if (looksLikeSvg(head)) return "image";
  if (head.startsWith("%PDF-")) return "pdf";
  return null;
}

/**
 * The preview kind of a response as the panel offers it: none for an event stream, and none
 * for a body the history cap cut, which would only make a broken picture or page.
 */
export function previewKindOf(state: Pick<ResponseState, "isSse" | "contentType" | "data"> & { bodyTruncated?: unknown }): PreviewKind | null {
  if (state.isSse || state.bodyTruncated === true) return null;
  return detectPreviewKind(state.contentType, state.data);
}

// A preconnect, prefetch or preload link opens a connection that the page's policy does not
// govern; no other element of a previewed page can reach a server. Only a "link" start tag
// makes a link element, so a body without one is shown untouched.
const LINK_TAG = /<link/i;
const MAX_HINT_PASSES = 4;

function serializeDocument(doc: Document): string {
  const doctype = doc.doctype ? new XMLSerializer().serializeToString(doc.doctype) : "";
  return doctype + doc.documentElement.outerHTML;
}

/** The body of an HTML preview without its link elements; the empty page when they cannot be taken out. */
export function htmlPreviewDocument(html: string): string {
  let text = html;
  // Serialising and parsing again can make markup of what was text: parse until no link is left.
  for (let pass = 0; pass < MAX_HINT_PASSES; pass++) {
    if (!LINK_TAG.test(text)) return text;
    const doc = new DOMParser().parseFromString(text, "text/html");
    const links = doc.querySelectorAll("link");
    if (links.length === 0) return text;
    for (const link of links) link.remove();
    text = serializeDocument(doc);
  }
  return "";
}

const BASE64_PREFIX = /^[A-Za-z0-9+/=]*$/;

export function buildImageSrc(state: Pick<ResponseState, "data" | "contentType" | "bodyEncoding">): string | null {
  const body = typeof state.data === "string" ? state.data : "";
  if (body === "") return null;
  const media = mediaTypeOf(state.contentType) || "image/png";
  const base64 = state.bodyEncoding === "base64";
  const trimmed = body.trim();
  if (media === "image/svg+xml" || looksLikeSvg(trimmed)) {
    return base64 ? `data:image/svg+xml;base64,${trimmed}` : `data:image/svg+xml;utf8,${encodeURIComponent(body)}`;
  }
  if (base64 || BASE64_PREFIX.test(ownCopy(trimmed.slice(0, 100)))) return `data:${media};base64,${trimmed}`;
  return `data:${media};utf8,${encodeURIComponent(body)}`;
}

export function decodeBase64(text: string): Uint8Array {
  const binary = atob(text.trim());
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

export interface PdfBlobUrl {
  url: string;
  revoke(): void;
}

export function createPdfBlobUrl(state: Pick<ResponseState, "data" | "bodyEncoding">): PdfBlobUrl | null {
  const body = typeof state.data === "string" ? state.data : "";
  if (body === "") return null;
  try {
    const part: BlobPart = state.bodyEncoding === "base64" ? (decodeBase64(body) as Uint8Array<ArrayBuffer>) : body;
    const url = URL.createObjectURL(new Blob([part], { type: "application/pdf" }));
    let live = true;
    return {
      url,
      revoke() {
        if (live) URL.revokeObjectURL(url);
        live = false;
      },
    };
  } catch {
    return null;
  }
}

export function zoomIn(zoom: Zoom): number {
  const from = zoom === "fit" ? 1 : zoom;
  return Math.min(ZOOM_MAX, Math.round((from + ZOOM_STEP) * 100) / 100);
}

export function zoomOut(zoom: Zoom): number {
  const from = zoom === "fit" ? 1 : zoom;
  return Math.max(ZOOM_MIN, Math.round((from - ZOOM_STEP) * 100) / 100);
}
