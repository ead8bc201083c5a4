// The one door from the workspace store to the transport. Structural edits are written
// after a pause; a request's own edits are written only when the user saves that request,
// and every write carries only the edits it was asked to carry (its save scope).
import { useEffect, useRef, useState } from "react";
import { CHANGES_DO_NOT_APPLY, isDesktopRuntime, type FetchLike } from "../desktopBackend";
import { measure, measureAsync, startSpan } from "../perf";
import { registerCloseWarning, registerShutdownFlush } from "../shutdown";
import type { WorkspaceNode } from "../workspace/model";
import { saveFailureText } from "../workspace/saveFailure";
import type { SaveScope, WorkspaceStore } from "../workspace/store";
import { WORKSPACE_NOT_LOADED, isWorkspaceLoaded } from "./loadGate";
import { createSaveScheduler, type SaveScheduler } from "./saveScheduler";
import { SYNC_FAILED, getSyncState, markSynced, registerSyncRunner, runSync } from "./syncStore";

export interface WorkspaceIdRef {
  current: string | null | undefined;
}

/** Writes a tree to the workspace named; the connection's transport, handed in from above. */
export type TreeWriter = (workspaceId: string | null | undefined, projects: WorkspaceNode[]) => Promise<FetchLike>;
/** Applies a change set to the workspace named; refused with CHANGES_DO_NOT_APPLY when it does not fit. */
export type ChangeWriter = (workspaceId: string | null | undefined, changes: unknown) => Promise<FetchLike>;
/** The two ways a save reaches the database. */
export interface Writers {
  writeTree: TreeWriter;
  writeChanges: ChangeWriter;
}

export interface WorkspaceSyncDeps extends Writers {
  store: WorkspaceStore;
  workspaceIdRef: WorkspaceIdRef;
  /** Shows a failure to the user; window.alert by default. */
  alert?: (text: string) => void;
  /** Debounce of structural writes; the saveDebounceMs setting by default. */
  delay?: number;
}

export interface WorkspaceSync {
  flush(scope?: SaveScope): Promise<true>;
  persistStructure(): void;
  flushNow(scope?: SaveScope): Promise<true>;
  saveWorkspace(scope?: SaveScope): Promise<boolean>;
  saveRequest(id?: string | null): Promise<boolean>;
  saveRequests(ids: readonly string[]): Promise<boolean>;
  isRequestDirty(id: string): boolean;
  hasAnyDirtyRequest(): boolean;
  /** Writes a structural edit still inside its debounce window, or awaits the one under way. */
  flushPending(): Promise<unknown>;
  /** The footer's retry: runs the structural write with force, so it carries what is owed. */
  retry(): Promise<unknown>;
  /** Registers with the close guard and the footer's retry; returns the remover. */
  register(): () => void;
  dispose(): void;
}

type Debt = { kind: "none" } | { kind: "all" } | { kind: "ids"; ids: Set<string> };

function failureMessage(err: unknown): string {
  if (err instanceof Error && err.message) return err.message;
  if (typeof err === "string" && err) return err;
  return "Save failed";
}

function defaultAlert(text: string): void {
  if (typeof window !== "undefined" && typeof window.alert === "function") window.alert(text);
}

export function createWorkspaceSync(deps: WorkspaceSyncDeps): WorkspaceSync {
  const { store, workspaceIdRef } = deps;
  const alert = deps.alert ?? defaultAlert;
  let debt: Debt = { kind: "none" };

  function remember(scope: SaveScope): void {
    if (scope === null || scope === undefined) {
      debt = { kind: "all" };
      return;
    }
    if (scope.length === 0 || debt.kind === "all") return;
    const ids = debt.kind === "ids" ? debt.ids : new Set<string>();
    for (const id of scope) ids.add(id);
    debt = { kind: "ids", ids };
  }

  function discharge(scope: SaveScope): void {
    if (scope === null || scope === undefined) {
      debt = { kind: "none" };
      return;
    }
    if (debt.kind !== "ids") return;
    for (const id of scope) debt.ids.delete(id);
    if (debt.ids.size === 0) debt = { kind: "none" };
  }

  function owedScope(): SaveScope {
    if (debt.kind === "all") return null;
    if (debt.kind === "ids") return [...debt.ids];
    return [];
  }

  async function failureText(res: FetchLike): Promise<string> {
    let body: unknown = null;
    try {
      body = await res.json();
    } catch {
      body = null;
    }
    const error = body && typeof body === "object" ? (body as { error?: unknown }).error : undefined;
    return typeof error === "string" && error ? error : `Could not save (${res.status})`;
  }

  async function flush(scope: SaveScope = null): Promise<true> {
    const end = startSpan("save: flush total");
    try {
      if (!isWorkspaceLoaded()) throw new Error(WORKSPACE_NOT_LOADED);
      // What changed since the database last took the tree; the whole tree only when the
      // native side refuses the change set (its idea of the stored tree is not the database's).
      const pending = measure("save: store.changes", () => store.collectChanges(scope));
      let written: readonly WorkspaceNode[] = pending.written;
      let res: FetchLike | null = null;
      if (pending.changes) {
        const changes = pending.changes;
        // Read at the moment of writing: a write that outlives a switch never lands in another workspace.
        const workspaceId = workspaceIdRef.current;
        res = await measureAsync("save: round trip", () =>
          deps.writeChanges(workspaceId, changes),
        );
        if (!res.ok && (await failureText(res)) === CHANGES_DO_NOT_APPLY) res = null;
      }
      if (!res) {
        const payload = measure("save: store.serialize", () => store.serializeForSave(scope));
        written = payload;
        const workspaceId = workspaceIdRef.current;
        res = await measureAsync("save: round trip", () =>
          deps.writeTree(workspaceId, payload),
        );
      }
      if (!res.ok) throw new Error(await failureText(res));
      // Baselines come from what was written, not from the records now: keystrokes made while
      // the write was in flight stay unsaved.
      store.captureBaselines(scope === null || scope === undefined ? null : scope, written);
      store.settleChanges(pending);
      return true;
    } finally {
      end();
    }
  }

  const scheduler: SaveScheduler = createSaveScheduler(
    () =>
      runSync(async () => {
        const scope = owedScope();
        await flush(scope);
        discharge(scope);
      }),
    deps.delay,
  );

  async function flushNow(scope: SaveScope = null): Promise<true> {
    scheduler.cancel();
    return flush(scope);
  }

  async function saveWorkspace(scope: SaveScope = null): Promise<boolean> {
    try {
      await flushNow(scope);
      discharge(scope);
      markSynced();
      return true;
    } catch (err) {
      remember(scope);
      // The same scope again: a retried save of one request neither widens into a save of
      // everything nor narrows into a structure-only write. Its success pays the debt.
      void runSync(async () => {
        await flush(scope);
        discharge(scope);
      });
      alert(saveFailureText(scope, store, failureMessage(err)));
      return false;
    }
  }

  let onBeforeUnload: ((e: BeforeUnloadEvent) => void) | null = null;

  function register(): () => void {
    const removers = [
      registerShutdownFlush(() => scheduler.flushNow()),
      registerCloseWarning(() => getSyncState().status === SYNC_FAILED || store.anyDirty()),
      registerSyncRunner(() => scheduler.flushNow({ force: true })),
    ];
    if (!isDesktopRuntime() && typeof window !== "undefined") {
      onBeforeUnload = (e: BeforeUnloadEvent) => {
        const pending = scheduler.isPending();
        void scheduler.flushNow();
        if (pending || getSyncState().status === SYNC_FAILED || store.anyDirty()) {
          e.preventDefault();
          e.returnValue = "";
        }
      };
      window.addEventListener("beforeunload", onBeforeUnload);
      const handler = onBeforeUnload;
      removers.push(() => window.removeEventListener("beforeunload", handler));
    }
    return () => {
      for (const remove of removers) remove();
    };
  }

  return {
    flush,
    persistStructure: () => scheduler.schedule(),
    flushNow,
    saveWorkspace,
    saveRequest: (id) => saveWorkspace(id ? [id] : []),
    saveRequests: (ids) => saveWorkspace([...ids]),
    isRequestDirty: (id) => store.isDirty(id),
    hasAnyDirtyRequest: () => store.anyDirty(),
    flushPending: () => scheduler.flushNow(),
    retry: () => scheduler.flushNow({ force: true }),
    register,
    dispose: () => scheduler.dispose(),
  };
}

/**
 * The saving wiring of the services provider: one sync object for the provider's life,
 * registered with the close guard and the footer's retry while mounted.
 */
export function useSync(store: WorkspaceStore, writers: Writers, workspaceIdRef: WorkspaceIdRef): WorkspaceSync {
  // The writers of the latest render: they carry the connection that render saw.
  const writersRef = useRef(writers);
  writersRef.current = writers;
  const [sync] = useState(() =>
    createWorkspaceSync({
      store,
      workspaceIdRef,
      writeTree: (id, projects) => writersRef.current.writeTree(id, projects),
      writeChanges: (id, changes) => writersRef.current.writeChanges(id, changes),
    }),
  );
  useEffect(() => {
    const unregister = sync.register();
    return () => {
      unregister();
      // Leaving the page's frame writes what is pending rather than dropping it.
      void sync.flushPending();
    };
  }, [sync]);
  return sync;
}
