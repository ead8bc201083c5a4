// The one transfer controller of the interface: the Data menu, the settings Data panel and
// the tree rows share its busy flag and its outcome alert.
import { createContext, useCallback, useContext, useMemo, useRef, useState, type ReactNode } from "react";
import { isDesktopRuntime, stringifyInvokeError } from "../desktopBackend";
import { ApiContext, type TransferServicesContext } from "../connection/services";
import { getActiveIds } from "../workspace/activeIds";
import { setSettingsTransferHook } from "../settings/seams";
import { alertWarnings, showAlert, type ShowAlert } from "./alerts";
import { importExtensions, listExportFormats } from "./catalog";
import { useRowTransferWiring } from "./rowMenu";
import { createWorkspaceTransfer, type AppliedImport, type ImportOptions, type WorkspaceTransfer } from "./useWorkspaceImport";

export { alertWarnings, showAlert, warningLines, type ShowAlert } from "./alerts";

export interface TransferController {
  busy: boolean;
  fileInputRef: React.RefObject<HTMLInputElement | null>;
  importFile: () => Promise<void>;
  onFilePicked: (event: { target: { files?: FileList | null; value?: string } }) => Promise<void>;
  openFilePicker: (options?: ImportOptions) => void;
  exportAll: (formatId?: string) => Promise<void>;
}

/** The outcome alert: only when something arrived and the import left warnings. */
export function reportImport(applied: AppliedImport | null | undefined, alert: ShowAlert = showAlert): void {
  if (!applied || applied.insertedIds.length === 0 || applied.warnings.length === 0) return;
  const n = applied.nodeCount;
  alertWarnings(alert, `Imported ${n} item${n === 1 ? "" : "s"} from ${applied.formatLabel}.`, applied);
}

/** The services the provider exposes: the transfer operations over its store and saving. */
export function workspaceTransferServices({ store, sync }: TransferServicesContext): WorkspaceTransfer {
  return createWorkspaceTransfer({
    store,
    async saveStructureNow() {
      try {
        // An empty scope: the import is written, every unsaved request edit stays unsaved.
        await sync.flushNow([]);
      } catch (err) {
        // The retry ladder and the footer's status take over the write.
        sync.persistStructure();
        throw err;
      }
    },
  });
}

const TransferContext = createContext<TransferController | null>(null);

export function useTransfer(): TransferController {
  const value = useContext(TransferContext);
  if (!value) throw new Error("useTransfer must be used inside <TransferProvider>");
  return value;
}

/** The controller where one is provided, else null (a title bar rendered on its own). */
export function useOptionalTransfer(): TransferController | null {
  return useContext(TransferContext);
}

function messageOf(err: unknown): string {
  return stringifyInvokeError(err);
}

export function TransferProvider({ children, alert = showAlert }: { children?: ReactNode; alert?: ShowAlert }) {
  const api = useContext(ApiContext);
  const apiRef = useRef(api);
  apiRef.current = api;
  const [busy, setBusy] = useState(false);
  const busyRef = useRef(false);
  const fileInputRef = useRef<HTMLInputElement | null>(null);
  const pickOptions = useRef<ImportOptions>({});

  const run = useCallback(
    async (task: () => Promise<AppliedImport | null>) => {
      if (busyRef.current) return;
      busyRef.current = true;
      setBusy(true);
      try {
        reportImport(await task(), alert);
      } catch (err) {
        alert(messageOf(err));
      } finally {
        busyRef.current = false;
        setBusy(false);
      }
    },
    [alert],
  );

  const openFilePicker = useCallback((options: ImportOptions = {}) => {
    pickOptions.current = options;
    fileInputRef.current?.click();
  }, []);

  const importFile = useCallback(async () => {
    const options: ImportOptions = { targetId: getActiveIds().focusId, into: false };
    if (!isDesktopRuntime()) {
      openFilePicker(options);
      return;
    }
    await run(async () => (apiRef.current ? apiRef.current.importFromDialog(options) : null));
  }, [run, openFilePicker]);

  const onFilePicked = useCallback(
    async (event: { target: { files?: FileList | null; value?: string } }) => {
      const file = event.target.files?.[0] ?? null;
      const options = pickOptions.current;
      if (event.target.value !== undefined) event.target.value = "";
      if (!file) return;
      await run(async () => (apiRef.current ? apiRef.current.importFromFile(file, options) : null));
    },
    [run],
  );

  const exportAll = useCallback(
    async (formatId?: string) => {
      try {
        const out = await apiRef.current?.exportWorkspace({ formatId: formatId ?? "mirevox" });
        if (out?.saved && out.warnings.length > 0) alertWarnings(alert, null, out);
      } catch (err) {
        alert(messageOf(err));
      }
    },
    [alert],
  );

  useRowTransferWiring(apiRef, openFilePicker, alert, reportImport);

  const value = useMemo<TransferController>(
    () => ({ busy, fileInputRef, importFile, onFilePicked, openFilePicker, exportAll }),
    [busy, importFile, onFilePicked, openFilePicker, exportAll],
  );

  return (
    <TransferContext.Provider value={value}>
      {children}
      <input
        ref={fileInputRef}
        type="file"
        hidden
        accept={importExtensions().join(",")}
        onChange={(event) => void onFilePicked(event)}
        data-testid="transfer-file-input"
      />
    </TransferContext.Provider>
  );
}

// The settings page's Data panel drives the same controller as the Data menu.
setSettingsTransferHook(() => {
  const transfer = useOptionalTransfer();
  if (!transfer) return null;
  const { busy, importFile, exportAll } = transfer;
  return { busy, importFile, exportAll, formats: listExportFormats("workspace") };
});
