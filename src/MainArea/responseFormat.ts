// What is done to a response body before it is shown. Above a size threshold nothing is:
// the body reaches the viewer as it arrived. Every function here reads at most a fixed
// prefix of the body, except the pretty-printer, which callers run only when allowed.
import { useMemo } from "react";
import { editorFontOptions, getAppSetting, responseLimits } from "../appSettings";
import { formatSize } from "../i18n/format";
import { ownCopy } from "../ownText";
import { LARGE_TEXT_CHARS } from "./editor/largeText";
import { prettyText } from "./response/prettyText";
import { usePrettyText } from "./response/prettyAsync";

export { formatXmlLightweight } from "./response/prettyText";

export const FORMAT_LIMIT_CHARS = 2 * 1048576;
export const HIGHLIGHT_LIMIT_CHARS = 8 * 1048576;
export const COPY_LIMIT_CHARS = 16 * 1048576;
export const HOLD_SKELETON_ABOVE_CHARS = 512 * 1024;

export interface HighlightLimitOption {
  value: string;
  chars: number;
  labelKey: string;
  descriptionKey: string;
}

const option = (value: string, chars: number): HighlightLimitOption => ({
  value,
  chars,
  labelKey: `response.highlightLimit.${value}.label`,
  descriptionKey: `response.highlightLimit.${value}.description`,
});

export const HIGHLIGHT_LIMIT_OPTIONS: readonly HighlightLimitOption[] = Object.freeze([
  option("never", 0),
  option("2m", 2 * 1048576),
  option("8m", 8 * 1048576),
  option("32m", 32 * 1048576),
  option("always", Number.POSITIVE_INFINITY),
]);

export function highlightLimitChars(value: unknown): number {
  return HIGHLIGHT_LIMIT_OPTIONS.find((o) => o.value === value)?.chars ?? HIGHLIGHT_LIMIT_CHARS;
}

/**
 * The bytes a body stands for: a binary body arrives as base64, whose length is a third more
 * than its bytes. Read from the length and the padding, without decoding.
 */
export function bodyBytes(text: string, encoding?: unknown): number {
  if (encoding !== "base64") return text.length;
  const padding = text.endsWith("==") ? 2 : text.endsWith("=") ? 1 : 0;
  return Math.max(0, Math.floor((text.length * 3) / 4) - padding);
}

export function approxSize(chars: number): string {
  return formatSize(chars);
}

const isJsonType = (ct: string) => ct.includes("json");
const isXmlType = (ct: string) => ct.includes("xml") || ct.includes("soap");
const isHtmlType = (ct: string) => ct.includes("html");

// Regular expressions run on the head, and the engine remembers the last text one matched: a
// head sharing a large body's storage would keep the body alive long after its tab closed.
/** A body's first 256 characters, after leading white space, to tell its kind by. */
export function sniff(body: string): string {
  return ownCopy(body.slice(0, 256)).trimStart();
}

function looksLikeHtml(s: string): boolean {
  return /^<!DOCTYPE\s+html/i.test(s) || /^<html[\s>]/i.test(s);
}

export function resolveEditorLanguage(body: unknown, contentType: unknown): "json" | "html" | "xml" | "plaintext" {
  const ct = String(contentType ?? "").toLowerCase();
  if (isJsonType(ct)) return "json";
  if (isHtmlType(ct)) return "html";
  if (isXmlType(ct)) return "xml";
  const s = sniff(String(body ?? ""));
  if (s.startsWith("{") || s.startsWith("[")) return "json";
  if (looksLikeHtml(s)) return "html";
  if (s.startsWith("<")) return "xml";
  return "plaintext";
}

export function resolvePrettyKind(body: unknown, contentType: unknown): "json" | "xml" | null {
  const ct = String(contentType ?? "").toLowerCase();
  if (isJsonType(ct)) return "json";
  if (isXmlType(ct)) return "xml";
  if (isHtmlType(ct)) return null;
  const s = sniff(String(body ?? ""));
  if (s.startsWith("{") || s.startsWith("[")) return "json";
  if (/^<\?xml/i.test(s)) return "xml";
  if (s.startsWith("<") && !looksLikeHtml(s)) return "xml";
  return null;
}

export function formatResponseBody(body: string, contentType: unknown): string {
  return prettyText(body, resolvePrettyKind(body, contentType));
}

export interface BodyDescription {
  chars: number;
  size: string;
  oversized: boolean;
  degraded: boolean;
  prettyKind: "json" | "xml" | null;
  canPretty: boolean;
  rawLanguage: string;
}

export function describeResponseBody(
  body: unknown,
  contentType: unknown,
  limitChars: number = HIGHLIGHT_LIMIT_CHARS,
  formatChars: number = responseLimits().formatChars,
  encoding?: unknown,
): BodyDescription {
  const text = String(body ?? "");
  const chars = text.length;
  const degraded = chars > limitChars;
  const prettyKind = resolvePrettyKind(text, contentType);
  return {
    chars,
    size: approxSize(bodyBytes(text, encoding)),
    oversized: chars > formatChars,
    degraded,
    prettyKind,
    canPretty: prettyKind !== null,
    rawLanguage: degraded ? "plaintext" : resolveEditorLanguage(text, contentType),
  };
}

/**
 * What the viewer shows of a body. A large body's pretty text is laid out in a worker: until
 * it is ready `pending` is true and `text` is null.
 */
export function useResponseBody(body: string | null | undefined, contentType: unknown, view: string, limitChars: number, encoding?: unknown) {
  const text = body ?? "";
  const description = useMemo(
    () => describeResponseBody(text, contentType, limitChars, responseLimits().formatChars, encoding),
    [text, contentType, limitChars, encoding],
  );
  const pretty = view === "pretty" && description.canPretty;
  const formatted = usePrettyText(pretty ? text : null, description.prettyKind);
  const language = description.degraded ? "plaintext" : resolveEditorLanguage(text, contentType);
  const pending = pretty && formatted === null;
  return { text: pretty ? formatted : text, pending, language, description, degraded: description.degraded, pretty };
}

/**
 * The editor's own contributions the read-only editor keeps: find, folding, the bracket, word and
 * selection highlights, links, unicode highlights, sticky scroll, hovers, the context menu, the
 * read-only notice and selection commands. Those for typing (completions, inline suggestions,
 * snippets, formatting, code actions, rename, colour pickers ...) it never uses, and the editor
 * would build them all, mostly in the idle tasks straight after it.
 */
export const VIEWER_CONTRIBUTIONS: ReadonlySet<string> = new Set([
  "editor.contrib.findController",
  "editor.contrib.folding",
  "editor.contrib.wordHighlighter",
  "editor.contrib.cursorUndoRedoController",
  "editor.contrib.bracketMatchingController",
  "editor.contrib.selectionHighlighter",
  "editor.linkDetector",
  "editor.contrib.unicodeHighlighter",
  "store.contrib.stickyScrollController",
  "editor.contrib.contextmenu",
  "editor.contrib.contentHover",
  "editor.contrib.marginHover",
  "editor.contrib.longLinesHelper",
  "editor.contrib.readOnlyMessageController",
  "editor.contrib.messageController",
  "editor.contrib.multiCursorController",
  "editor.contrib.smartSelectController",
  "editor.contrib.selectionAnchorController",
  "editor.controller.quickInput",
  "editor.contrib.inspectTokens",
]);

export function viewerEditorOptions(
  degraded: boolean,
  turbo: boolean,
  fonts: { fontFamily: string; fontSize: number } = editorFontOptions(),
  shownChars = 0,
): Record<string, unknown> {
  const light = degraded || turbo;
  const small = shownChars < LARGE_TEXT_CHARS;
  return {
    readOnly: true,
    // Links, the minimap's section headers (looked for even with the minimap off) and unicode
    // highlights are found in the editor worker, which first copies the whole text across: for
    // megabytes that copy holds the page for about 100 ms. Set both ways, as the editor is reused.
    minimap: { enabled: false, showRegionSectionHeaders: small, showMarkSectionHeaders: small },
    links: small,
    unicodeHighlight: small
      ? { ambiguousCharacters: true, invisibleCharacters: true, nonBasicASCII: "inUntrustedWorkspace" }
      : { ambiguousCharacters: false, invisibleCharacters: false, nonBasicASCII: false },
    scrollBeyondLastLine: false,
    // Laid out by the host, which leaves out the sizes its box has while hidden.
    automaticLayout: false,
    fontFamily: fonts.fontFamily,
    fontSize: fonts.fontSize,
    wordWrap: getAppSetting("respWrap") ? "on" : "off",
    renderWhitespace: "none",
    glyphMargin: false,
    lineNumbers: getAppSetting("respLineNumbers") === false ? "off" : "on",
    contextmenu: true,
    folding: !light,
    matchBrackets: light ? "never" : "always",
    occurrencesHighlight: light ? "off" : "singleFile",
    renderValidationDecorations: "off",
    largeFileOptimizations: true,
    smoothScrolling: !turbo,
    cursorBlinking: turbo ? "solid" : "blink",
    bracketPairColorization: { enabled: false },
    stopRenderingLineAfter: light ? 5000 : 10000,
    maxTokenizationLineLength: 20000,
    // Sticky scroll asks for the outline of the whole text: for megabytes of JSON a tree of
    // a hundred thousand symbols, whose handling holds the page for hundreds of ms.
    stickyScroll: { enabled: small },
  };
}
