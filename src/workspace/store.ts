// The open workspace, held flat: records, child lists and parents, so that every lookup
// and edit costs constant time or time in the number of siblings. Beside the tree it keeps
// each request's saved baseline and the set of requests whose edits are unsaved, and the
// drafts (requests that belong to no project yet).
import {
  NODE_FOLDER,
  NODE_PROJECT,
  NODE_REQUEST,
  canonicalBinaryPayload,
  canonicalRequestPayload,
  createFolder,
  createProject,
  createRequest,
  isContainer,
  mergeCanonicalPayload,
  newId,
  normalizeNode,
  normalizeWorkspace,
  withFreshIds,
  type WorkspaceNode,
} from "./model";

export { withFreshIds };

/** A node as the store holds it: never with `children`. */
export interface NodeRecord {
  id: string;
  type: string;
  name?: unknown;
  [key: string]: unknown;
}

/** Request ids whose unsaved edits a write may carry; null means every edit. */
export type SaveScope = readonly string[] | null | undefined;

/** The deepest node depth the database keeps; depth 0 is a project's own child. */
export const MAX_NODE_DEPTH = 512;

/**
 * What changed since the database last took the tree (the native `local_data_save_changes`):
 * the records that are new or changed, the child lists that changed (whole), the nodes
 * that left, and the counts of the whole tree, which the native side checks.
 */
export interface ChangeSet {
  projectOrder: string[];
  projects: Record<string, unknown>[];
  /** On the wire only: each request record of `nodes` lacks the fields it holds at these values. */
  defaults?: Record<string, unknown>;
  nodes: Record<string, unknown>[];
  lists: { parent: string; project: string; children: string[] }[];
  removed: string[];
  counts: { nodes: number; requests: number; baseUrls: number; tokens: number; ids: number };
}

/**
 * One id summed into `counts.ids`: FNV-1a over its UTF-16 code units, started from the kind's
 * tag (1 node, 2 base URL, 3 credential). The native side sums the ids it holds the same way.
 */
export function idHash(id: string, kind: number): number {
  let h = (2166136261 ^ kind) >>> 0;
  for (let i = 0; i < id.length; i++) h = Math.imul(h ^ id.charCodeAt(i), 16777619) >>> 0;
  return h;
}

/** A change set as collected for one write; `settleChanges` takes it back after the write. */
export interface PendingChanges {
  /** Null when the tree can only be written whole (nested deeper than the database keeps). */
  changes: ChangeSet | null;
  /** The request records the change set writes, for `captureBaselines`. */
  written: WorkspaceNode[];
  readonly marks: {
    records: [string, number][];
    lists: [string, number][];
    removals: [string, number][];
    placements: [string, number][];
    held: Set<string>;
  };
}

const EMPTY_IDS: readonly string[] = Object.freeze([]);

type Listener = () => void;

interface Baseline {
  /** The saved record; never changed in place, so its canonical texts can be made later. */
  source: Record<string, unknown>;
  req?: string;
  bin?: string;
  /** The canonical text without the body, which is compared as it stands. */
  rest?: string;
}

// A body of megabytes is compared as it stands: serialising it (quotes and line breaks
// escaped) on every keystroke cost longer than the keystroke itself.
const withoutBody = (record: Record<string, unknown>) => ({ ...record, body: "" });

function sameBody(a: unknown, b: unknown): boolean {
  const x = a ?? "";
  const y = b ?? "";
  if (typeof x === "string" && typeof y === "string") return x === y;
  return JSON.stringify(x) === JSON.stringify(y);
}

export interface WorkspaceStore {
  getProjectIds(): readonly string[];
  getNode(id: string | null | undefined): NodeRecord | undefined;
  getChildIds(id: string | null | undefined): readonly string[];
  getParentId(id: string | null | undefined): string | null;
  getAncestors(id: string): string[];
  getProjectIdOf(id: string | null | undefined): string | null;
  hasNode(id: string | null | undefined): boolean;
  getVersion(): number;
  /** Moves when the tree's shape does (a node added, removed or moved), not on an edit of a
   *  node's fields. */
  getShapeVersion(): number;
  collectDescendants(id: string): string[];
  serializeNode(id: string): WorkspaceNode | null;
  serialize(): WorkspaceNode[];
  serializeForSave(scope?: SaveScope): WorkspaceNode[];
  collectChanges(scope?: SaveScope): PendingChanges;
  /** After a successful write of the tree (whole or as its change set): the marks it covered go. */
  settleChanges(pending: PendingChanges): void;
  isDirty(id: string | null | undefined): boolean;
  anyDirty(): boolean;
  dirtyCount(): number;
  getDirtyIds(): string[];
  getBaseline(id: string): string | undefined;
  isDraft(id: string | null | undefined): boolean;
  getDraftIds(): readonly string[];

  replaceAll(tree: unknown): void;
  addProject(overrides?: Record<string, unknown>): string;
  addChild(parentId: string, type: string, overrides?: Record<string, unknown>): string | null;
  insertSubtree(parentId: string, node: unknown, index?: number): string | null;
  /** Inserts each node as `insertSubtree` does, side by side from `index`, as one change. */
  insertSubtrees(parentId: string, nodes: readonly unknown[], index?: number): string[];
  update(id: string, fields: Record<string, unknown>): boolean;
  remove(id: string): boolean;
  move(id: string, newParentId: string, index?: number): boolean;
  moveMany(ids: readonly string[], newParentId: string, index?: number): string[];
  moveProject(projectId: string, index: number): boolean;
  copyTo(sourceId: string, parentId: string, index?: number): string | null;
  copyMany(ids: readonly string[], parentId: string, index?: number): string[];
  duplicate(id: string, suffix?: string): string | null;
  revertToBaseline(id: string): boolean;
  captureBaselines(ids?: readonly string[] | null, written?: readonly WorkspaceNode[] | null): void;

  createDraft(overrides?: Record<string, unknown>): string;
  discardDraft(id: string): boolean;
  promoteDraft(draftId: string, containerId: string, index?: number): boolean;

  subscribeRoot(fn: Listener): () => void;
  subscribeReplace(fn: Listener): () => void;
  subscribeAny(fn: Listener): () => void;
  subscribeDrafts(fn: Listener): () => void;
  subscribeNode(id: string, fn: Listener): () => void;
  subscribeChildren(id: string, fn: Listener): () => void;
}

function prefixOf(type: unknown): string {
  return type === NODE_PROJECT ? "pj" : type === NODE_REQUEST ? "rq" : "fd";
}

/** Insert at an index; below 0 or beyond the end appends. */
function insertAt<T>(list: readonly T[], index: number, items: readonly T[]): T[] {
  const out = list.slice();
  const at = index < 0 || index > out.length ? out.length : index;
  out.splice(at, 0, ...items);
  return out;
}

/** Whether two records hold the very same values (children aside). */
function sameFields(a: Record<string, unknown>, b: Record<string, unknown>): boolean {
  let na = 0;
  for (const k in a) {
    if (k === "children") continue;
    na += 1;
    if (!Object.is(a[k], b[k]) || !(k in b)) return false;
  }
  let nb = 0;
  for (const k in b) if (k !== "children") nb += 1;
  return na === nb;
}

export function createWorkspaceStore(): WorkspaceStore {
  const records = new Map<string, NodeRecord>();
  // Child lists are replaced, never changed in place, but not frozen: the engine keeps a frozen
  // array in slow storage, so freezing fifty thousand ids took 35 ms and every read after it
  // went the slow way.
  const childLists = new Map<string, readonly string[]>();
  const parents = new Map<string, string | null>();
  let projectOrder: readonly string[] = EMPTY_IDS;
  // Both halves of a baseline are made from one saved record and kept together. They are
  // computed when first needed: a load of many requests pays for none until one is edited.
  const baselines = new Map<string, Baseline>();
  const dirty = new Set<string>();
  let drafts: readonly string[] = EMPTY_IDS;
  let version = 0;
  let shapeVersion = 0;
  const listeners = new Map<string, Set<Listener>>();
  const pending = new Set<string>();
  // Change marks: what differs from the tree the database holds. Each carries a stamp, so
  // a write settles only the marks it saw; a mark made while the write was in flight stays.
  const markedRecords = new Map<string, number>();
  const markedLists = new Map<string, number>();
  const markedRemovals = new Map<string, number>();
  // Nodes that took a new parent (or are new): only they can have moved deeper.
  const markedPlacements = new Map<string, number>();
  let stamp = 0;
  let marking = true;
  // The tree's node and request counts and id sum, kept as nodes come and go, so a change
  // set needs no walk of the whole tree.
  let nodeCount = 0;
  let requestCount = 0;
  let idSum = 0;

  // ------------------------------------------------------------ notification

  function touch(key: string): void {
    pending.add(key);
  }

  function emit(): void {
    version += 1;
    const keys = [...pending, "any"];
    for (const key of keys) {
      if (key === "root" || key.startsWith("c:")) {
        shapeVersion += 1;
        break;
      }
    }
    pending.clear();
    for (const key of keys) {
      const set = listeners.get(key);
      if (!set) continue;
      for (const fn of [...set]) {
        try {
          fn();
        } catch (err) {
          console.error("mirevox: workspace-store subscriber threw", err);
        }
      }
    }
  }

  function subscribe(key: string, fn: Listener): () => void {
    let set = listeners.get(key);
    if (!set) {
      set = new Set();
      listeners.set(key, set);
    }
    set.add(fn);
    return () => {
      const s = listeners.get(key);
      if (!s) return;
      s.delete(fn);
      if (s.size === 0) listeners.delete(key);
    };
  }

  const nodeKey = (id: string) => `n:${id}`;
  const childrenKey = (id: string) => `c:${id}`;

  // ------------------------------------------------------------ change marks

  function markRecord(id: string): void {
    if (!marking) return;
    markedRecords.set(id, ++stamp);
    markedRemovals.delete(id);
  }

  function markList(id: string): void {
    if (marking) markedLists.set(id, ++stamp);
  }

  function markRemoved(id: string): void {
    if (!marking) return;
    markedRecords.delete(id);
    markedLists.delete(id);
    markedPlacements.delete(id);
    markedRemovals.set(id, ++stamp);
  }

  function markPlaced(id: string): void {
    if (marking) markedPlacements.set(id, ++stamp);
  }

  // A node entering (+1) or leaving (-1) the tree.
  function countNode(id: string, record: NodeRecord, sign: 1 | -1): void {
    nodeCount += sign;
    if (record.type === NODE_REQUEST) requestCount += sign;
    idSum = (idSum + sign * idHash(id, 1)) >>> 0;
  }

  // A node that moved to another project takes every row below it along: each child list
  // of its subtree is written again, with the new project.
  function markProjectChange(id: string, oldProject: string | null): void {
    if (getProjectIdOf(id) === oldProject) return;
    for (const d of [id, ...collectDescendants(id)]) if (childLists.has(d)) markList(d);
  }

  // ------------------------------------------------------------ baselines

  function setBaseline(id: string, record: Record<string, unknown>): void {
    baselines.set(id, { source: record });
    dirty.delete(id);
  }

  function dropBaseline(id: string): void {
    baselines.delete(id);
    dirty.delete(id);
  }

  function firstHalf(b: Baseline): string {
    if (b.req === undefined) b.req = canonicalRequestPayload(b.source);
    return b.req;
  }

  function secondHalf(b: Baseline): string {
    if (b.bin === undefined) b.bin = canonicalBinaryPayload(b.source);
    return b.bin;
  }

  function restHalf(b: Baseline): string {
    if (b.rest === undefined) b.rest = canonicalRequestPayload(withoutBody(b.source));
    return b.rest;
  }

  function computeDirty(id: string, record: Record<string, unknown>): boolean {
    const b = baselines.get(id);
    if (!b) return false;
    if (b.source === record) return false;
    if (!sameBody(record.body, b.source.body)) return true;
    if (canonicalRequestPayload(withoutBody(record)) !== restHalf(b)) return true;
    // Only when everything else is equal are the file bytes turned into text.
    return canonicalBinaryPayload(record) !== secondHalf(b);
  }

  function refreshDirty(id: string): void {
    const record = records.get(id);
    if (!record || record.type !== NODE_REQUEST) return;
    if (computeDirty(id, record)) dirty.add(id);
    else dirty.delete(id);
  }

  function savedFields(id: string): Record<string, unknown> | null {
    const b = baselines.get(id);
    if (!b) return null;
    return mergeCanonicalPayload(firstHalf(b), secondHalf(b));
  }

  // ------------------------------------------------------------ indexing

  // Takes a normalised subtree. A repeated id (within the tree or against the store) gets a
  // fresh one of its kind, as the native save does, so that no node stands in two lists and
  // no record overwrites another.
  function indexNode(node: WorkspaceNode, parent: string | null, baseline: boolean): string {
    let id = node.id;
    if (typeof id !== "string" || id === "" || records.has(id)) id = newId(prefixOf(node.type));
    const children = node.children;
    let record: NodeRecord;
    if (children === undefined && id === node.id) {
      // A normalised request is a fresh object the store may keep as its record.
      record = node as NodeRecord;
    } else {
      const { children: _omit, ...rest } = node;
      record = { ...rest, id } as NodeRecord;
    }
    records.set(id, record);
    parents.set(id, parent);
    markRecord(id);
    if (parent !== null) {
      countNode(id, record, 1);
      markPlaced(id);
    }
    if (isContainer(record)) {
      markList(id);
      const ids: string[] = [];
      if (Array.isArray(children)) {
        for (const child of children) if (child && typeof child === "object") ids.push(indexNode(child, id, baseline));
      }
      childLists.set(id, ids);
    } else if (record.type === NODE_REQUEST && baseline) {
      setBaseline(id, record);
    }
    return id;
  }

  function unindex(id: string): void {
    for (const d of [id, ...collectDescendants(id)]) {
      const record = records.get(d);
      if (record && parents.get(d) != null) countNode(d, record, -1);
      records.delete(d);
      childLists.delete(d);
      parents.delete(d);
      dropBaseline(d);
      markRemoved(d);
      touch(nodeKey(d));
      touch(childrenKey(d));
    }
  }

  // ------------------------------------------------------------ reads

  function getNode(id: string | null | undefined): NodeRecord | undefined {
    return id ? records.get(id) : undefined;
  }

  function getChildIds(id: string | null | undefined): readonly string[] {
    return (id && childLists.get(id)) || EMPTY_IDS;
  }

  function getParentId(id: string | null | undefined): string | null {
    return id ? (parents.get(id) ?? null) : null;
  }

  function getAncestors(id: string): string[] {
    const out: string[] = [];
    let p = getParentId(id);
    while (p) {
      out.push(p);
      p = getParentId(p);
    }
    return out.reverse();
  }

  function getProjectIdOf(id: string | null | undefined): string | null {
    if (!id || !records.has(id)) return null;
    let top = id;
    for (let p = getParentId(top); p; p = getParentId(p)) top = p;
    return records.get(top)?.type === NODE_PROJECT && projectOrder.includes(top) ? top : null;
  }

  function collectDescendants(id: string): string[] {
    const out: string[] = [];
    const walk = (pid: string) => {
      for (const c of getChildIds(pid)) {
        out.push(c);
        walk(c);
      }
    };
    walk(id);
    return out;
  }

  function isUnder(id: string, ancestor: string): boolean {
    for (let p = getParentId(id); p; p = getParentId(p)) if (p === ancestor) return true;
    return false;
  }

  function serializeWith(id: string, write: (record: NodeRecord) => Record<string, unknown>): WorkspaceNode | null {
    const record = records.get(id);
    if (!record) return null;
    const copy = write(record) as WorkspaceNode;
    if (isContainer(record)) {
      const children: WorkspaceNode[] = [];
      for (const c of getChildIds(id)) {
        const node = serializeWith(c, write);
        if (node) children.push(node);
      }
      copy.children = children;
    }
    return copy;
  }

  const plainCopy = (record: NodeRecord) => ({ ...record });

  function serializeNode(id: string): WorkspaceNode | null {
    return serializeWith(id, plainCopy);
  }

  function serialize(): WorkspaceNode[] {
    const out: WorkspaceNode[] = [];
    for (const id of projectOrder) {
      const node = serializeNode(id);
      if (node) out.push(node);
    }
    return out;
  }

  function serializeForSave(scope?: SaveScope): WorkspaceNode[] {
    if (scope === null || scope === undefined) return serialize();
    const allowed = new Set(scope);
    const held = [...dirty].filter((id) => !allowed.has(id));
    if (held.length === 0) return serialize();
    const heldSet = new Set(held);
    const write = (record: NodeRecord) => {
      if (!heldSet.has(record.id)) return { ...record };
      // An edit the write was not asked to carry goes on the wire at its saved copy.
      return { ...record, ...savedFields(record.id), id: record.id, type: record.type };
    };
    const out: WorkspaceNode[] = [];
    for (const id of projectOrder) {
      const node = serializeWith(id, write);
      if (node) out.push(node);
    }
    return out;
  }

  function isDraft(id: string | null | undefined): boolean {
    return !!id && drafts.includes(id);
  }

  function collectChanges(scope?: SaveScope): PendingChanges {
    const allowed = scope === null || scope === undefined ? null : new Set(scope);
    const held = new Set<string>();
    // As serializeForSave writes it: an edit the write was not asked to carry goes at its saved copy.
    const write = (record: NodeRecord): Record<string, unknown> => {
      if (allowed && dirty.has(record.id) && !allowed.has(record.id)) {
        held.add(record.id);
        return { ...record, ...savedFields(record.id), id: record.id, type: record.type };
      }
      // Records are never changed in place: the record itself goes, with no copy per node
      // (an import's change set holds every node it added).
      return record;
    };
    const counts = { nodes: nodeCount, requests: requestCount, baseUrls: 0, tokens: 0, ids: idSum };
    const entries = (list: unknown, kind: number): number => {
      if (!Array.isArray(list)) return 0;
      let n = 0;
      for (const e of list) {
        if (!e || typeof e !== "object") continue;
        n += 1;
        const id = (e as { id?: unknown }).id;
        counts.ids = (counts.ids + idHash(typeof id === "string" ? id : "", kind)) >>> 0;
      }
      return n;
    };
    for (const p of projectOrder) {
      const project = records.get(p);
      if (!project) continue;
      counts.baseUrls += entries(project.baseUrls, 2);
      counts.tokens += entries(project.tokens, 3);
    }
    const inTree = (id: string) => records.has(id) && !isDraft(id);
    // Only a node placed since the last write can lie deeper than the database keeps.
    let tooDeep = false;
    for (const id of markedPlacements.keys()) {
      const parent = getParentId(id);
      if (!inTree(id) || (parent && markedPlacements.has(parent))) continue;
      const stack: [string, number][] = [[id, getAncestors(id).length - 1]];
      while (stack.length > 0 && !tooDeep) {
        const [n, depth] = stack.pop()!;
        if (depth > MAX_NODE_DEPTH) tooDeep = true;
        for (const c of getChildIds(n)) stack.push([c, depth + 1]);
      }
    }

    const projects: Record<string, unknown>[] = [];
    const nodes: Record<string, unknown>[] = [];
    const written: WorkspaceNode[] = [];
    for (const id of markedRecords.keys()) {
      const record = records.get(id);
      if (!record || !inTree(id)) continue;
      const copy = write(record);
      if (record.type === NODE_PROJECT) {
        projects.push(copy);
      } else {
        nodes.push(copy);
        if (record.type === NODE_REQUEST) written.push(copy as WorkspaceNode);
      }
    }
    const lists: ChangeSet["lists"] = [];
    for (const id of markedLists.keys()) {
      if (!inTree(id) || !childLists.has(id)) continue;
      lists.push({ parent: id, project: getProjectIdOf(id) ?? id, children: [...getChildIds(id)] });
    }
    const removed = [...markedRemovals.keys()].filter((id) => !records.has(id));
    return {
      changes: tooDeep ? null : { projectOrder: [...projectOrder], projects, nodes, lists, removed, counts },
      written,
      marks: {
        records: [...markedRecords],
        lists: [...markedLists],
        removals: [...markedRemovals],
        placements: [...markedPlacements],
        held,
      },
    };
  }

  function settleChanges(done: PendingChanges): void {
    const settle = (marks: Map<string, number>, seen: [string, number][], keep?: Set<string>) => {
      for (const [id, at] of seen) if (marks.get(id) === at && !keep?.has(id)) marks.delete(id);
    };
    // A request written at its saved copy still differs from what the database holds.
    settle(markedRecords, done.marks.records, done.marks.held);
    settle(markedLists, done.marks.lists);
    settle(markedRemovals, done.marks.removals);
    settle(markedPlacements, done.marks.placements);
  }

  // ------------------------------------------------------------ writes

  function replaceAll(tree: unknown): void {
    const projects = normalizeWorkspace(tree);
    records.clear();
    childLists.clear();
    parents.clear();
    baselines.clear();
    dirty.clear();
    drafts = EMPTY_IDS;
    // The database holds what was loaded: nothing differs from it yet.
    markedRecords.clear();
    markedLists.clear();
    markedRemovals.clear();
    markedPlacements.clear();
    nodeCount = 0;
    requestCount = 0;
    idSum = 0;
    marking = false;
    try {
      projectOrder = Object.freeze(projects.map((p) => indexNode(p, null, true)));
    } finally {
      marking = true;
    }
    touch("root");
    touch("replace");
    touch("drafts");
    // Every component that shows a node reads it again.
    for (const key of listeners.keys()) if (key.startsWith("n:") || key.startsWith("c:")) touch(key);
    emit();
  }

  function addProject(overrides: Record<string, unknown> = {}): string {
    const project = normalizeNode(createProject(overrides), NODE_PROJECT)!;
    const id = indexNode(project, null, true);
    projectOrder = Object.freeze([...projectOrder, id]);
    touch("root");
    emit();
    return id;
  }

  function appendChildren(parentId: string, childIds: readonly string[], index = -1): void {
    childLists.set(parentId, insertAt(getChildIds(parentId), index, childIds));
    markList(parentId);
    touch(childrenKey(parentId));
  }

  function addChild(parentId: string, type: string, overrides: Record<string, unknown> = {}): string | null {
    const parent = getNode(parentId);
    if (!parent || !isContainer(parent)) return null;
    const node = normalizeNode(type === NODE_REQUEST ? createRequest(overrides) : createFolder(overrides), type)!;
    const id = indexNode(node, parentId, true);
    appendChildren(parentId, [id]);
    emit();
    return id;
  }

  function insertSubtree(parentId: string, node: unknown, index = -1): string | null {
    return insertSubtrees(parentId, [node], index)[0] ?? null;
  }

  // One copy of the child list and one notification for the lot: inserted one at a time,
  // ten thousand siblings cost a hundred million copied ids.
  function insertSubtrees(parentId: string, nodes: readonly unknown[], index = -1): string[] {
    const parent = getNode(parentId);
    if (!parent || !isContainer(parent)) return [];
    const ids: string[] = [];
    for (const node of nodes) {
      const normalized = normalizeNode(node, NODE_FOLDER);
      if (!normalized || records.has(normalized.id)) continue;
      ids.push(indexNode(normalized, parentId, true));
    }
    if (ids.length === 0) return ids;
    appendChildren(parentId, ids, index);
    emit();
    return ids;
  }

  function update(id: string, fields: Record<string, unknown>): boolean {
    const old = getNode(id);
    if (!old) return false;
    const { children: _ignored, ...rest } = fields ?? {};
    const record = { ...old, ...rest, id: old.id, type: old.type } as NodeRecord;
    records.set(id, record);
    markRecord(id);
    if (record.type === NODE_REQUEST) refreshDirty(id);
    touch(nodeKey(id));
    emit();
    return true;
  }

  function discardDraft(id: string): boolean {
    if (!isDraft(id)) return false;
    records.delete(id);
    parents.delete(id);
    drafts = Object.freeze(drafts.filter((d) => d !== id));
    touch(nodeKey(id));
    touch("drafts");
    emit();
    return true;
  }

  function remove(id: string): boolean {
    if (isDraft(id)) return discardDraft(id);
    if (!records.has(id)) return false;
    const parent = getParentId(id);
    const wasProject = projectOrder.includes(id);
    unindex(id);
    if (wasProject) {
      projectOrder = Object.freeze(projectOrder.filter((p) => p !== id));
      touch("root");
    } else if (parent) {
      childLists.set(parent, getChildIds(parent).filter((c) => c !== id));
      markList(parent);
      touch(childrenKey(parent));
    }
    emit();
    return true;
  }

  function move(id: string, newParentId: string, index = -1): boolean {
    const node = getNode(id);
    const target = getNode(newParentId);
    if (!node || node.type === NODE_PROJECT || !target || !isContainer(target)) return false;
    if (id === newParentId || isUnder(newParentId, id) || isDraft(id)) return false;
    const oldParent = getParentId(id);
    if (!oldParent) return false;
    const oldProject = getProjectIdOf(id);
    if (oldParent === newParentId) {
      const without = getChildIds(oldParent).filter((c) => c !== id);
      childLists.set(oldParent, insertAt(without, index, [id]));
      markList(oldParent);
      touch(childrenKey(oldParent));
    } else {
      childLists.set(oldParent, getChildIds(oldParent).filter((c) => c !== id));
      markList(oldParent);
      touch(childrenKey(oldParent));
      appendChildren(newParentId, [id], index);
      parents.set(id, newParentId);
      markPlaced(id);
      markProjectChange(id, oldProject);
    }
    emit();
    return true;
  }

  function moveMany(ids: readonly string[], newParentId: string, index = -1): string[] {
    const target = getNode(newParentId);
    if (!target || !isContainer(target)) return [];
    const movable: string[] = [];
    for (const id of ids) {
      const node = getNode(id);
      if (!node || movable.includes(id) || node.type === NODE_PROJECT || id === newParentId) continue;
      if (isUnder(newParentId, id) || !getParentId(id)) continue;
      movable.push(id);
    }
    if (movable.length === 0) return [];
    const moving = new Set(movable);
    const oldParents = new Set(movable.map((id) => getParentId(id)!));
    const oldProjects = movable.map((id) => getProjectIdOf(id));
    for (const p of oldParents) {
      if (p === newParentId) continue;
      childLists.set(p, getChildIds(p).filter((c) => !moving.has(c)));
      markList(p);
      touch(childrenKey(p));
    }
    const remaining = getChildIds(newParentId).filter((c) => !moving.has(c));
    childLists.set(newParentId, insertAt(remaining, index, movable));
    markList(newParentId);
    touch(childrenKey(newParentId));
    movable.forEach((id, i) => {
      if (getParentId(id) !== newParentId) markPlaced(id);
      parents.set(id, newParentId);
      markProjectChange(id, oldProjects[i]);
    });
    emit();
    return movable;
  }

  function moveProject(projectId: string, index: number): boolean {
    if (!projectOrder.includes(projectId)) return false;
    projectOrder = Object.freeze(insertAt(projectOrder.filter((p) => p !== projectId), index, [projectId]));
    touch("root");
    emit();
    return true;
  }

  function copyTo(sourceId: string, parentId: string, index = -1): string | null {
    const source = getNode(sourceId);
    if (!source || source.type === NODE_PROJECT) return null;
    if (parentId === sourceId || isUnder(parentId, sourceId)) return null;
    const tree = serializeNode(sourceId);
    if (!tree) return null;
    return insertSubtree(parentId, withFreshIds(tree), index);
  }

  function copyMany(ids: readonly string[], parentId: string, index = -1): string[] {
    const out: string[] = [];
    let at = index;
    for (const id of ids) {
      const copy = copyTo(id, parentId, at);
      if (!copy) continue;
      out.push(copy);
      if (at >= 0) at = getChildIds(parentId).indexOf(copy) + 1;
    }
    return out;
  }

  function duplicate(id: string, suffix = " (copy)"): string | null {
    const parent = getParentId(id);
    const source = getNode(id);
    if (!parent || !source) return null;
    const tree = serializeNode(id);
    if (!tree) return null;
    const copy = withFreshIds(tree);
    const name = typeof source.name === "string" ? source.name.trim() : String(source.name ?? "").trim();
    copy.name = `${name || "Untitled"}${suffix}`;
    return insertSubtree(parent, copy, getChildIds(parent).indexOf(id) + 1);
  }

  function revertToBaseline(id: string): boolean {
    const record = getNode(id);
    const saved = savedFields(id);
    if (!record || !saved) return false;
    records.set(id, { ...record, ...saved, id: record.id, type: record.type } as NodeRecord);
    markRecord(id);
    dirty.delete(id);
    touch(nodeKey(id));
    emit();
    return true;
  }

  function writtenRequests(tree: readonly WorkspaceNode[]): Map<string, WorkspaceNode> {
    const out = new Map<string, WorkspaceNode>();
    const walk = (nodes: readonly WorkspaceNode[]) => {
      for (const node of nodes) {
        if (!node || typeof node !== "object") continue;
        if (node.type === NODE_REQUEST) out.set(node.id, node);
        else if (Array.isArray(node.children)) walk(node.children);
      }
    };
    walk(tree);
    return out;
  }

  function captureBaselines(ids?: readonly string[] | null, written?: readonly WorkspaceNode[] | null): void {
    const targets = ids ? ids : [...records.keys()];
    const fromWrite = written ? writtenRequests(written) : null;
    let changed = false;
    for (const id of targets) {
      const record = records.get(id);
      if (!record || record.type !== NODE_REQUEST || isDraft(id)) continue;
      const wasDirty = dirty.has(id);
      if (!fromWrite) {
        // A clean request's baseline already equals its record.
        if (!wasDirty) continue;
        touch(nodeKey(id));
        setBaseline(id, record);
        changed = true;
        continue;
      }
      // The baseline is what reached the disk; an edit typed while the write was in flight
      // stays unsaved.
      const sent = fromWrite.get(id);
      if (!sent) continue;
      if (!wasDirty && sameFields(sent, record)) continue;
      setBaseline(id, sent);
      if (!sameFields(sent, record)) refreshDirty(id);
      if (wasDirty !== dirty.has(id)) touch(nodeKey(id));
      changed = true;
    }
    if (changed) emit();
  }

  function createDraft(overrides: Record<string, unknown> = {}): string {
    const node = createRequest({ name: "Untitled request", ...overrides });
    let id = node.id;
    if (records.has(id)) id = newId("rq");
    records.set(id, { ...node, id } as NodeRecord);
    parents.set(id, null);
    drafts = Object.freeze([...drafts, id]);
    touch("drafts");
    emit();
    return id;
  }

  function promoteDraft(draftId: string, containerId: string, index = -1): boolean {
    const container = getNode(containerId);
    const record = getNode(draftId);
    if (!isDraft(draftId) || !record || !container || !isContainer(container)) return false;
    drafts = Object.freeze(drafts.filter((d) => d !== draftId));
    parents.set(draftId, containerId);
    markRecord(draftId);
    markPlaced(draftId);
    countNode(draftId, record, 1);
    appendChildren(containerId, [draftId], index);
    setBaseline(draftId, record);
    touch("drafts");
    touch(nodeKey(draftId));
    emit();
    return true;
  }

  return {
    getProjectIds: () => projectOrder,
    getNode,
    getChildIds,
    getParentId,
    getAncestors,
    getProjectIdOf,
    hasNode: (id) => !!id && records.has(id),
    getVersion: () => version,
    getShapeVersion: () => shapeVersion,
    collectDescendants,
    serializeNode,
    serialize,
    serializeForSave,
    collectChanges,
    settleChanges,
    isDirty: (id) => !!id && (dirty.has(id) || isDraft(id)),
    anyDirty: () => dirty.size > 0 || drafts.length > 0,
    dirtyCount: () => dirty.size + drafts.length,
    getDirtyIds: () => [...dirty],
    getBaseline: (id) => {
      const saved = savedFields(id);
      return saved ? JSON.stringify(saved) : undefined;
    },
    isDraft,
    getDraftIds: () => drafts,

    replaceAll,
    addProject,
    addChild,
    insertSubtree,
    insertSubtrees,
    update,
    remove,
    move,
    moveMany,
    moveProject,
    copyTo,
    copyMany,
    duplicate,
    revertToBaseline,
    captureBaselines,

    createDraft,
    discardDraft,
    promoteDraft,

    subscribeRoot: (fn) => subscribe("root", fn),
    subscribeReplace: (fn) => subscribe("replace", fn),
    subscribeAny: (fn) => subscribe("any", fn),
    subscribeDrafts: (fn) => subscribe("drafts", fn),
    subscribeNode: (id, fn) => subscribe(nodeKey(id), fn),
    subscribeChildren: (id, fn) => subscribe(childrenKey(id), fn),
  };
}
