// What the settings page uses of features wired in by their own modules: the transfer
// controller (export and import) and the workspaces page. Each registers here once, at
// module load; until then the rows that need them are disabled.
export interface ExportFormatEntry {
  id: string;
  label: string;
  descriptionKey?: string;
}

export interface SettingsTransfer {
  busy: boolean;
  importFile: () => unknown;
  exportAll: (formatId: string) => unknown;
  formats: readonly ExportFormatEntry[];
}

const noTransfer = (): SettingsTransfer | null => null;
let transferHook: () => SettingsTransfer | null = noTransfer;

/** The hook is called during render, so it may read the controller's context. */
export function setSettingsTransferHook(hook: () => SettingsTransfer | null): void {
  transferHook = hook;
}

export function useSettingsTransfer(): SettingsTransfer | null {
  return transferHook();
}

let workspacesOpener: ((workspaceId: string) => void) | null = null;

export function setWorkspacesPageOpener(fn: ((workspaceId: string) => void) | null): void {
  workspacesOpener = fn;
}

export function workspacesPageOpener(): ((workspaceId: string) => void) | null {
  return workspacesOpener;
}
