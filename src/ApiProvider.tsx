// The component that owns the workspace for the rest of the interface: the one store, the
// connection and its status, loading, saving, the workspace list and its commands.
import {
  createContext,
  useContext,
  useEffect,
  useMemo,
  useRef,
  useState,
  useSyncExternalStore,
  type ReactNode,
} from "react";
import "./connection/texts";
import { useHosts, type HostEntry } from "./connection/hosts";
import { DEFAULT_CONNECTION, workspacesListUrl, type Connection } from "./connection/model";
import { fletchPost, fletchTest } from "./connection/transport";
import {
  createWorkspaceConnection,
  storedConnection,
  type ConnStatus,
  type LoadOptions,
} from "./connection/workspaces";
import type { FetchLike } from "./desktopBackend";
import { t } from "./i18n/t";
import { useSync, type WorkspaceSync } from "./persistence/sync";
import type { WorkspaceTransfer } from "./transfer/useWorkspaceImport";
import { writePref } from "./prefs";
import type { SaveScope } from "./workspace/store";
import { useWorkspaceList, type WorkspaceRecord } from "./workspaces/listStore";
import { createWorkspaceActions, type WorkspaceActions } from "./workspace/actions";
import { getActiveIds, setActiveIds, type ActiveIdsPatch } from "./workspace/activeIds";
import { createWorkspaceStore, type NodeRecord, type WorkspaceStore } from "./workspace/store";
import { WorkspaceStoreContext } from "./workspace/useWorkspace";
import type { WorkspaceNode } from "./workspace/model";

export interface ConnectionTestResult {
  ok: boolean;
  message?: string;
  error?: string;
}

/**
 * Import and export services of the value. The transfer controller wires them in
 * (`setTransferServices`); until then each refuses.
 */
export type TransferServices = Pick<
  WorkspaceTransfer,
  "exportNode" | "exportWorkspace" | "importFromText" | "importFromFile" | "importFromDialog" | "applyImport"
>;

export interface TransferServicesContext {
  store: WorkspaceStore;
  actions: WorkspaceActions;
  saveWorkspace: (scope?: SaveScope) => Promise<boolean>;
  sync: Pick<WorkspaceSync, "flushNow" | "persistStructure">;
}

const notWired = () => Promise.reject(new Error("Import and export are not wired in yet"));
let transferFactory: ((ctx: TransferServicesContext) => TransferServices) | null = null;

/** Seam for the import and export services: called once, before the provider mounts. */
export function setTransferServices(factory: typeof transferFactory): void {
  transferFactory = factory;
}

export interface ApiValue extends WorkspaceActions, TransferServices {
  store: WorkspaceStore;
  setActiveIds: (patch: ActiveIdsPatch) => void;
  saveWorkspace: (scope?: SaveScope) => Promise<boolean>;
  saveRequest: (id?: string | null) => Promise<boolean>;
  saveRequests: (ids: readonly string[]) => Promise<boolean>;
  isRequestDirty: (id: string) => boolean;
  hasAnyDirtyRequest: () => boolean;
  getNode: (id: string | null | undefined) => NodeRecord | undefined;
  getActiveProject: () => NodeRecord | undefined;
  getActiveRequest: () => NodeRecord | null;
  getProjects: () => WorkspaceNode[];
  connection: Connection;
  connStatus: ConnStatus;
  connError: string;
  applyConnection: (conn: Partial<Connection>) => Promise<boolean>;
  testConnection: (conn: Connection) => Promise<ConnectionTestResult>;
  loadData: (conn?: Connection, options?: LoadOptions) => Promise<boolean>;
  localWorkspaces: readonly WorkspaceRecord[];
  localWorkspaceId: string;
  switchLocalWorkspace: (id: string) => Promise<boolean>;
  createLocalWorkspace: (name?: string) => Promise<WorkspaceRecord>;
  renameLocalWorkspace: (id: string, name: string) => Promise<void>;
  deleteLocalWorkspaceById: (id: string) => Promise<void>;
  showDbManager: boolean;
  setShowDbManager: (open: boolean) => void;
  hosts: HostEntry[];
  saveHosts: (hosts: HostEntry[]) => void;
}

export const ApiContext = createContext<ApiValue | null>(null);

export function useApi(): ApiValue {
  const value = useContext(ApiContext);
  if (!value) throw new Error("useApi must be used inside <ApiProvider>");
  return value;
}

/** The edit actions alone; their identities hold for the life of the provider. */
export function useWorkspaceActions(): WorkspaceActions {
  return useApi();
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
  const sync = useSync(
    store,
    (workspaceId, projects) => fletchPost(connection, { localWorkspaceId: workspaceId }, projects),
    workspaces.workspaceIdRef,
  );
  const localWorkspaces = useWorkspaceList();
  const { hosts, saveHosts } = useHosts();
  const [showDbManager, setShowDbManager] = useState(false);

  const [stable] = useState(() => {
    workspaces.setFlushPendingSave(() => sync.flushPending());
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
