// The import and export menu of a tree row: copy and export per format that can write the
// row's type, and, on containers, an import into that container.
import { useEffect, type RefObject } from "react";
import { isDesktopRuntime, stringifyInvokeError } from "../desktopBackend";
import type { DropdownOption } from "../dropdownLogic";
import { useT, type TranslateFn } from "../i18n/react";
import { Icon } from "../Icon";
import { setFilePicker, setImportReporter, setRowTransferMenu, type RowTransferContext, type RowTransferProvider } from "../sidebar/rowTransfer";
import type { ApiValue, TransferServices } from "../connection/services";
import type { WorkspaceStore } from "../workspace/store";
import type { Scope } from "./limits";
import { alertWarnings, type ShowAlert } from "./alerts";
import { listExportFormats, type PublicFormat } from "./catalog";
import { copyExport } from "./files";
import { resolveExportContext, type AppliedImport, type ImportOptions } from "./useWorkspaceImport";

export interface RowMenuDeps {
  t: TranslateFn;
  /** The latest workspace services, or null outside a workspace. */
  api(): (Pick<TransferServices, "exportNode" | "importFromDialog"> & { store: WorkspaceStore }) | null;
  alert: ShowAlert;
}

type RowType = RowTransferContext["nodeType"];

export function createRowTransferMenu(deps: RowMenuDeps): RowTransferProvider {
  const { t, alert } = deps;
  const fail = (err: unknown) => alert(stringifyInvokeError(err));
  const formatsByType = new Map<RowType, PublicFormat[]>();
  const formatsFor = (type: RowType) => {
    let list = formatsByType.get(type);
    if (!list) formatsByType.set(type, (list = listExportFormats(type as Scope)));
    return list;
  };

  async function copyAs(nodeId: string, formatId: string): Promise<void> {
    try {
      const api = deps.api();
      if (!api) return;
      const ctx = resolveExportContext(api.store, nodeId);
      const out = await copyExport(ctx.node, { formatId, scope: ctx.scope, name: ctx.name, project: ctx.project });
      if (!out.copied) alert(t("sidebar.rowActions.clipboardUnavailable"));
      else if (out.warnings.length > 0) alertWarnings(alert, null, out);
    } catch (err) {
      fail(err);
    }
  }

  async function exportAs(nodeId: string, formatId: string): Promise<void> {
    try {
      const out = await deps.api()?.exportNode(nodeId, { formatId });
      if (out?.saved && out.warnings.length > 0) alertWarnings(alert, null, out);
    } catch (err) {
      fail(err);
    }
  }

  async function importInto(ctx: RowTransferContext): Promise<void> {
    // Outside the desktop shell there is no native dialog: the page's own picker stands in.
    if (!isDesktopRuntime()) {
      ctx.openFilePicker(ctx.nodeId);
      return;
    }
    try {
      const applied = await deps.api()?.importFromDialog({ targetId: ctx.nodeId, into: true });
      if (!applied) return;
      ctx.openRow();
      ctx.reportImport(applied);
    } catch (err) {
      fail(err);
    }
  }

  return (ctx) => {
    const formats = formatsFor(ctx.nodeType);
    const description = (f: PublicFormat) => (f.descriptionKey ? t(f.descriptionKey) : undefined);
    const options: DropdownOption[] = [
      ...formats
        .filter((f) => f.clipboard)
        .map<DropdownOption>((f) => ({
          value: `copy:${f.id}`,
          label: t("sidebar.rowActions.copyAs", { format: f.label }),
          description: description(f),
          icon: <Icon.Duplicate size={14} />,
          onSelect: () => void copyAs(ctx.nodeId, f.id),
        })),
      ...formats.map<DropdownOption>((f) => ({
        value: `export:${f.id}`,
        label: t("sidebar.rowActions.exportAs", { format: f.label }),
        description: description(f),
        icon: <Icon.Export size={14} />,
        onSelect: () => void exportAs(ctx.nodeId, f.id),
      })),
    ];
    if (ctx.nodeType !== "request") {
      options.push(
        { divider: true },
        {
          value: "import",
          label: t(`sidebar.rowActions.importInto.${ctx.nodeType}`),
          description: t("sidebar.rowActions.importHint"),
          icon: <Icon.Import size={14} />,
          onSelect: () => void importInto(ctx),
        },
      );
    }
    return options;
  };
}

/**
 * Hands the tree rows their transfer menu, the import report and the page's file picker
 * aimed at a container; the row button stays hidden until this runs.
 */
export function useRowTransferWiring(
  apiRef: RefObject<ApiValue | null>,
  openFilePicker: (options: ImportOptions) => void,
  alert: ShowAlert,
  report: (applied: AppliedImport | null | undefined, alert: ShowAlert) => void,
): void {
  const t = useT();
  useEffect(() => {
    setRowTransferMenu(createRowTransferMenu({ t, api: () => apiRef.current, alert }));
    return () => setRowTransferMenu(null);
  }, [t, apiRef, alert]);
  useEffect(() => {
    setImportReporter((result) => report(result as AppliedImport, alert));
    setFilePicker((targetId) => openFilePicker({ targetId, into: true }));
    return () => {
      setImportReporter(null);
      setFilePicker(null);
    };
  }, [openFilePicker, alert, report]);
}
