// The import and export operations bound to the open workspace: graft, save, reveal; and
// what an export of a tree node needs from the store.
import { measureAsync, startSpan } from "../perf";
import { holdingClose } from "../shutdown";
import { resolveImportTarget } from "../workspace/actions";
import { setActiveIds } from "../workspace/activeIds";
import type { WorkspaceNode } from "../workspace/model";
import type { NodeRecord, WorkspaceStore } from "../workspace/store";
import { invalidTargetError } from "./errors";
import { scopeLabel, type Scope } from "./limits";
import { parseImportAsync, prepareImportWorker, releaseImportWorker } from "./parseAsync";
import { openImportFile, saveExport, type SavedExport } from "./files";
import type { ImportResult } from "./pipeline";
import { PLACEMENT, planImport } from "./placement";

export interface AppliedImport extends ImportResult {
  insertedIds: string[];
  containerId: string | null;
}

export interface ImportOptions {
  formatId?: string;
  targetId?: string | null;
  into?: boolean;
}

export interface ExportContext {
  node: WorkspaceNode;
  scope: Scope;
  name: string;
  project: NodeRecord | WorkspaceNode | null;
}

export interface WorkspaceImportDeps {
  store: WorkspaceStore;
  /**
   * Writes the tree at once with no request's unsaved edits (they stay unsaved, as after
   * any structural change); rejects with the save's error.
   */
  saveStructureNow: () => Promise<unknown>;
}

export interface WorkspaceTransfer {
  applyImport(result: ImportResult, options?: ImportOptions): Promise<AppliedImport>;
  importFromText(text: string, options?: ImportOptions): Promise<AppliedImport>;
  importFromDialog(options?: ImportOptions): Promise<AppliedImport | null>;
  importFromFile(file: Blob | null | undefined, options?: ImportOptions): Promise<AppliedImport>;
  exportNode(nodeId: string, options?: { formatId?: string }): Promise<SavedExport>;
  exportWorkspace(options?: { formatId?: string }): Promise<SavedExport>;
}

// The services value carries these operations. They are declared here, where they are made,
// and added to its shape from above; the root wires them in (setTransferServices).
declare module "../connection/services" {
  interface TransferServices
    extends Pick<WorkspaceTransfer, "exportNode" | "exportWorkspace" | "importFromText" | "importFromFile" | "importFromDialog" | "applyImport"> {}
}

export function resolveExportContext(store: WorkspaceStore, nodeId: string): ExportContext {
  const node = store.hasNode(nodeId) ? store.serializeNode(nodeId) : null;
  if (!node) throw invalidTargetError("Select a project, folder or request to export.");
  const projectId = node.type === "project" ? null : store.getProjectIdOf(nodeId);
  // The owning project as the store holds it; the writer only reads its base URLs and credentials.
  const project = projectId ? (store.serializeNode(projectId) ?? null) : null;
  return { node, scope: node.type as Scope, name: typeof node.name === "string" ? node.name : String(node.name ?? ""), project };
}

/** Settles once a frame has painted (or soon, where frames are not running: a hidden page). */
function afterNextPaint(): Promise<void> {
  return new Promise((resolve) => {
    if (typeof requestAnimationFrame !== "function") return void setTimeout(resolve, 0);
    const late = setTimeout(resolve, 100);
    requestAnimationFrame(() => {
      clearTimeout(late);
      setTimeout(resolve, 0);
    });
  });
}

/** A node with more nodes under it than this is grafted a turn at a time. */
const LARGE_GRAFT = 2000;
/** The page's time per turn of a large graft before it lets a frame paint. */
const GRAFT_TURN_MS = 16;
/** Nodes in a large graft's first turn; later turns take as many as the last one's pace allows. */
const FIRST_TURN_NODES = 256;

function nodesUnder(node: WorkspaceNode, stop: number): number {
  let count = 0;
  const stack = [node];
  while (stack.length > 0 && count <= stop) {
    const kids = stack.pop()!.children;
    if (!Array.isArray(kids)) continue;
    count += kids.length;
    for (const kid of kids) if (kid && typeof kid === "object") stack.push(kid);
  }
  return count;
}

export function createWorkspaceTransfer(deps: WorkspaceImportDeps): WorkspaceTransfer {
  const { store } = deps;

  /**
   * Inserts `node` with `insert`; a large one goes in as itself without children, then its
   * children a batch a turn, with the page free between turns: one task for ten thousand
   * requests held the window for a fifth of a second. Each batch is one change of the store,
   * so ten thousand siblings are not ten thousand copies of their list. Stops if the node goes
   * meanwhile.
   */
  async function graft(node: WorkspaceNode, insert: (node: WorkspaceNode) => string | null): Promise<string | null> {
    const children = node.children;
    if (!Array.isArray(children) || children.length < 2 || nodesUnder(node, LARGE_GRAFT) <= LARGE_GRAFT) return insert(node);
    const id = insert({ ...node, children: [] });
    if (!id) return null;
    let budget = FIRST_TURN_NODES;
    for (let at = 0; at < children.length && store.hasNode(id); ) {
      const started = performance.now();
      let end = at;
      let nodes = 0;
      while (end < children.length && (end === at || nodes < budget)) {
        const child = children[end++];
        nodes += 1 + (child && typeof child === "object" ? nodesUnder(child, budget) : 0);
      }
      store.insertSubtrees(id, children.slice(at, end));
      at = end;
      const ms = performance.now() - started;
      // Never under the first turn's: a turn also pays for the list it grows, and a budget sized
      // by that alone would shrink to a child a turn.
      budget = Math.max(FIRST_TURN_NODES, Math.min(budget * 4, Math.round((nodes * GRAFT_TURN_MS) / Math.max(ms, 1))));
      if (at < children.length) await new Promise((resolve) => setTimeout(resolve, 0));
    }
    return id;
  }

  // From the graft to the end of its save: a close in between would lose what was imported.
  function applyImport(result: ImportResult, options: ImportOptions = {}): Promise<AppliedImport> {
    return holdingClose(() => graftAndSave(result, options));
  }

  async function graftAndSave(result: ImportResult, options: ImportOptions): Promise<AppliedImport> {
    const endGraft = startSpan("import: graft");
    const plan = planImport(result, { into: options.into === true });
    const inserted: string[] = [];
    let containerId: string | null = null;
    if (plan.placement === PLACEMENT.ROOT) {
      for (const node of plan.nodes) {
        const id = await graft(node, (n) => {
          const { id: _drop, type: _type, ...rest } = n;
          return store.addProject({ ...rest, id: n.id });
        });
        if (id) inserted.push(id);
      }
    } else {
      const target = resolveImportTarget(store, options.targetId ?? null);
      containerId = target;
      for (const node of plan.nodes) {
        const id = await graft(node, (n) => store.insertSubtree(target, n));
        if (id) inserted.push(id);
      }
    }
    endGraft();
    if (inserted.length === 0) {
      throw invalidTargetError(`Could not import that ${scopeLabel(result.scope)} into the selected item.`);
    }
    // Let the new rows paint before the save serialises them: two shorter tasks with a frame
    // between, not one long one.
    await afterNextPaint();
    await measureAsync("import: save", () => deps.saveStructureNow());
    const first = inserted[0];
    const firstNode = store.getNode(first);
    setActiveIds((ids) => ({
      focusId: first,
      project: firstNode?.type === "project" ? first : (store.getProjectIdOf(first) ?? ids.project),
      request: firstNode?.type === "request" ? first : ids.request,
    }));
    return { ...result, warnings: plan.warnings, warningItems: plan.warningItems, insertedIds: inserted, containerId };
  }

  async function importFromText(text: string, options: ImportOptions = {}): Promise<AppliedImport> {
    const result = await parseImportAsync(text, { formatId: options.formatId });
    return applyImport(result, options);
  }

  return {
    applyImport,
    importFromText,
    async importFromDialog(options = {}) {
      prepareImportWorker();
      let file;
      try {
        file = await openImportFile();
      } finally {
        if (file?.status !== "ok") releaseImportWorker();
      }
      if (file.status === "cancelled") return null;
      return importFromText(file.text, options);
    },
    async importFromFile(file, options = {}) {
      if (!file) throw new Error("No file selected.");
      return importFromText(await file.text(), options);
    },
    async exportNode(nodeId, options = {}) {
      const ctx = resolveExportContext(store, nodeId);
      return saveExport(ctx.node, { formatId: options.formatId ?? "mirevox", scope: ctx.scope, name: ctx.name, project: ctx.project });
    },
    async exportWorkspace(options = {}) {
      return saveExport(store.serialize(), { formatId: options.formatId ?? "mirevox", scope: "workspace", name: "workspace" });
    },
  };
}
