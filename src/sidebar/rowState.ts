// Everything a tree row shows about its node, read through one hook. The row still listens
// on each store's channel for its own id, so an edit elsewhere does not wake it; but a row
// whose place starts showing another node (a filter key, a folder opening above) swaps one
// subscription instead of one per store.
import { useCallback, useRef, useSyncExternalStore } from "react";
import { getCursorId, getFoldedQuery, isMatch, isSearchExpanded, subscribeSearchExpandedRow, subscribeSearchRow } from "../search/searchStore";
import { getIndicator, isDragSource, subscribeRow as subscribeDragRow } from "../tree/dragSession";
import type { Zone } from "../tree/dropPlan";
import { isExpanded, subscribeExpanded } from "../tree/expansion";
import { isSelected, subscribeSelectionRow } from "../tree/selection";
import { getActiveIds, isActiveRow, subscribeActiveIds, subscribeActiveRow } from "../workspace/activeIds";
import type { NodeRecord, WorkspaceStore } from "../workspace/store";
import { useWorkspaceStore } from "../workspace/useWorkspace";
import { isRenamePending, subscribePendingRename } from "./pendingRename";

export interface RowState {
  /** Changes only with the node's type, name or method: an edit of its URL or body leaves the row alone. */
  readonly node: NodeRecord | undefined;
  readonly selected: boolean;
  readonly userOpen: boolean;
  readonly searchOpen: boolean;
  readonly active: boolean;
  readonly highlight: string;
  readonly searchCursor: boolean;
  readonly indicator: Zone | "blocked" | null;
  readonly dragged: boolean;
  readonly pending: boolean;
  /** The tree's keyboard cursor. */
  readonly cursor: boolean;
}

function subscribeRowState(store: WorkspaceStore, id: string, fn: () => void): () => void {
  const offs = [
    store.subscribeNode(id, fn),
    subscribeSelectionRow(id, fn),
    subscribeExpanded(id, fn),
    subscribeSearchExpandedRow(id, fn),
    subscribeActiveRow(id, fn),
    subscribeSearchRow(id, fn),
    subscribeDragRow(id, fn),
    subscribePendingRename(id, fn),
    subscribeActiveIds(fn),
  ];
  return () => {
    for (const off of offs) off();
  };
}

const sameShown = (a: NodeRecord | undefined, b: NodeRecord | undefined) =>
  a === b || (!!a && !!b && a.id === b.id && a.type === b.type && a.name === b.name && a.method === b.method);

/** The row's state, the same object until something it shows changes. */
export function readRowState(store: Pick<WorkspaceStore, "getNode">, id: string, last: RowState | null): RowState {
  const node = store.getNode(id);
  const next: RowState = {
    node: last && sameShown(last.node, node) ? last.node : node,
    selected: isSelected(id),
    userOpen: isExpanded(id),
    searchOpen: isSearchExpanded(id),
    active: isActiveRow(id),
    highlight: isMatch(id) ? getFoldedQuery() : "",
    searchCursor: getCursorId() === id,
    indicator: getIndicator(id),
    dragged: isDragSource(id),
    pending: isRenamePending(id),
    cursor: getActiveIds().focusId === id,
  };
  if (!last) return next;
  for (const key in next) if (next[key as keyof RowState] !== last[key as keyof RowState]) return next;
  return last;
}

export function useRowState(id: string): RowState {
  const store = useWorkspaceStore();
  const last = useRef<RowState | null>(null);
  const subscribe = useCallback((fn: () => void) => subscribeRowState(store, id, fn), [store, id]);
  const get = useCallback(() => (last.current = readRowState(store, id, last.current)), [store, id]);
  return useSyncExternalStore(subscribe, get, get);
}
