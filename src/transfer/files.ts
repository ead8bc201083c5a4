// The page's side of import and export: the file dialogs, the clipboard, and the readers and
// writers, which load as a chunk of their own on the first import or export.
import { desktopInvoke, isDesktopRuntime, stringifyInvokeError } from "../desktopBackend";
import { copyText } from "../settings/logic";
import { importExtensions } from "./catalog";
import { ioError } from "./errors";
import { checkTextSize } from "./limits";
import type { ExportOptions, ImportResult } from "./pipeline";
import type { WarningItem } from "./warnings";

export interface SavedExport {
  saved: boolean;
  filename: string;
  warnings: string[];
  warningItems: WarningItem[];
}

type Pipeline = typeof import("./pipeline");
let loading: Promise<Pipeline> | null = null;

/** The readers and writers; a failed load is tried again on the next use. */
export function loadPipeline(): Promise<Pipeline> {
  loading ??= import("./pipeline").catch((err: unknown) => {
    loading = null;
    throw err;
  });
  return loading;
}

export type OpenFileAnswer = { status: "ok"; text: string } | { status: "cancelled" };

export async function openImportFile(): Promise<OpenFileAnswer> {
  const extensions = importExtensions().map((e) => e.replace(/^\./, ""));
  const text = await desktopInvoke<string | null>("open_json_import", { extensions }).catch((err: unknown) => {
    throw ioError(stringifyInvokeError(err));
  });
  if (text === null || text === undefined) return { status: "cancelled" };
  checkTextSize(String(text));
  return { status: "ok", text: String(text) };
}

/** Asks for a file and parses it with the readers, loading them first. */
export async function openImport(options: { formatId?: string } = {}): Promise<ImportResult | { status: "cancelled" }> {
  const file = await openImportFile();
  if (file.status === "cancelled") return file;
  return (await loadPipeline()).parseImport(file.text, options);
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

export async function saveExport(
  node: unknown,
  options: ExportOptions = {},
): Promise<SavedExport> {
  const out = (await loadPipeline()).serializeExport(node, options);
  const saved = await saveTextFile(out.filename, out.text);
  return { saved, filename: out.filename, warnings: out.warnings, warningItems: out.warningItems };
}

/** True, or false when the clipboard refused; never throws. */
export const copyToClipboard = copyText;

export async function copyExport(
  node: unknown,
  options: ExportOptions = {},
): Promise<{ copied: boolean; text: string; warnings: string[]; warningItems: WarningItem[] }> {
  const out = (await loadPipeline()).serializeExport(node, options);
  return { copied: await copyToClipboard(out.text), text: out.text, warnings: out.warnings, warningItems: out.warningItems };
}
