// The component that owns the workspace for the rest of the interface: the one store, the
// connection and its status, loading, saving, the workspace list and its commands.
import {
  useEffect,
  useMemo,
  useRef,
  useState,
  useSyncExternalStore,
  type ReactNode,
} from "react";
import "./connection/texts";
import { useHosts } from "./connection/hosts";
import { DEFAULT_CONNECTION, workspacesListUrl, type Connection } from "./connection/model";
import {
  ApiContext,
  type ApiValue,
  type ConnectionTestResult,
  type TransferServices,
  type TransferServicesContext,
} from "./connection/services";
import { connectionWriters, fletchTest } from "./connection/transport";
import { createWorkspaceConnection, storedConnection, type LoadOptions } from "./connection/workspaces";
import type { FetchLike } from "./desktopBackend";
import { t } from "./i18n/t";
import { useSync } from "./persistence/sync";
import { writePref } from "./prefs";
import type { SaveScope } from "./workspace/store";
import { useWorkspaceList } from "./connection/listStore";
import { createWorkspaceActions } from "./workspace/actions";
import { getActiveIds, setActiveIds } from "./workspace/activeIds";
import { createWorkspaceStore } from "./workspace/store";
import { WorkspaceStoreContext } from "./workspace/useWorkspace";

const notWired = () => Promise.reject(new Error("Import and export are not wired in yet"));
let transferFactory: ((ctx: TransferServicesContext) => TransferServices) | null = null;

/** Seam for the import and export services: called once, before the provider mounts. */
export function setTransferServices(factory: typeof transferFactory): void {
  transferFactory = factory;
}

async function testAnswer(conn: Connection, res: FetchLike): Promise<ConnectionTestResult> {
  if (conn.mode === "remote") {
    if (res.status === 502) return { ok: false, error: "Cannot reach remote host" };
    if (res.status === 401 || res.status === 403) return { ok: false, error: "Unauthorized" };
  }
  if (res.status === 401 || res.status === 403) return { ok: false, error: t("data.errors.accessDenied") };
  if (!res.ok) return { ok: false, error: t("data.errors.http", { status: res.status }) };
  const body = await res.json();
  if (body && typeof body === "object" && !Array.isArray(body)) {
    const b = body as Record<string, unknown>;
    if ("error" in b) return { ok: false, error: String(b.error) };
    if (b.status === "ok") return { ok: true, message: typeof b.message === "string" && b.message ? b.message : t("data.errors.serverOk") };
    if ("projects" in b) return { ok: true, message: t("data.status.localReachable") };
  }
  if (Array.isArray(body)) return { ok: true, message: t("data.status.localReachable") };
  return { ok: true, message: t("data.status.connected") };
}

export function ApiProvider({ children }: { children?: ReactNode }) {
  const [store] = useState(createWorkspaceStore);
  const [connection, setConnection] = useState<Connection>(storedConnection);
  const connectionRef = useRef(connection);
  connectionRef.current = connection;
  // The workspace wiring comes before the saving wiring: saving reads the open id it owns.
  const [workspaces] = useState(() => createWorkspaceConnection({ store, getConnection: () => connectionRef.current }));
  const connState = useSyncExternalStore(workspaces.subscribe, workspaces.getState, workspaces.getState);
  const sync = useSync(store, connectionWriters(connection), workspaces.workspaceIdRef);
  const localWorkspaces = useWorkspaceList();
  const { hosts, saveHosts } = useHosts();
  const [showDbManager, setShowDbManager] = useState(false);

  const [stable] = useState(() => {
    workspaces.setFlushPendingSave(() => sync.flushPending());
    workspaces.setPersistStructure(() => sync.persistStructure());
    const actions = createWorkspaceActions({
      store,
      sync,
      canDuplicate: () => connectionRef.current.mode === "local",
    });
    const saveWorkspace = (scope?: SaveScope) => sync.saveWorkspace(scope ?? null);
    const transfer: TransferServices = transferFactory
      ? transferFactory({ store, actions, saveWorkspace, sync })
      : {
          exportNode: notWired,
          exportWorkspace: notWired,
          importFromText: notWired,
          importFromFile: notWired,
          importFromDialog: notWired,
          applyImport: notWired,
        };
    return {
      ...actions,
      ...transfer,
      store,
      setActiveIds,
      saveWorkspace,
      saveRequest: sync.saveRequest,
      saveRequests: sync.saveRequests,
      isRequestDirty: sync.isRequestDirty,
      hasAnyDirtyRequest: sync.hasAnyDirtyRequest,
      getNode: (id: string | null | undefined) => store.getNode(id),
      getActiveProject: () => store.getNode(getActiveIds().project),
      getActiveRequest: () => {
        const node = store.getNode(getActiveIds().request);
        return node && node.type === "request" ? node : null;
      },
      getProjects: () => store.serialize(),
      loadData: (conn?: Connection, options?: LoadOptions) => workspaces.loadData(conn ?? connectionRef.current, options),
      applyConnection: (conn: Partial<Connection>) => {
        const next = { ...DEFAULT_CONNECTION, ...conn } as Connection;
        writePref("connection", next);
        connectionRef.current = next;
        setConnection(next);
        return workspaces.loadData(next);
      },
      testConnection: async (conn: Connection): Promise<ConnectionTestResult> => {
        try {
          const options = workspacesListUrl(conn) ? { localWorkspaceId: workspaces.workspaceIdRef.current } : {};
          return await testAnswer(conn, await fletchTest(conn, options));
        } catch (err) {
          return { ok: false, error: err instanceof Error ? err.message : String(err) };
        }
      },
      switchLocalWorkspace: workspaces.switchLocalWorkspace,
      createLocalWorkspace: workspaces.createLocalWorkspace,
      renameLocalWorkspace: workspaces.renameLocalWorkspace,
      deleteLocalWorkspaceById: workspaces.deleteLocalWorkspaceById,
      setShowDbManager,
    };
  });

  // One load after the first render, with the stored connection (a re-run of the effect in
  // development must not load twice).
  const loadStarted = useRef(false);
  useEffect(() => {
    if (loadStarted.current) return;
    loadStarted.current = true;
    void workspaces.loadData(connectionRef.current);
  }, [workspaces]);

  const value = useMemo<ApiValue>(
    () => ({
      ...stable,
      connection,
      connStatus: connState.connStatus,
      connError: connState.connError,
      localWorkspaces,
      localWorkspaceId: connState.localWorkspaceId,
      showDbManager,
      hosts,
      saveHosts,
    }),
    [stable, connection, connState, localWorkspaces, showDbManager, hosts, saveHosts],
  );

  return (
    <WorkspaceStoreContext.Provider value={store}>
      <ApiContext.Provider value={value}>{children}</ApiContext.Provider>
    </WorkspaceStoreContext.Provider>
  );
}
