// The format registry: descriptors, their public views, and content detection.
import type { WorkspaceNode } from "../workspace/model";
import type { PublicFormat } from "./catalog";
import { invalidJsonError, invalidYamlError, unrecognizedError } from "./errors";
import type { Documents } from "./documents";
import { PARSER } from "./documents";
import { isScope, type Budget, type Scope } from "./limits";
import type { Warn } from "./warnings";

export interface FormatInput {
  doc: unknown;
  json: unknown;
  text: string;
}

export interface ReadInput extends FormatInput {
  budget: Budget;
  warn: Warn;
}

export interface ReadResult {
  scope: Scope | string;
  nodes: (WorkspaceNode | null | undefined)[];
}

export interface WriteInput {
  node: unknown;
  scope: Scope;
  project: WorkspaceNode | Record<string, unknown> | null;
  warn: Warn;
}

export interface WriteResult {
  name?: string;
  data?: unknown;
  text?: string;
  mime?: string;
}

export interface FormatDescriptor {
  id: string;
  label: string;
  descriptionKey?: string;
  extensions?: string[];
  parser?: string;
  exportScopes?: Scope[];
  clipboard?: boolean;
  /** The reader mints every id itself, so its nodes need no second re-identification. */
  freshIds?: boolean;
  detect?: (input: FormatInput) => number;
  read?: (input: ReadInput) => ReadResult;
  write?: (input: WriteInput) => WriteResult;
}

export type RegisteredFormat = Required<Omit<FormatDescriptor, "detect" | "read" | "write">> &
  Pick<FormatDescriptor, "detect" | "read" | "write">;

export type { PublicFormat };

const formats: RegisteredFormat[] = [];
const KNOWN_PARSERS: readonly string[] = [PARSER.JSON, PARSER.TEXT, PARSER.DATA];

export function registerFormat(descriptor: FormatDescriptor): RegisteredFormat {
  const d = descriptor;
  if (typeof d?.id !== "string") throw new Error("Format needs a string id");
  if (!d.label) throw new Error(`Format "${d.id}" needs a label`);
  if (d.read && typeof d.detect !== "function") throw new Error(`Readable format "${d.id}" needs a detect(input) function`);
  if (!d.read && !d.write) throw new Error(`Format "${d.id}" does nothing`);
  if (d.write && !Array.isArray(d.exportScopes)) throw new Error(`Format "${d.id}" has write() but no exportScopes array`);
  if ((d.exportScopes ?? []).some((s) => !isScope(s))) throw new Error(`Format "${d.id}" declares an unknown export scope`);
  if (d.parser !== undefined && !KNOWN_PARSERS.includes(d.parser)) {
    throw new Error(`Format "${d.id}" declares an unknown parser "${d.parser}"`);
  }
  if (formats.some((f) => f.id === d.id)) throw new Error(`Format "${d.id}" is already registered`);
  const stored: RegisteredFormat = {
    id: d.id,
    label: d.label,
    descriptionKey: d.descriptionKey ?? "",
    extensions: d.extensions ?? [".json"],
    parser: d.parser ?? PARSER.JSON,
    exportScopes: d.exportScopes ?? [],
    clipboard: d.clipboard ?? false,
    freshIds: d.freshIds ?? false,
    detect: d.detect,
    read: d.read,
    write: d.write,
  };
  formats.push(stored);
  return stored;
}

export function getFormat(id: unknown): RegisteredFormat {
  const found = formats.find((f) => f.id === id);
  if (!found) throw unrecognizedError();
  return found;
}

function publicView(f: RegisteredFormat): PublicFormat {
  return { id: f.id, label: f.label, descriptionKey: f.descriptionKey, extensions: [...f.extensions], clipboard: f.clipboard };
}

export function listImportFormats(): PublicFormat[] {
  return formats.filter((f) => f.read).map(publicView);
}

export function listExportFormats(scope?: Scope): PublicFormat[] {
  return formats.filter((f) => f.write && (!scope || f.exportScopes.includes(scope))).map(publicView);
}

export function canExport(formatId: string, scope: Scope): boolean {
  const f = formats.find((x) => x.id === formatId);
  return !!f && !!f.write && f.exportScopes.includes(scope);
}

export function importExtensions(): string[] {
  const out: string[] = [];
  for (const f of formats) if (f.read) for (const ext of f.extensions) if (!out.includes(ext)) out.push(ext);
  return out;
}

export function formatInput(docs: Documents, format: RegisteredFormat): FormatInput {
  return {
    get doc() {
      return docs.get(format.parser);
    },
    get json() {
      return docs.json();
    },
    text: docs.text,
  } as FormatInput;
}

// A YAML failure is worth reporting only for text that was meant as a YAML document.
function looksLikeYamlDocument(text: string): boolean {
  for (const line of text.split(/\r?\n/, 50)) {
    const s = line.trim();
    if (s === "" || s.startsWith("#") || s === "---") continue;
    return /^(?:"[^"]*"|'[^']*'|[A-Za-z_$][\w$.-]*)\s*:(?:\s|$)/.test(s) || /^-\s/.test(s);
  }
  return false;
}

export function detectFormat(docs: Documents): RegisteredFormat {
  let best: RegisteredFormat | null = null;
  let bestScore = 0;
  for (const format of formats) {
    if (!format.read || !format.detect) continue;
    let score = 0;
    try {
      const raw = format.detect(formatInput(docs, format));
      score = typeof raw === "number" && Number.isFinite(raw) ? raw : 0;
    } catch {
      score = 0;
    }
    if (score > bestScore) {
      best = format;
      bestScore = score;
    }
    // No later format can outbid a certain one; the cURL check alone scans the whole text.
    if (bestScore >= 1) break;
  }
  if (best) return best;
  const jsonError = docs.jsonError();
  if (jsonError !== null) throw invalidJsonError(jsonError);
  const yamlError = docs.yamlError();
  if (yamlError !== null && looksLikeYamlDocument(docs.text)) throw invalidYamlError(yamlError);
  throw unrecognizedError();
}
