// Pure queries over the displayed tree, through injected accessors.

export interface TreeAccessors {
  getProjectIds(): readonly string[];
  getChildIds(id: string): readonly string[];
}

/** One row of the tree as drawn, top to bottom. */
export interface FlatRow {
  id: string;
  depth: number;
  /** The note of an open container without children. */
  empty?: boolean;
}

const MAX_WALK = 10_000;

/** Every row the user can see, top to bottom: pre-order, descending only into open rows. */
export function computeVisibleRows(tree: TreeAccessors, isOpen: (id: string) => boolean): string[] {
  const out: string[] = [];
  const walk = (ids: readonly string[]) => {
    for (const id of ids) {
      out.push(id);
      if (isOpen(id)) walk(tree.getChildIds(id));
    }
  };
  walk(tree.getProjectIds());
  return out;
}

/** Every node of the tree in walk order (depth-first, children in order; a node missing from
 *  the store is left out with its subtree), as arrays a filter can run over without reading
 *  the store: a parent comes before its children. */
export interface TreeOrder {
  ids: string[];
  /** The place of each node's parent; -1 for a project. */
  parent: number[];
  depth: number[];
  /** Whether the node has children, and whether it is a container. */
  hasKids: Uint8Array;
  container: Uint8Array;
  at: Map<string, number>;
  /** Each node's row, made the first time it is drawn and kept with the order. */
  rows: (FlatRow | undefined)[];
}

export function treeOrder(tree: TreeAccessors & { getNode(id: string): { type: string } | undefined }): TreeOrder {
  const ids: string[] = [];
  const parent: number[] = [];
  const depth: number[] = [];
  const kidsOf: boolean[] = [];
  const containerOf: boolean[] = [];
  const walk = (list: readonly string[], up: number, d: number) => {
    for (const id of list) {
      const node = tree.getNode(id);
      if (!node) continue;
      const i = ids.length;
      const kids = tree.getChildIds(id);
      ids.push(id);
      parent.push(up);
      depth.push(d);
      kidsOf.push(kids.length > 0);
      containerOf.push(node.type !== "request");
      if (kids.length > 0) walk(kids, i, d + 1);
    }
  };
  walk(tree.getProjectIds(), -1, 0);
  const at = new Map<string, number>();
  ids.forEach((id, i) => at.set(id, i));
  return { ids, parent, depth, hasKids: Uint8Array.from(kidsOf, Number), container: Uint8Array.from(containerOf, Number), at, rows: [] };
}

/** The inclusive slice between two ids, top to bottom; empty when either is missing. */
export function rangeBetween(order: readonly string[], from: string, to: string): string[] {
  const a = order.indexOf(from);
  const b = order.indexOf(to);
  if (a < 0 || b < 0) return [];
  return order.slice(Math.min(a, b), Math.max(a, b) + 1);
}

/** The ids none of whose ancestors is also among them, in the order given. */
export function selectionRoots(ids: readonly string[], getParentId: (id: string) => string | null): string[] {
  const set = new Set(ids);
  return ids.filter((id) => {
    let p = getParentId(id);
    for (let steps = 0; p && steps < MAX_WALK; steps += 1) {
      if (set.has(p)) return false;
      p = getParentId(p);
    }
    return true;
  });
}

/** Sorted by position in the order; ids not in it go last, in their own order. */
export function sortByVisibleOrder(ids: readonly string[], order: readonly string[]): string[] {
  const pos = new Map<string, number>();
  order.forEach((id, i) => pos.set(id, i));
  return ids
    .map((id, i) => ({ id, i, p: pos.get(id) ?? Number.POSITIVE_INFINITY }))
    .sort((a, b) => (a.p === b.p ? a.i - b.i : a.p - b.p))
    .map((e) => e.id);
}
