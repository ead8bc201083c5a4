// Everything the Workspaces page can do to workspaces. The open workspace is written only
// through the store and the workspace core (switch, delete); any other one goes straight to
// disk through the workspace commands. One operation runs at a time.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { t } from "../i18n/t";
import { useApi } from "../connection/services";
import { withFreshIds } from "../workspace/store";
import type { WorkspaceNode } from "../workspace/model";
import {
  createWorkspace,
  createWorkspaceWithContent,
  getWorkspaceGlobals,
  getWorkspaceProjects,
  getWorkspaceSummaries,
  isLocalWorkspaceBackend,
  refreshWorkspaceList,
  updateWorkspace,
  type WorkspaceSummary,
} from "../connection/api";
import { uniqueName } from "./content";
import { registryTransfer, type WorkspaceTransfer } from "./transfer";
import type { WorkspaceRecord } from "../connection/listStore";

export type OperationLabel = "create" | "update" | "duplicate" | "export" | "import" | "open" | "delete";

export interface OperationGate {
  run<T>(label: OperationLabel, fn: () => Promise<T>): Promise<T | undefined>;
  busy(): string;
}

/** A second operation started while one runs does nothing and answers undefined. */
export function createOperationGate(onChange: (busy: string) => void = () => {}): OperationGate {
  let busy = "";
  return {
    async run(label, fn) {
      if (busy) return undefined;
      busy = label;
      onChange(busy);
      try {
        return await fn();
      } finally {
        busy = "";
        onChange(busy);
      }
    },
    busy: () => busy,
  };
}

let transfer: WorkspaceTransfer = registryTransfer;

export function setWorkspaceTransfer(next: WorkspaceTransfer): void {
  transfer = next;
}

export interface ManagerDeps {
  workspaces: () => readonly WorkspaceRecord[];
  activeId: () => string;
  switchTo: (id: string) => Promise<boolean>;
  deleteWorkspace: (id: string) => Promise<void>;
  importIntoOpen: (text: string) => Promise<{ warnings: string[]; nodeCount: number }>;
  /** Re-reads the list and the summaries. */
  refresh: () => Promise<unknown>;
  gate: OperationGate;
}

export function cloneProjects(projects: readonly unknown[]): WorkspaceNode[] {
  return projects.filter((p) => p && typeof p === "object").map((p) => withFreshIds(p as WorkspaceNode));
}

export function createWorkspaceOps(deps: ManagerDeps) {
  const { gate } = deps;
  const taken = () => deps.workspaces().map((w) => w.name ?? "");
  // The write already happened: a list that fails to re-read must not turn it into a
  // failure, or a retry makes a second copy.
  async function refreshAfterWrite(): Promise<void> {
    try {
      await deps.refresh();
    } catch (err) {
      console.warn("mirevox: could not refresh the workspace list", err);
    }
  }

  return {
    create: (fields: { name?: string; description?: string }) =>
      gate.run("create", async () => {
        const name = uniqueName(fields.name?.trim() || t("workspaces.names.new"), taken());
        const row = await createWorkspace(name, fields.description?.trim() ?? "");
        await refreshAfterWrite();
        return row;
      }),
    update: (id: string, fields: { name?: string; description?: string }) =>
      gate.run("update", async () => {
        const row = await updateWorkspace(id, fields);
        try {
          await refreshWorkspaceList();
        } catch (err) {
          console.warn("mirevox: could not refresh the workspace list", err);
        }
        return row;
      }),
    duplicate: (id: string) =>
      gate.run("duplicate", async () => {
        const source = deps.workspaces().find((w) => w.id === id);
        const [projects, globals] = await Promise.all([getWorkspaceProjects(id), getWorkspaceGlobals(id)]);
        const name = uniqueName(t("workspaces.names.copyOf", { name: source?.name || id }), taken());
        const row = await createWorkspaceWithContent(name, source?.description ?? "", cloneProjects(projects), globals);
        await refreshAfterWrite();
        return row;
      }),
    exportTo: (id: string, formatId: string) =>
      gate.run("export", () => {
        const ws = deps.workspaces().find((w) => w.id === id) ?? { id };
        return transfer.exportTo(ws, formatId);
      }),
    importAsNew: () =>
      gate.run("import", async () => {
        const result = await transfer.importAsNew(taken());
        if (result) await refreshAfterWrite();
        return result;
      }),
    importInto: (id: string) =>
      gate.run("import", async () => {
        const result = await transfer.importInto(id, { id: deps.activeId(), importFromText: deps.importIntoOpen });
        if (result) await refreshAfterWrite();
        return result;
      }),
    openWorkspace: (id: string) =>
      gate.run("open", async () => (id === deps.activeId() ? true : deps.switchTo(id))),
    remove: (id: string) =>
      gate.run("delete", async () => {
        await deps.deleteWorkspace(id);
        await refreshAfterWrite();
        return true;
      }),
  };
}

export type WorkspaceOps = ReturnType<typeof createWorkspaceOps>;

export function transferFormats() {
  return transfer.formats();
}

export function useWorkspaceManager({ open }: { open: boolean }) {
  const api = useApi();
  const [summaries, setSummaries] = useState<Record<string, WorkspaceSummary>>({});
  const [revision, setRevision] = useState(0);
  const [busy, setBusy] = useState("");
  const apiRef = useRef(api);
  apiRef.current = api;
  const manageable = api.connection.mode === "local" && isLocalWorkspaceBackend();

  const refresh = useCallback(async () => {
    if (!manageable) return;
    await refreshWorkspaceList();
    setSummaries(await getWorkspaceSummaries());
    setRevision((r) => r + 1);
  }, [manageable]);
  const refreshRef = useRef(refresh);
  refreshRef.current = refresh;

  const ops = useMemo(
    () =>
      createWorkspaceOps({
        workspaces: () => apiRef.current.localWorkspaces,
        activeId: () => apiRef.current.localWorkspaceId,
        switchTo: (id) => apiRef.current.switchLocalWorkspace(id),
        deleteWorkspace: (id) => apiRef.current.deleteLocalWorkspaceById(id),
        importIntoOpen: (text) => apiRef.current.importFromText(text) as Promise<{ warnings: string[]; nodeCount: number }>,
        refresh: () => refreshRef.current(),
        gate: createOperationGate(setBusy),
      }),
    [],
  );

  useEffect(() => {
    if (open) refreshRef.current().catch(() => undefined);
  }, [open]);

  return {
    manageable,
    workspaces: api.localWorkspaces,
    activeId: api.localWorkspaceId,
    summaries,
    revision,
    busy,
    hasUnsavedEdits: () => api.hasAnyDirtyRequest(),
    refresh,
    ...ops,
  };
}

export type WorkspaceManager = ReturnType<typeof useWorkspaceManager>;
