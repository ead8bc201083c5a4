// Where a drop lands: pure geometry and index arithmetic over injected tree accessors.

export const ZONE = Object.freeze({ BEFORE: "before", INSIDE: "inside", AFTER: "after" } as const);
export type Zone = (typeof ZONE)[keyof typeof ZONE];

export const CONTAINER_EDGE = 0.3;

export interface PlanAccessors {
  getNode(id: string): { id: string; type: string } | undefined;
  getParentId(id: string): string | null;
  getChildIds(id: string): readonly string[];
}

export interface DropPlan {
  valid: boolean;
  reason?: string;
  sourceIds: string[];
  parentId: string | null;
  copyIndex: number;
  moveIndex: number;
  isReorder: boolean;
  isNoop: boolean;
}

export function zoneFromPointer(y: number, rect: { top: number; height: number }, canContain: boolean): Zone {
  const height = rect.height > 0 ? rect.height : 1;
  const ratio = Math.min(1, Math.max(0, (y - rect.top) / height));
  if (!canContain) return ratio < 0.5 ? ZONE.BEFORE : ZONE.AFTER;
  if (ratio < CONTAINER_EDGE) return ZONE.BEFORE;
  if (ratio > 1 - CONTAINER_EDGE) return ZONE.AFTER;
  return ZONE.INSIDE;
}

/** Whether `ancestor` is the node or one of its ancestors; a walk that never ends counts as true. */
export function isAncestor(ancestor: string, node: string, tree: Pick<PlanAccessors, "getParentId">): boolean {
  let cur: string | null = node;
  for (let steps = 0; cur; steps += 1) {
    if (steps > 10_000) return true;
    if (cur === ancestor) return true;
    cur = tree.getParentId(cur);
  }
  return false;
}

const isContainerType = (type: string | undefined) => type === "project" || type === "folder";

function invalid(reason: string, sourceIds: string[] = []): DropPlan {
  return { valid: false, reason, sourceIds, parentId: null, copyIndex: -1, moveIndex: -1, isReorder: false, isNoop: false };
}

function place(sourceIds: string[], parentId: string, index: number, tree: PlanAccessors): DropPlan {
  const kids = tree.getChildIds(parentId);
  const copyIndex = Math.min(Math.max(index, 0), kids.length);
  const here = sourceIds.map((id) => kids.indexOf(id)).filter((i) => i >= 0);
  const moveIndex = copyIndex - here.filter((i) => i < copyIndex).length;
  const isReorder = here.length === sourceIds.length;
  const isNoop = isReorder && here.every((pos, k) => pos === moveIndex + k);
  return { valid: true, sourceIds, parentId, copyIndex, moveIndex, isReorder, isNoop };
}

export function resolveDrop(
  source: string | readonly string[],
  targetId: string,
  zone: Zone,
  targetOpen: boolean,
  tree: PlanAccessors,
): DropPlan {
  const sourceIds = (Array.isArray(source) ? [...source] : [source as string]).filter((id) => !!id);
  if (sourceIds.length === 0 || !targetId) return invalid("Nothing to drop");
  const target = tree.getNode(targetId);
  if (!target) return invalid("That destination no longer exists", sourceIds);
  for (const id of sourceIds) {
    const node = tree.getNode(id);
    if (!node) return invalid("That item no longer exists", sourceIds);
    if (node.type === "project") return invalid("Projects cannot be moved into the tree", sourceIds);
    if (id === targetId) return invalid("Cannot drop an item onto itself", sourceIds);
    if (isAncestor(id, targetId, tree)) return invalid("Cannot move a folder into itself", sourceIds);
  }
  const canContain = isContainerType(target.type);
  const kids = tree.getChildIds(targetId);
  if (zone === ZONE.AFTER && canContain && targetOpen && kids.length > 0) return place(sourceIds, targetId, 0, tree);
  if (zone === ZONE.INSIDE) {
    if (!canContain) return invalid("A request cannot contain other items", sourceIds);
    return place(sourceIds, targetId, kids.length, tree);
  }
  const parent = tree.getParentId(targetId);
  if (!parent) {
    if (!canContain) return invalid("Nowhere to place this", sourceIds);
    return place(sourceIds, targetId, kids.length, tree);
  }
  const at = tree.getChildIds(parent).indexOf(targetId);
  if (at < 0) return invalid("That destination no longer exists", sourceIds);
  return place(sourceIds, parent, zone === ZONE.BEFORE ? at : at + 1, tree);
}

export const EDGE_SIZE = 48;
export const EDGE_SPEED = 14;

/** Scroll step per frame for a pointer at y over an area spanning top..bottom. */
export function edgeDelta(y: number, top: number, bottom: number): number {
  const ramp = (d: number) => Math.ceil((Math.min(d, EDGE_SIZE) / EDGE_SIZE) * EDGE_SPEED);
  if (y < top + EDGE_SIZE) return -ramp(top + EDGE_SIZE - y);
  if (y > bottom - EDGE_SIZE) return ramp(y - (bottom - EDGE_SIZE));
  return 0;
}
