// The formats as the menus and the file dialog show them. Their readers and writers (and the
// YAML parser) are a chunk of their own that the first import or export loads.
import type { Scope } from "./limits";

const ALL_SCOPES: Scope[] = ["workspace", "project", "folder", "request"];

export interface FormatInfo {
  id: string;
  label: string;
  descriptionKey: string;
  extensions: string[];
  /** Scopes it can write; none for an import-only format. */
  exportScopes: Scope[];
  clipboard: boolean;
  imports: boolean;
}

export interface PublicFormat {
  id: string;
  label: string;
  descriptionKey: string;
  extensions: string[];
  clipboard: boolean;
}

// In menu order.
const FORMATS: readonly FormatInfo[] = [
  { id: "mirevox", label: "Mirevox", descriptionKey: "transfer.formats.mirevox", extensions: [".json"], exportScopes: ALL_SCOPES, clipboard: false, imports: true },
  { id: "postman", label: "Postman", descriptionKey: "transfer.formats.postman", extensions: [".json"], exportScopes: ALL_SCOPES, clipboard: false, imports: true },
  { id: "openapi", label: "OpenAPI", descriptionKey: "transfer.formats.openapi", extensions: [".yaml", ".yml", ".json"], exportScopes: [], clipboard: false, imports: true },
  { id: "curl", label: "cURL", descriptionKey: "transfer.formats.curl", extensions: [".sh", ".curl", ".txt"], exportScopes: ALL_SCOPES, clipboard: true, imports: true },
];

/** What a built-in descriptor takes from the list: everything but what the list alone knows. */
export function formatInfo(id: string): Omit<FormatInfo, "imports"> {
  const found = FORMATS.find((f) => f.id === id);
  if (!found) throw new Error(`No format "${id}" in the list`);
  const { imports: _imports, ...info } = found;
  return { ...info, extensions: [...info.extensions], exportScopes: [...info.exportScopes] };
}

function publicView(f: FormatInfo): PublicFormat {
  return { id: f.id, label: f.label, descriptionKey: f.descriptionKey, extensions: [...f.extensions], clipboard: f.clipboard };
}

export function listImportFormats(): PublicFormat[] {
  return FORMATS.filter((f) => f.imports).map(publicView);
}

export function listExportFormats(scope?: Scope): PublicFormat[] {
  return FORMATS.filter((f) => f.exportScopes.length > 0 && (!scope || f.exportScopes.includes(scope))).map(publicView);
}

export function canExport(formatId: string, scope: Scope): boolean {
  return FORMATS.some((f) => f.id === formatId && f.exportScopes.includes(scope));
}

export function importExtensions(): string[] {
  const out: string[] = [];
  for (const f of FORMATS) if (f.imports) for (const ext of f.extensions) if (!out.includes(ext)) out.push(ext);
  return out;
}
