// Seam for the import and export entries of a row's toolbar. The transfer issue registers a
// provider that builds the menu from its format registry and a reporter for imports; until
// a format is registered the row shows no import/export button.
import type { DropdownOption } from "../dropdownLogic";

export interface RowTransferContext {
  nodeId: string;
  nodeType: "project" | "folder" | "request";
  /** Opens the row in the user's expansion set (after an import into it). */
  openRow(): void;
  /** The panel's services for the plain-browser picker and the import report. */
  openFilePicker(targetId: string): void;
  reportImport(result: unknown): void;
}

export type RowTransferProvider = (ctx: RowTransferContext) => DropdownOption[];

let provider: RowTransferProvider | null = null;
let importReporter: ((result: unknown) => void) | null = null;
let filePicker: ((targetId: string) => void) | null = null;

export function setRowTransferMenu(next: RowTransferProvider | null): void {
  provider = next;
}

export function getRowTransferMenu(): RowTransferProvider | null {
  return provider;
}

export function setImportReporter(next: ((result: unknown) => void) | null): void {
  importReporter = next;
}

export function setFilePicker(next: ((targetId: string) => void) | null): void {
  filePicker = next;
}

export function reportImport(result: unknown): void {
  importReporter?.(result);
}

export function openFilePicker(targetId: string): void {
  filePicker?.(targetId);
}
