// Bringing the open workspace from the database into the store, switching to another one,
// and the workspace operations that decide whether the open tree must be reloaded.
import "./texts";
import { takeStartupWorkspacePin } from "../appSettings";
import { confirmAsync } from "../confirmAsync";
import { desktopInvoke, desktopJsonResponse, stringifyInvokeError, type FetchLike } from "../desktopBackend";
import { t } from "../i18n/t";
import { markLoadFailed, markWorkspaceLoaded, markWorkspaceUnloaded, runBeforeTreeReplace } from "../persistence/loadGate";
import { measure, measureAsync, startSpan } from "../perf";
import { readPref, writePref } from "../prefs";
import { BOOT_CONNECTING, BOOT_ERROR, BOOT_LOADING, setBootPhase } from "../splash/bootStatus";
import { getActiveIds, setActiveIds } from "../workspace/activeIds";
import type { WorkspaceStore } from "../workspace/store";
import { createWorkspace, deleteWorkspace, refreshWorkspaceList, updateWorkspace } from "./api";
import { setWorkspaceList, type WorkspaceRecord } from "./listStore";
import { migrateConn, workspacesListUrl, type Connection } from "./model";
import { loadReportMessage, takeLoadReport } from "./loadReport";
import { connectingMessage, resolveWorkspaceId, takeBootPrefetch } from "./prefetch";
import { fletchGet } from "./transport";

export type ConnStatus = "idle" | "connecting" | "ok" | "error";

export interface ConnState {
  readonly connStatus: ConnStatus;
  readonly connError: string;
  readonly localWorkspaceId: string;
}

export interface LoadOptions {
  localWorkspaceId?: string | null;
}

export interface WorkspaceConnectionDeps {
  store: WorkspaceStore;
  getConnection: () => Connection;
  /** Writes a structural edit still waiting for its debounce; runs before the open workspace changes. */
  flushPendingSave?: () => Promise<unknown>;
  confirm?: (text: string) => Promise<boolean>;
  /** Says what a load had to recover; window.alert by default. */
  alert?: (text: string) => void;
}

export interface WorkspaceConnection {
  getState(): ConnState;
  subscribe(fn: () => void): () => void;
  /** Read by the save path at the moment of writing. */
  workspaceIdRef: { current: string };
  setFlushPendingSave(fn: () => Promise<unknown>): void;
  /** Writes the tree as the store holds it, after a load that moved what it could not place. */
  setPersistStructure(fn: () => void): void;
  loadData(conn?: Connection, options?: LoadOptions): Promise<boolean>;
  switchLocalWorkspace(id: string): Promise<boolean>;
  createLocalWorkspace(name?: string): Promise<WorkspaceRecord>;
  renameLocalWorkspace(id: string, name: string): Promise<void>;
  deleteLocalWorkspaceById(id: string): Promise<void>;
}

function errorText(err: unknown): string {
  if (err instanceof Error && err.message) return err.message;
  if (err && typeof err === "object" && !(err instanceof Error)) {
    const message = (err as { message?: unknown }).message;
    if (typeof message === "string" && message) return message;
  }
  // A native rejection that is a bare string carries no message.
  return t("data.errors.connectionFailed");
}

function settledToResponse(result: { ok: true; value: unknown } | { ok: false; error: unknown }): FetchLike {
  return result.ok
    ? desktopJsonResponse(result.value, { status: 200 })
    : desktopJsonResponse({ error: stringifyInvokeError(result.error) }, { ok: false, status: 502 });
}

async function treeFromAnswer(res: FetchLike): Promise<unknown[]> {
  if (!res.ok) {
    if (res.status === 401) throw new Error(t("data.errors.unauthorized"));
    if (res.status === 403) throw new Error(t("data.errors.accessDenied"));
    if (res.status === 502) throw new Error(t("data.errors.unreachable"));
    throw new Error(t("data.errors.httpStatus", { status: res.status }));
  }
  const body = await res.json();
  if (body && typeof body === "object" && !Array.isArray(body) && "error" in body) {
    throw new Error(String((body as { error: unknown }).error));
  }
  if (Array.isArray(body)) return body;
  const projects = body && typeof body === "object" ? (body as { projects?: unknown }).projects : undefined;
  return Array.isArray(projects) ? projects : [];
}

export function createWorkspaceConnection(deps: WorkspaceConnectionDeps): WorkspaceConnection {
  const { store } = deps;
  const confirm = deps.confirm ?? confirmAsync;
  let flushPendingSave = deps.flushPendingSave ?? (() => Promise.resolve());
  let persistStructure: () => void = () => {};
  const alert =
    deps.alert ??
    ((text: string) => {
      if (typeof window !== "undefined" && typeof window.alert === "function") window.alert(text);
    });
  const workspaceIdRef = { current: String(readPref("localWorkspace") ?? "") };
  let state: ConnState = Object.freeze({ connStatus: "idle", connError: "", localWorkspaceId: workspaceIdRef.current });
  const listeners = new Set<() => void>();

  function setState(patch: Partial<ConnState>): void {
    const next = { ...state, ...patch };
    if (
      next.connStatus === state.connStatus &&
      next.connError === state.connError &&
      next.localWorkspaceId === state.localWorkspaceId
    ) {
      return;
    }
    state = Object.freeze(next);
    for (const fn of [...listeners]) {
      try {
        fn();
      } catch (err) {
        console.error("mirevox: connection subscriber threw", err);
      }
    }
  }

  function setOpenWorkspace(id: string): void {
    workspaceIdRef.current = id;
    writePref("localWorkspace", id);
    setState({ localWorkspaceId: id });
  }

  // Before the open workspace changes, a structural edit still inside its debounce is written
  // to the workspace it was made in; a failure there is already on the save status.
  async function settlePendingSave(): Promise<void> {
    try {
      await flushPendingSave();
    } catch {
      // Reported by the save status.
    }
  }

  async function loadData(conn: Connection = deps.getConnection(), options: LoadOptions = {}): Promise<boolean> {
    setState({ connStatus: "connecting", connError: "" });
    markWorkspaceUnloaded();
    setBootPhase(BOOT_CONNECTING, connectingMessage(conn));
    const prefetch = takeBootPrefetch(conn, options);
    const endSpan = startSpan("load: fetch + index");
    try {
      if (conn.mode === "remote" && !String(conn.remoteUrl ?? "").trim()) {
        throw new Error(t("data.errors.enterRemoteUrl"));
      }
      if (workspacesListUrl(conn)) {
        let list: unknown;
        let pin: string | null;
        if (prefetch) {
          const answer = await prefetch.list;
          if (!answer.result.ok) throw answer.result.error;
          list = answer.result.value;
          // The prefetch spent the one-shot pin; the load resolves with the same one.
          pin = answer.pin;
        } else {
          // The raw rejection, as the prefetch carries it: a bare native string reads "Connection failed".
          list = await desktopInvoke("local_workspaces_list");
          pin = options.localWorkspaceId ? null : takeStartupWorkspacePin();
        }
        const records = Array.isArray(list) ? list : [];
        setWorkspaceList(records);
        const preferred = options.localWorkspaceId || pin;
        setOpenWorkspace(resolveWorkspaceId(records, preferred, readPref("localWorkspace")));
      } else {
        setWorkspaceList([]);
      }
      setBootPhase(BOOT_LOADING);
      const openId = workspaceIdRef.current;
      const prefetched = prefetch ? await prefetch.tree : null;
      const res =
        prefetched && prefetched.workspaceId === openId
          ? settledToResponse(prefetched.result)
          : await measureAsync("load: local_data_get", () => fletchGet(conn, { localWorkspaceId: openId }));
      const tree = await treeFromAnswer(res);
      const recovered = takeLoadReport(tree);
      runBeforeTreeReplace();
      measure("load: store.replaceAll", () => store.replaceAll(tree));
      // Only a replace that returned opens the gate.
      markWorkspaceLoaded();
      if (recovered.length > 0) {
        // Stored where the load put it, the tree loads as shown from now on: said once.
        persistStructure();
        const message = loadReportMessage(recovered);
        if (message) alert(message);
      }
      const projects = store.getProjectIds();
      if (projects.length > 0) {
        const active = getActiveIds().project;
        if (!active || !projects.includes(active)) setActiveIds({ project: projects[0] });
      }
      setState({ connStatus: "ok", connError: "" });
      return true;
    } catch (err) {
      const text = errorText(err);
      setState({ connStatus: "error", connError: text });
      runBeforeTreeReplace();
      markLoadFailed();
      store.replaceAll([]);
      // Last: the restore the empty replace starts ends with "ready", and "error" must stay.
      setBootPhase(BOOT_ERROR, text);
      return false;
    } finally {
      endSpan();
    }
  }

  async function switchLocalWorkspace(id: string): Promise<boolean> {
    const conn = deps.getConnection();
    if (!workspacesListUrl(conn) || id === workspaceIdRef.current) return false;
    if (store.anyDirty()) {
      let accepted = false;
      try {
        accepted = await confirm(t("data.confirmSwitch"));
      } catch {
        accepted = false;
      }
      if (!accepted) return false;
    }
    await settlePendingSave();
    setOpenWorkspace(id);
    await loadData(conn, { localWorkspaceId: id });
    return true;
  }

  function requireList(conn: Connection): void {
    if (!workspacesListUrl(conn)) throw new Error(t("data.errors.workspaceListUnavailable"));
  }

  async function createLocalWorkspace(name = ""): Promise<WorkspaceRecord> {
    const conn = deps.getConnection();
    requireList(conn);
    const record = await createWorkspace(name || t("data.defaultWorkspaceName"));
    await settlePendingSave();
    if (record && typeof record.id === "string" && record.id) {
      setOpenWorkspace(record.id);
      await loadData(conn, { localWorkspaceId: record.id });
    } else {
      await loadData(conn);
    }
    return record;
  }

  async function renameLocalWorkspace(id: string, name: string): Promise<void> {
    requireList(deps.getConnection());
    await updateWorkspace(id, { name });
    await refreshWorkspaceList();
  }

  async function deleteLocalWorkspaceById(id: string): Promise<void> {
    const conn = deps.getConnection();
    requireList(conn);
    const wasOpen = id === workspaceIdRef.current;
    if (wasOpen) await settlePendingSave();
    await deleteWorkspace(id);
    if (wasOpen) await loadData(conn);
    else await refreshWorkspaceList();
  }

  return {
    getState: () => state,
    subscribe: (fn) => {
      listeners.add(fn);
      return () => {
        listeners.delete(fn);
      };
    },
    workspaceIdRef,
    setFlushPendingSave: (fn) => {
      flushPendingSave = fn;
    },
    setPersistStructure: (fn) => {
      persistStructure = fn;
    },
    loadData,
    switchLocalWorkspace,
    createLocalWorkspace,
    renameLocalWorkspace,
    deleteLocalWorkspaceById,
  };
}

/** The stored connection brought up to date. */
export function storedConnection(): Connection {
  return migrateConn(readPref("connection"));
}
