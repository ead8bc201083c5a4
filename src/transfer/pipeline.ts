// One pipeline for every format: text → documents → detected format → canonical nodes
// with fresh ids; a node → the chosen writer → text → a file or the clipboard.
import { desktopInvoke, isDesktopRuntime, stringifyInvokeError } from "../desktopBackend";
import { withFreshIds, type WorkspaceNode } from "../workspace/model";
import { createDocuments } from "./documents";
import {
  emptyError,
  ioError,
  isTransferError,
  malformedError,
  tooLargeTextError,
  unsupportedScopeError,
} from "./errors";
import { LIMITS, createBudget, isScope, scopeOfNode, type Scope } from "./limits";
import {
  detectFormat,
  formatInput,
  getFormat,
  importExtensions,
  registerFormat,
  type ReadInput,
  type RegisteredFormat,
} from "./registry";
import { curlFormat } from "./formats/curl";
import { mirevoxFormat } from "./formats/mirevox";
import { openapiFormat } from "./formats/openapi";
import { postmanFormat } from "./formats/postman";

export * from "./registry";
export { LIMITS, SCOPE, createBudget, normalizeScope, scopeLabel, scopeOfNode } from "./limits";
export { TransferError, TransferErrorCode } from "./errors";

let registered = false;
/** The built-in formats, once, in menu order. */
export function registerBuiltinFormats(): void {
  if (registered) return;
  registered = true;
  registerFormat(mirevoxFormat);
  registerFormat(postmanFormat);
  registerFormat(openapiFormat);
  registerFormat(curlFormat);
}
registerBuiltinFormats();

export interface ImportResult {
  formatId: string;
  formatLabel: string;
  scope: Scope;
  nodes: WorkspaceNode[];
  warnings: string[];
  nodeCount: number;
}

export interface ExportResult {
  filename: string;
  text: string;
  mime: string;
  warnings: string[];
}

export interface ExportOptions {
  formatId?: string;
  scope?: Scope | string;
  name?: string;
  project?: WorkspaceNode | Record<string, unknown> | null;
}

const MB = 1024 * 1024;

function checkSize(text: string): void {
  if (text.length > LIMITS.MAX_TEXT_BYTES) throw tooLargeTextError(Math.round(LIMITS.MAX_TEXT_BYTES / MB));
}

function warnings(): { list: string[]; warn: (text: string) => void } {
  const list: string[] = [];
  return {
    list,
    warn(text: string) {
      if (typeof text === "string" && text !== "" && !list.includes(text)) list.push(text);
    },
  };
}

export function parseImport(text: string, options: { formatId?: string } = {}): ImportResult {
  if (typeof text !== "string") throw emptyError();
  checkSize(text);
  const docs = createDocuments(text);
  const format: RegisteredFormat = options.formatId ? getFormat(options.formatId) : detectFormat(docs);
  if (!format.read) throw unsupportedScopeError(format.label, "workspace");
  const budget = createBudget();
  const { list, warn } = warnings();
  const base = formatInput(docs, format);
  const input = Object.defineProperties({ budget, warn, text: base.text } as unknown as ReadInput, {
    doc: { get: () => base.doc },
    json: { get: () => base.json },
  });
  let result;
  try {
    result = format.read(input);
  } catch (err) {
    if (isTransferError(err)) throw err;
    const message = err instanceof Error && err.message ? err.message : `Could not read this ${format.label} file.`;
    throw malformedError(message);
  }
  const nodes = (Array.isArray(result?.nodes) ? result.nodes : []).filter(
    (n): n is WorkspaceNode => !!n && typeof n === "object",
  );
  if (nodes.length === 0) throw emptyError();
  const scope: Scope = isScope(result.scope) ? result.scope : (scopeOfNode(nodes[0]) ?? "project");
  return {
    formatId: format.id,
    formatLabel: format.label,
    scope,
    nodes: format.freshIds ? nodes : nodes.map((n) => withFreshIds(n)),
    warnings: list,
    nodeCount: budget.count(),
  };
}

/** A file name made only of safe characters, between a prefix and a suffix. */
export function safeFilename(name?: unknown, options: { prefix?: string; suffix?: string } = {}): string {
  const prefix = options.prefix ?? "mirevox";
  const suffix = options.suffix ?? ".json";
  const cleaned = String(name ?? "")
    .trim()
    .replace(/[^A-Za-z0-9_.-]+/g, "-")
    .replace(/-+/g, "-")
    .replace(/^-/, "")
    .replace(/-$/, "")
    .slice(0, 60);
  return `${prefix}${cleaned ? `-${cleaned}` : ""}${suffix}`;
}

export function serializeExport(node: unknown, options: ExportOptions = {}): ExportResult {
  const format = getFormat(options.formatId ?? "mirevox");
  const requested = isScope(options.scope) ? options.scope : undefined;
  if (!format.write) throw unsupportedScopeError(format.label, requested ?? scopeOfNode(node) ?? "project");
  const scope: Scope = requested ?? (Array.isArray(node) ? "workspace" : scopeOfNode(node)) ?? "project";
  if (!format.exportScopes.includes(scope)) throw unsupportedScopeError(format.label, scope);
  const { list, warn } = warnings();
  let out;
  try {
    out = format.write({ node, scope, project: options.project ?? null, warn });
  } catch (err) {
    if (isTransferError(err)) throw err;
    throw malformedError(err instanceof Error && err.message ? err.message : `Could not export as ${format.label}.`);
  }
  const name = options.name || out?.name || scope;
  const filename = safeFilename(name, { prefix: `${format.id}-${scope}`, suffix: format.extensions[0] ?? ".json" });
  const text = typeof out?.text === "string" ? out.text : JSON.stringify(out?.data ?? null, null, 2);
  return { filename, text, mime: out?.mime || "application/json;charset=utf-8", warnings: list };
}

// ------------------------------------------------------------------ files and clipboard

export type OpenFileAnswer = { status: "ok"; text: string } | { status: "cancelled" };

export async function openImportFile(): Promise<OpenFileAnswer> {
  const extensions = importExtensions().map((e) => e.replace(/^\./, ""));
  const text = await desktopInvoke<string | null>("open_json_import", { extensions }).catch((err: unknown) => {
    throw ioError(stringifyInvokeError(err));
  });
  if (text === null || text === undefined) return { status: "cancelled" };
  checkSize(String(text));
  return { status: "ok", text: String(text) };
}

export async function saveTextFile(filename: string, text: string): Promise<boolean> {
  if (!isDesktopRuntime()) return downloadFallback(filename, text);
  const path = await desktopInvoke<string | null>("save_json_export", {
    args: { defaultFilename: filename, contents: text },
  }).catch((err: unknown) => {
    throw ioError(stringifyInvokeError(err));
  });
  return path !== null && path !== undefined;
}

// Outside the shell (development in a browser) an export becomes a download.
function downloadFallback(filename: string, text: string): boolean {
  if (typeof document === "undefined" || typeof URL.createObjectURL !== "function") return false;
  const url = URL.createObjectURL(new Blob([text], { type: "application/octet-stream" }));
  const a = document.createElement("a");
  a.href = url;
  a.download = filename;
  a.click();
  setTimeout(() => URL.revokeObjectURL(url), 0);
  return true;
}

export async function copyToClipboard(text: string): Promise<boolean> {
  try {
    if (typeof navigator === "undefined" || !navigator.clipboard?.writeText) return false;
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    return false;
  }
}

export async function openImport(options: { formatId?: string } = {}): Promise<ImportResult | { status: "cancelled" }> {
  const file = await openImportFile();
  if (file.status === "cancelled") return file;
  return parseImport(file.text, options);
}

export async function saveExport(
  node: unknown,
  options: ExportOptions = {},
): Promise<{ saved: boolean; filename: string; warnings: string[] }> {
  const out = serializeExport(node, options);
  const saved = await saveTextFile(out.filename, out.text);
  return { saved, filename: out.filename, warnings: out.warnings };
}

export async function copyExport(
  node: unknown,
  options: ExportOptions = {},
): Promise<{ copied: boolean; text: string; warnings: string[] }> {
  const out = serializeExport(node, options);
  return { copied: await copyToClipboard(out.text), text: out.text, warnings: out.warnings };
}

