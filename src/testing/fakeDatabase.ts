// The stored tree of one workspace as the native saves leave it, for tests: a whole save
// replaces it, a change set is applied to it (or refused, as the native side refuses one
// that does not fit what it holds).
import { CHANGES_DO_NOT_APPLY } from "../desktopBackend";
import { NODE_REQUEST, isContainer, type WorkspaceNode } from "../workspace/model";
import type { ChangeSet } from "../workspace/store";
import type { FakeShell } from "./fakeShell";

type Row = Record<string, unknown>;

/** The tree after `changes`, or null when the change set does not fit `tree`. */
export function applyChangeSet(tree: readonly WorkspaceNode[], changes: ChangeSet): WorkspaceNode[] | null {
  const records = new Map<string, Row>();
  const lists = new Map<string, string[]>();
  const flatten = (node: WorkspaceNode) => {
    const { children, ...record } = node;
    records.set(node.id, record);
    if (!Array.isArray(children)) return;
    lists.set(node.id, children.map((c) => c.id));
    for (const c of children) flatten(c);
  };
  for (const p of tree) flatten(p);

  for (const p of changes.projects) records.set(p.id as string, { ...p });
  for (const n of changes.nodes) {
    // As the native side reads it: a request lacks only the fields it holds at their defaults.
    records.set(n.id as string, changes.defaults && n.type === NODE_REQUEST ? { ...changes.defaults, ...n } : { ...n });
    if (isContainer(n) && !lists.has(n.id as string)) lists.set(n.id as string, []);
  }
  for (const l of changes.lists) {
    if (l.children.some((c) => !records.has(c))) return null;
    lists.set(l.parent, [...l.children]);
  }
  for (const id of changes.removed) records.delete(id);

  const counts = { nodes: 0, requests: 0, baseUrls: 0, tokens: 0 };
  const build = (id: string, top: boolean): WorkspaceNode | null => {
    const record = records.get(id);
    if (!record) return null;
    if (!top) {
      counts.nodes += 1;
      if (record.type === NODE_REQUEST) {
        counts.requests += 1;
        return { ...record } as WorkspaceNode;
      }
    }
    const children: WorkspaceNode[] = [];
    for (const c of lists.get(id) ?? []) {
      const child = build(c, false);
      if (child) children.push(child);
    }
    return { ...record, children } as WorkspaceNode;
  };
  const out: WorkspaceNode[] = [];
  for (const id of changes.projectOrder) {
    const project = build(id, true);
    if (!project) return null;
    const objects = (list: unknown) => (Array.isArray(list) ? list.filter((e) => e && typeof e === "object").length : 0);
    counts.baseUrls += objects(project.baseUrls);
    counts.tokens += objects(project.tokens);
    out.push(project);
  }
  const c = changes.counts;
  if (c.nodes !== counts.nodes || c.requests !== counts.requests || c.baseUrls !== counts.baseUrls || c.tokens !== counts.tokens) {
    return null;
  }
  return out;
}

export interface FakeDatabase {
  /** The stored tree now. */
  tree: WorkspaceNode[];
  /** The stored tree after each successful save, oldest first. */
  saves: WorkspaceNode[][];
  /** Runs before every save; a throw fails that save. */
  beforeSave: () => void;
}

/** Answers both save commands of `shell` from a stored tree that starts as `tree`. */
export function installFakeDatabase(shell: FakeShell, tree: readonly WorkspaceNode[]): FakeDatabase {
  const db: FakeDatabase = { tree: structuredClone([...tree]), saves: [], beforeSave: () => {} };
  const stored = (next: WorkspaceNode[]) => {
    db.tree = next;
    db.saves.push(next);
    return { status: "success" };
  };
  shell.on("local_data_save", (args) => {
    db.beforeSave();
    return stored(structuredClone(args.projects as WorkspaceNode[]));
  });
  shell.on("local_data_save_changes", (args) => {
    db.beforeSave();
    const next = applyChangeSet(db.tree, args.changes as ChangeSet);
    if (!next) throw CHANGES_DO_NOT_APPLY;
    return stored(structuredClone(next));
  });
  return db;
}
