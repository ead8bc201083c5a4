// The one door from the workspace store to the transport. Structural edits are written
// after a pause; a request's own edits are written only when the user saves that request,
// and every write carries only the edits it was asked to carry (its save scope).
import { useEffect, useRef, useState } from "react";
import { isDesktopRuntime, type FetchLike } from "../desktopBackend";
import { measure, measureAsync, startSpan } from "../perf";
import { registerCloseWarning, registerShutdownFlush } from "../shutdown";
import type { WorkspaceNode } from "../workspace/model";
import type { SaveScope, WorkspaceStore } from "../workspace/store";
import { WORKSPACE_NOT_LOADED, isWorkspaceLoaded } from "./loadGate";
import { createSaveScheduler, type SaveScheduler } from "./saveScheduler";
import { SYNC_FAILED, getSyncState, markSynced, registerSyncRunner, runSync } from "./syncStore";

export interface WorkspaceIdRef {
  current: string | null | undefined;
}

/** Writes a tree to the workspace named; the connection's transport, handed in from above. */
export type TreeWriter = (workspaceId: string | null | undefined, projects: WorkspaceNode[]) => Promise<FetchLike>;

export interface WorkspaceSyncDeps {
  store: WorkspaceStore;
  writeTree: TreeWriter;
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

  async function flush(scope: SaveScope = null): Promise<true> {
    const end = startSpan("save: flush total");
    try {
      if (!isWorkspaceLoaded()) throw new Error(WORKSPACE_NOT_LOADED);
      const payload = measure("save: store.serialize", () => store.serializeForSave(scope));
      // Read at the moment of writing: a write that outlives a switch never lands in another workspace.
      const workspaceId = workspaceIdRef.current;
      const res = await measureAsync("save: round trip", () => deps.writeTree(workspaceId, payload));
      if (!res.ok) {
        let body: unknown = null;
        try {
          body = await res.json();
        } catch {
          body = null;
        }
        const error = body && typeof body === "object" ? (body as { error?: unknown }).error : undefined;
        throw new Error(typeof error === "string" && error ? error : `Could not save (${res.status})`);
      }
      // Baselines come from what was written, not from the records now: keystrokes made while
      // the write was in flight stay unsaved.
      store.captureBaselines(scope === null || scope === undefined ? null : scope, payload);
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
      alert(failureMessage(err));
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
export function useSync(store: WorkspaceStore, writeTree: TreeWriter, workspaceIdRef: WorkspaceIdRef): WorkspaceSync {
  // The writer of the latest render: it carries the connection that render saw.
  const writerRef = useRef(writeTree);
  writerRef.current = writeTree;
  const [sync] = useState(() => createWorkspaceSync({ store, workspaceIdRef, writeTree: (id, projects) => writerRef.current(id, projects) }));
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
