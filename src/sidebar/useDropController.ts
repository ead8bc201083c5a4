// Decides what a drag carries and what a drop does: a reorder within one container lands at
// once, any other drop waits for Move, Copy or Cancel.
import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import { configureDragSession, type FinishedPlan } from "../tree/dragSession";
import { setExpanded } from "../tree/expansion";
import { getSelection, isSelected, setSelection } from "../tree/selection";
import { selectionRoots, sortByVisibleOrder } from "../tree/treeQuery";
import type { WorkspaceActions } from "../workspace/actions";
import { setActiveIds } from "../workspace/activeIds";
import type { WorkspaceStore } from "../workspace/store";

export interface DropController {
  pendingDrop: FinishedPlan | null;
  answerDrop(action: "copy" | "move"): void;
  cancelDrop(): void;
}

/** What travels when the pressed row is dragged. */
export function resolveSources(pressedId: string, store: Pick<WorkspaceStore, "getParentId">, visibleRows: () => string[]): string[] {
  if (!isSelected(pressedId)) return [pressedId];
  const roots = selectionRoots(getSelection(), (id) => store.getParentId(id));
  return sortByVisibleOrder(roots, visibleRows());
}

/** Applies a plan; answers the ids that landed. */
export function commitDrop(plan: FinishedPlan, action: "copy" | "move", store: WorkspaceStore, actions: Pick<WorkspaceActions, "moveNodes" | "copyNodes">): string[] {
  const sources = plan.sourceIds.filter((id) => store.hasNode(id));
  if (sources.length === 0 || !plan.parentId || !store.hasNode(plan.parentId)) return [];
  const landed =
    action === "copy" ? actions.copyNodes(sources, plan.parentId, plan.copyIndex) : actions.moveNodes(sources, plan.parentId, plan.moveIndex);
  if (landed.length === 0) return [];
  setExpanded(plan.parentId, true);
  setSelection(landed, { anchor: landed[landed.length - 1] });
  setActiveIds({ focusId: landed[0] });
  return landed;
}

export function useDropController(
  store: WorkspaceStore,
  actions: () => Pick<WorkspaceActions, "moveNodes" | "copyNodes">,
  areaRef: RefObject<HTMLElement | null>,
  visibleRows: () => string[],
): DropController {
  const [pendingDrop, setPendingDrop] = useState<FinishedPlan | null>(null);
  const commitRef = useRef((plan: FinishedPlan, action: "copy" | "move") => commitDrop(plan, action, store, actions()));
  commitRef.current = (plan, action) => commitDrop(plan, action, store, actions());

  useEffect(() => {
    configureDragSession({
      getNode: (id) => store.getNode(id),
      getParentId: (id) => store.getParentId(id),
      getChildIds: (id) => store.getChildIds(id),
      getScrollContainer: () => areaRef.current,
      setExpanded,
      resolveSources: (id) => resolveSources(id, store, visibleRows),
      onDrop: (plan) => {
        if (plan.isReorder) commitRef.current(plan, "move");
        else setPendingDrop(plan);
      },
    });
  }, [store, areaRef, visibleRows]);

  const pendingRef = useRef(pendingDrop);
  pendingRef.current = pendingDrop;
  const answerDrop = useCallback((action: "copy" | "move") => {
    const plan = pendingRef.current;
    pendingRef.current = null;
    setPendingDrop(null);
    if (plan) commitRef.current(plan, action);
  }, []);
  const cancelDrop = useCallback(() => {
    pendingRef.current = null;
    setPendingDrop(null);
  }, []);
  return { pendingDrop, answerDrop, cancelDrop };
}
