// The edit actions every component uses to change the tree: each calls the store and, when
// the store changed something, queues or performs the write the rule of editing asks for.
import { newRequestDefaults } from "../appSettings";
import { getActiveIds, setActiveIds } from "./activeIds";
import { NODE_PROJECT, NODE_REQUEST, isContainer } from "./model";
import { saveFailureText } from "./saveFailure";
import type { NodeRecord, SaveScope, WorkspaceStore } from "./store";

export const CANNOT_PLACE_DUPLICATE = "Cannot place duplicated request — try saving from sidebar.";

/** The container where a folder or request import, or a saved draft, lands. */
export function resolveImportTarget(store: WorkspaceStore, targetId?: string | null): string {
  const ids = getActiveIds();
  for (const id of [targetId, ids.focusId, ids.project]) {
    const node = store.getNode(id);
    if (!node) continue;
    if (isContainer(node)) return node.id;
    const parent = store.getParentId(node.id);
    if (parent) return parent;
  }
  const first = store.getProjectIds()[0];
  if (first) return first;
  // Its write goes with the caller's write.
  return store.addProject({ name: "Imported" });
}

export interface WorkspaceActions {
  addNode(parentId: string | null, type: string): string | null;
  updateNode(id: string, fields: Record<string, unknown>): void;
  deleteNode(id: string): void;
  moveNode(id: string, newParentId: string, index?: number): boolean;
  copyNode(sourceId: string, parentId: string, index?: number): string | null;
  moveNodes(ids: readonly string[], newParentId: string, index?: number): string[];
  copyNodes(ids: readonly string[], parentId: string, index?: number): string[];
  revertRequestToSaved(id: string): boolean;
  newDraftRequest(overrides?: Record<string, unknown>): string;
  discardDraft(id: string): boolean;
  saveDraft(draftId: string, targetId?: string | null): Promise<string | null>;
  duplicateEditedRequestAsNew(id: string): Promise<NodeRecord | false>;
  duplicateRequestAsNew(id: string): NodeRecord | false;
}

/** The two writes an edit asks of the save path, which hands them in from above. */
export interface EditWrites {
  /** Queues the debounced structural write. */
  persistStructure(): void;
  /** Writes at once, carrying only the given scope's request edits; rejects with the save's error. */
  flushNow(scope?: SaveScope): Promise<unknown>;
}

export interface WorkspaceActionsDeps {
  store: WorkspaceStore;
  sync: EditWrites;
  /** Duplication is offered for a local connection only. */
  canDuplicate: () => boolean;
  alert?: (text: string) => void;
}

function message(err: unknown): string {
  if (err instanceof Error && err.message) return err.message;
  if (typeof err === "string" && err) return err;
  return "Save failed";
}

export function createWorkspaceActions(deps: WorkspaceActionsDeps): WorkspaceActions {
  const { store, sync } = deps;
  const alert = deps.alert ?? ((text: string) => typeof window !== "undefined" && window.alert?.(text));

  // An immediate write of one scope. A failure is shown, and a structural write is queued so
  // the nodes it placed reach the disk through the retry ladder (they read as saved in memory).
  async function writeNow(scope: string[]): Promise<boolean> {
    try {
      await sync.flushNow(scope);
      return true;
    } catch (err) {
      alert(saveFailureText(scope, store, message(err)));
      sync.persistStructure();
      return false;
    }
  }

  return {
    addNode(parentId, type) {
      let id: string | null = null;
      if (type === NODE_PROJECT) id = store.addProject();
      else if (type === NODE_REQUEST) id = parentId ? store.addChild(parentId, type, { ...newRequestDefaults() }) : null;
      else if (type === "folder") id = parentId ? store.addChild(parentId, type) : null;
      if (id) sync.persistStructure();
      return id;
    },

    updateNode(id, fields) {
      const node = store.getNode(id);
      if (!node) return;
      store.update(id, fields);
      if (node.type !== NODE_REQUEST) sync.persistStructure();
    },

    deleteNode(id) {
      if (!store.remove(id)) return;
      const ids = getActiveIds();
      const patch: Record<string, string | null> = {};
      if (ids.focusId && !store.hasNode(ids.focusId)) patch.focusId = null;
      if (ids.request && !store.hasNode(ids.request)) patch.request = null;
      if (ids.project && !store.hasNode(ids.project)) patch.project = store.getProjectIds()[0] ?? null;
      setActiveIds(patch);
      sync.persistStructure();
    },

    moveNode(id, newParentId, index = -1) {
      const node = store.getNode(id);
      if (!node) return false;
      const ok = node.type === NODE_PROJECT ? store.moveProject(id, index) : store.move(id, newParentId, index);
      if (ok) sync.persistStructure();
      return ok;
    },

    copyNode(sourceId, parentId, index = -1) {
      const id = store.copyTo(sourceId, parentId, index);
      if (id) sync.persistStructure();
      return id;
    },

    moveNodes(ids, newParentId, index = -1) {
      const moved = store.moveMany(ids, newParentId, index);
      if (moved.length > 0) sync.persistStructure();
      return moved;
    },

    copyNodes(ids, parentId, index = -1) {
      const copies = store.copyMany(ids, parentId, index);
      if (copies.length > 0) sync.persistStructure();
      return copies;
    },

    revertRequestToSaved(id) {
      return store.revertToBaseline(id);
    },

    newDraftRequest(overrides = {}) {
      const id = store.createDraft({ ...newRequestDefaults(), ...overrides });
      setActiveIds({ request: id, focusId: id });
      return id;
    },

    discardDraft(id) {
      const ok = store.discardDraft(id);
      if (ok && getActiveIds().request === id) setActiveIds({ request: null });
      return ok;
    },

    async saveDraft(draftId, targetId) {
      if (!store.isDraft(draftId)) return null;
      const container = resolveImportTarget(store, targetId);
      if (!store.promoteDraft(draftId, container)) return null;
      // The draft alone: promoting one scratch request commits no other tab's unsaved edits.
      if (!(await writeNow([draftId]))) return null;
      setActiveIds((ids) => ({
        project: store.getProjectIdOf(draftId) ?? ids.project,
        request: draftId,
        focusId: draftId,
      }));
      return container;
    },

    async duplicateEditedRequestAsNew(id) {
      const node = store.getNode(id);
      if (!node || node.type !== NODE_REQUEST) return false;
      const copyId = store.duplicate(id);
      if (!copyId) {
        alert(CANNOT_PLACE_DUPLICATE);
        return false;
      }
      store.revertToBaseline(id);
      if (!(await writeNow([copyId, id]))) return false;
      return store.getNode(copyId) ?? false;
    },

    duplicateRequestAsNew(id) {
      if (!deps.canDuplicate()) return false;
      const copyId = store.duplicate(id);
      if (!copyId) return false;
      sync.persistStructure();
      return store.getNode(copyId) ?? false;
    },
  };
}
