// Component bindings of the workspace store and the active ids: each hook subscribes to
// the smallest slice it shows, so a tree row re-renders only when its own data changes.
import { createContext, useCallback, useContext, useRef, useSyncExternalStore } from "react";
import { getActiveIds, isActiveRow, subscribeActiveIds, subscribeActiveRow, type ActiveIds } from "./activeIds";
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

export function useWorkspaceVersion(): number {
  const store = useWorkspaceStore();
  return useSyncExternalStore(store.subscribeAny, store.getVersion, store.getVersion);
}

export function useActiveIds(): ActiveIds {
  return useSyncExternalStore(subscribeActiveIds, getActiveIds, getActiveIds);
}

export function useIsActiveRow(id: string | null | undefined): boolean {
  const subscribe = useCallback((fn: () => void) => (id ? subscribeActiveRow(id, fn) : () => {}), [id]);
  const get = useCallback(() => isActiveRow(id), [id]);
  return useSyncExternalStore(subscribe, get, get);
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
