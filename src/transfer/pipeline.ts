// One pipeline for every format: text → documents → detected format → canonical nodes
// with fresh ids; a node → the chosen writer → text → a file or the clipboard.
import { withFreshIds, type WorkspaceNode } from "../workspace/model";
import { createDocuments } from "./documents";
import {
  emptyError,
  isTransferError,
  malformedError,
  unsupportedScopeError,
} from "./errors";
import { checkTextSize, createBudget, isScope, scopeOfNode, type Scope } from "./limits";
import {
  detectFormat,
  formatInput,
  getFormat,
  registerFormat,
  type ReadInput,
  type RegisteredFormat,
} from "./registry";
import { collectWarnings, type WarningItem } from "./warnings";
import { curlFormat } from "./formats/curl";
import { mirevoxFormat } from "./formats/mirevox";
import { openapiFormat } from "./formats/openapi";
import { postmanFormat } from "./formats/postman";

export * from "./registry";
export { LIMITS, SCOPE, createBudget, normalizeScope, scopeLabel, scopeOfNode } from "./limits";
export { TransferError, TransferErrorCode } from "./errors";
export type { Warn, WarningAbout, WarningItem } from "./warnings";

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
  warningItems: WarningItem[];
  nodeCount: number;
}

export interface ExportResult {
  filename: string;
  text: string;
  mime: string;
  warnings: string[];
  warningItems: WarningItem[];
}

export interface ExportOptions {
  formatId?: string;
  scope?: Scope | string;
  name?: string;
  project?: WorkspaceNode | Record<string, unknown> | null;
}

export function parseImport(text: string, options: { formatId?: string } = {}): ImportResult {
  if (typeof text !== "string") throw emptyError();
  checkTextSize(text);
  const docs = createDocuments(text);
  const format: RegisteredFormat = options.formatId ? getFormat(options.formatId) : detectFormat(docs);
  if (!format.read) throw unsupportedScopeError(format.label, "workspace");
  const budget = createBudget();
  const { list, items, warn } = collectWarnings();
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
    warningItems: items,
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
  const { list, items, warn } = collectWarnings();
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
  return { filename, text, mime: out?.mime || "application/json;charset=utf-8", warnings: list, warningItems: items };
}
