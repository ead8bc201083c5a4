// Pre-lower-cased search text per node, kept in step with the workspace by identity: the
// store replaces a node's record whenever it changes, so an unchanged object means an
// unchanged node.
import { runSteps, type SlicedWork } from "../slicedWork";
import type { NodeRecord } from "../workspace/store";

export interface IndexRecord {
  id: string;
  type: string;
  text: string;
}

export interface TreeSource {
  getProjectIds(): readonly string[];
  getChildIds(id: string): readonly string[];
  getNode(id: string): NodeRecord | undefined;
  getParentId(id: string): string | null;
  /** Moves on every change of the tree. */
  getVersion(): number;
  /** Moves when nodes are added, removed or moved. */
  getShapeVersion(): number;
}

const MAX_STEPS = 5_000_000;
// Nodes walked between looks at the clock.
const WALK_STEP = 64;

const str = (v: unknown): string => (typeof v === "string" ? v : "");

/** The search text of a node, or null when it has nothing to index. The line feed keeps a
 *  query from matching across the name and the method. */
export function searchText(node: NodeRecord): string | null {
  const name = str(node.name).toLowerCase();
  if (node.type !== "request") return name || null;
  const tail = `${str(node.method).toLowerCase()} ${str(node.endpoint).toLowerCase()}`.trim();
  if (name && tail) return `${name}\n${tail}`;
  return name || tail || null;
}

export interface SearchIndex {
  rebuild(tree: TreeSource): void;
  /**
   * Tells `done` whether any indexed text changed or was removed, or any node changed place.
   * The walk and the texts of new and changed nodes go a turn at a time (an import adds
   * thousands); a refresh asked for meanwhile starts when the one under way ends.
   */
  refresh(tree: TreeSource, done: (changed: boolean) => void): void;
  /** Completes the refresh under way, and any asked for meanwhile, now. */
  finish(): void;
  /** The node's place in a depth-first walk of the tree as of the last rebuild or refresh. */
  position(id: string): number;
  /** The ids whose text holds the query, in index order; `within` narrows the scan to ids
   *  an earlier scan answered (any text holding the query holds a part of it too). */
  scan(folded: string, within?: readonly string[]): string[];
  clear(): void;
  size(): number;
}

export function createSearchIndex(): SearchIndex {
  const records = new Map<string, IndexRecord>();
  // The records in their order as an array, for a whole scan: kept until a record changes.
  let scanList: IndexRecord[] | null = null;
  // Each node as last seen, its place, and the walk that last reached it: a refresh updates
  // these in place, so a walk over an unchanged workspace allocates nothing per node.
  const seen = new Map<string, { node: NodeRecord; position: number; walk: number }>();
  let walks = 0;
  let indexing: SlicedWork | null = null;
  // Refreshes asked for while one runs: one walk after it answers them all.
  let queued: { tree: TreeSource; dones: ((changed: boolean) => void)[] } | null = null;

  function stopIndexing(): void {
    indexing?.cancel();
    indexing = null;
    queued = null;
  }

  function drop(id: string): boolean {
    if (!records.delete(id)) return false;
    scanList = null;
    return true;
  }

  function clearRecords(): void {
    records.clear();
    scanList = null;
  }

  function index(node: NodeRecord): boolean {
    const text = searchText(node);
    const old = records.get(node.id);
    if (text === null) return drop(node.id);
    if (old && old.text === text && old.type === node.type) return false;
    records.set(node.id, { id: node.id, type: node.type, text });
    scanList = null;
    return true;
  }

  // A depth-first walk that goes a few nodes each call; it answers whether any are left.
  function walker(tree: TreeSource): (visit: (node: NodeRecord) => void) => boolean {
    let steps = 0;
    const stack: string[] = [...tree.getProjectIds()].reverse();
    return (visit) => {
      for (let n = 0; n < WALK_STEP && stack.length > 0 && steps < MAX_STEPS; n += 1) {
        steps += 1;
        const id = stack.pop()!;
        const node = tree.getNode(id);
        if (!node) continue;
        visit(node);
        const kids = tree.getChildIds(id);
        for (let i = kids.length - 1; i >= 0; i -= 1) stack.push(kids[i]);
      }
      return stack.length > 0 && steps < MAX_STEPS;
    };
  }

  function walk(tree: TreeSource, visit: (node: NodeRecord) => void): void {
    const next = walker(tree);
    while (next(visit));
  }

  const self: SearchIndex = {
    rebuild(tree) {
      stopIndexing();
      clearRecords();
      seen.clear();
      const stamp = ++walks;
      walk(tree, (node) => {
        index(node);
        seen.set(node.id, { node, position: seen.size, walk: stamp });
      });
    },
    refresh(tree, done) {
      // Finishing the one under way here would be the whole walk in one task again.
      if (indexing) {
        queued = { tree, dones: [...(queued?.dones ?? []), done] };
        return;
      }
      let changed = false;
      const stale: NodeRecord[] = [];
      const stamp = ++walks;
      let position = 0;
      const visit = (node: NodeRecord) => {
        const entry = seen.get(node.id);
        if (!entry) {
          seen.set(node.id, { node, position, walk: stamp });
          stale.push(node);
          changed = true;
        } else if (entry.walk !== stamp) {
          if (entry.node !== node) stale.push(node);
          if (entry.position !== position) changed = true;
          entry.node = node;
          entry.position = position;
          entry.walk = stamp;
        } else return; // met twice: keeps its first place
        position += 1;
      };
      // The walk, the sweep of nodes it no longer met, then the texts of new and changed
      // nodes, all a turn at a time: after an import the walk alone meets tens of thousands.
      // A node moved behind the walk while it ran drops out until the refresh its move asked for.
      const walking = walker(tree);
      let walked = false;
      let at = 0;
      const work = runSteps(
        () => {
          if (!walked) {
            walked = !walking(visit);
            if (walked) {
              for (const [id, entry] of seen) {
                if (entry.walk === stamp) continue;
                seen.delete(id);
                if (drop(id)) changed = true;
              }
            }
            return true;
          }
          if (at < stale.length && index(stale[at++])) changed = true;
          return at < stale.length;
        },
        () => {
          indexing = null;
          done(changed);
          const next = queued;
          queued = null;
          if (next) self.refresh(next.tree, (again) => next.dones.forEach((d) => d(again)));
        },
      );
      if (work.isRunning()) indexing = work;
    },
    finish() {
      while (indexing) indexing.finish();
    },
    position: (id) => seen.get(id)?.position ?? Number.MAX_SAFE_INTEGER,
    scan(folded, within) {
      const out: string[] = [];
      if (!folded) return out;
      if (within) {
        for (const id of within) if (records.get(id)?.text.includes(folded)) out.push(id);
      } else {
        scanList ??= [...records.values()];
        for (let i = 0; i < scanList.length; i += 1) if (scanList[i].text.includes(folded)) out.push(scanList[i].id);
      }
      return out;
    },
    clear() {
      stopIndexing();
      clearRecords();
      seen.clear();
    },
    size: () => records.size,
  };
  return self;
}
