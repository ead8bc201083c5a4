// Component bindings of the workspace store and the active ids: each hook subscribes to
// the smallest slice it shows, so a tree row re-renders only when its own data changes.
import { createContext, useCallback, useContext, useRef, useSyncExternalStore } from "react";
import { getActiveIds, subscribeActiveIds, type ActiveIds } from "./activeIds";
import type { NodeRecord, WorkspaceStore } from "./store";

export const WorkspaceStoreContext = createContext<WorkspaceStore | null>(null);

export function useWorkspaceStore(): WorkspaceStore {
  const store = useContext(WorkspaceStoreContext);
  if (!store) throw new Error("useWorkspaceStore must be used inside <ApiProvider>");
  return store;
}

export function useProjectIds(): readonly string[] {
  const store = useWorkspaceStore();
  return useSyncExternalStore(store.subscribeRoot, store.getProjectIds, store.getProjectIds);
}

export function useNode(id: string | null | undefined): NodeRecord | undefined {
  const store = useWorkspaceStore();
  const subscribe = useCallback((fn: () => void) => (id ? store.subscribeNode(id, fn) : () => {}), [store, id]);
  const get = useCallback(() => store.getNode(id), [store, id]);
  return useSyncExternalStore(subscribe, get, get);
}

export function useChildIds(id: string | null | undefined): readonly string[] {
  const store = useWorkspaceStore();
  const subscribe = useCallback((fn: () => void) => (id ? store.subscribeChildren(id, fn) : () => {}), [store, id]);
  const get = useCallback(() => store.getChildIds(id), [store, id]);
  return useSyncExternalStore(subscribe, get, get);
}

const NO_SUBSCRIPTION = () => () => {};

/**
 * A value read from the whole workspace that re-renders only when it changes (by `Object.is`):
 * a string, number or boolean, so that an unrelated change or a save settling renders
 * nothing. Without a store (a component shown on its own) it is read once per render.
 */
export function useWorkspaceSelect<T extends string | number | boolean | null>(select: () => T): T {
  const store = useContext(WorkspaceStoreContext);
  return useSyncExternalStore(store ? store.subscribeAny : NO_SUBSCRIPTION, select, select);
}

/**
 * Whether a request has edits not yet saved, as `isDirty` says; re-read only when the store
 * touches that request (an edit, a revert, a save settling, a draft filed), so the flag's
 * change renders its own mark and nothing around it.
 */
export function useRequestDirty(id: string | null | undefined, isDirty: (id: string) => boolean): boolean {
  const store = useContext(WorkspaceStoreContext);
  const subscribe = useCallback((fn: () => void) => (store && id ? store.subscribeNode(id, fn) : () => {}), [store, id]);
  const get = () => !!id && isDirty(id);
  return useSyncExternalStore(subscribe, get, get);
}

export function useActiveIds(): ActiveIds {
  return useSyncExternalStore(subscribeActiveIds, getActiveIds, getActiveIds);
}

/**
 * Reads a node as it stands when called. Work that lands after an await (a file read, a token
 * fetch) patches what the node holds then, not the render that started it. Without a store (a
 * component shown on its own) the last rendered copy stands in.
 */
export function useLatestNode(node: NodeRecord): () => NodeRecord | undefined {
  const store = useContext(WorkspaceStoreContext);
  const rendered = useRef(node);
  rendered.current = node;
  const id = node.id;
  return useCallback(() => (store ? store.getNode(id) : rendered.current), [store, id]);
}
