// The session document: what reopening a workspace as it was left needs, read from the live
// stores (`collect`) and written back into them (`apply`). Pure: no I/O here.
import { getActiveIds, setActiveIds } from "../workspace/activeIds";
import { NODE_REQUEST, REQUEST_FIELDS } from "../workspace/model";
import type { NodeRecord, WorkspaceStore } from "../workspace/store";
import { getExpandedIds, hydrateExpansion } from "../tree/expansion";
import { clearSelection, getAnchor, getSelection, setSelection } from "../tree/selection";
import {
  getActiveTabId,
  getAllResponseMeta,
  getAllTabUi,
  getTabs,
  hydrateSession,
  resetSession,
  tabProjectOf,
  type TabRecord,
} from "./store";

export const SESSION_VERSION = 1;

/** Keys holding attachment bytes: left out of the document, so the saved bytes survive a restore. */
export const BINARY_FIELDS = ["rawBinaryBase64"] as const;

const RESPONSE_DROPPED = ["data", "sseLines", "fromPreviousSession"] as const;

type Obj = Record<string, unknown>;

export interface SessionDocument {
  version: number;
  tabs: { id: string; requestId: string; projectId: string | null }[];
  activeTabId: string | null;
  tabUi: Record<string, { subTab: unknown }>;
  activeIds: { project: string | null; request: string | null; urlId: string | null; tokenId: string | null; focusId: string | null };
  expansion: string[];
  selection: { ids: string[]; anchor: string | null };
  drafts: Obj[];
  dirty: Record<string, Obj>;
  responseMeta: Record<string, Obj>;
}

export interface ApplyResult {
  droppedDirty: string[];
}

function isObj(value: unknown): value is Obj {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

const str = (value: unknown): string | null => (typeof value === "string" && value !== "" ? value : null);

function withoutFilePayloads(fields: Obj): Obj {
  const out: Obj = { ...fields };
  for (const key of BINARY_FIELDS) delete out[key];
  if (Array.isArray(out.formData)) {
    out.formData = out.formData.map((row) => {
      if (!isObj(row) || !("fileData" in row)) return row;
      const { fileData: _bytes, ...rest } = row;
      return rest;
    });
  }
  return out;
}

function requestFieldsOf(node: Obj): Obj {
  const out: Obj = {};
  for (const key of REQUEST_FIELDS) if (key in node) out[key] = node[key];
  return out;
}

function withoutKeys(record: Obj, keys: readonly string[]): Obj {
  const out: Obj = { ...record };
  for (const key of keys) delete out[key];
  return out;
}

export function collect(store: WorkspaceStore): SessionDocument {
  const tabs = getTabs().map((tab) => ({ id: tab.id, requestId: tab.requestId, projectId: tab.projectId ?? null }));
  const tabUi: Record<string, { subTab: unknown }> = {};
  for (const [id, ui] of Object.entries(getAllTabUi())) if (ui.subTab != null && ui.subTab !== "") tabUi[id] = { subTab: ui.subTab };
  const ids = getActiveIds();
  const drafts: Obj[] = [];
  for (const id of store.getDraftIds()) {
    const node = store.serializeNode(id);
    if (node) drafts.push(withoutFilePayloads(node as unknown as Obj));
  }
  // Only the requests the store reports dirty: the document is written on every keystroke.
  const dirty: Record<string, Obj> = {};
  for (const id of store.getDirtyIds()) {
    if (store.isDraft(id)) continue;
    const node = store.getNode(id);
    if (node) dirty[id] = withoutFilePayloads(requestFieldsOf(node));
  }
  const responseMeta: Record<string, Obj> = {};
  for (const [id, meta] of Object.entries(getAllResponseMeta())) {
    if (isObj(meta)) responseMeta[id] = withoutKeys(meta, RESPONSE_DROPPED);
  }
  return {
    version: SESSION_VERSION,
    tabs,
    activeTabId: getActiveTabId(),
    tabUi,
    activeIds: { project: ids.project, request: ids.request, urlId: ids.urlId, tokenId: ids.tokenId, focusId: ids.focusId },
    expansion: getExpandedIds(),
    selection: { ids: [...getSelection()], anchor: getAnchor() },
    drafts,
    dirty,
    responseMeta,
  };
}

const isRequestNode = (node: NodeRecord | undefined): node is NodeRecord => !!node && node.type === NODE_REQUEST;

// A dirty entry's form rows carry no bytes: each takes the loaded row's bytes by row id, and a
// row the saved copy does not have gets an empty file.
function mergeFormFiles(entry: Obj, loaded: NodeRecord): Obj {
  if (!Array.isArray(entry.formData)) return entry;
  const saved = new Map<unknown, unknown>();
  if (Array.isArray(loaded.formData)) {
    for (const row of loaded.formData) if (isObj(row) && row.id != null) saved.set(row.id, row.fileData);
  }
  return {
    ...entry,
    formData: entry.formData.map((row) => {
      if (!isObj(row) || "fileData" in row) return row;
      const bytes = row.id != null ? saved.get(row.id) : undefined;
      return { ...row, fileData: typeof bytes === "string" ? bytes : "" };
    }),
  };
}

function discardDrafts(store: WorkspaceStore): void {
  for (const id of [...store.getDraftIds()]) store.discardDraft(id);
}

export function apply(doc: unknown, store: WorkspaceStore): ApplyResult {
  // Drafts first: a tab or the active ids may point at one.
  discardDrafts(store);
  if (isObj(doc) && Array.isArray(doc.drafts)) {
    for (const draft of doc.drafts) if (isObj(draft) && str(draft.id)) store.createDraft(withoutFilePayloads(draft));
  }
  if (!isObj(doc)) {
    resetSession();
    hydrateExpansion([]);
    clearSelection();
    return { droppedDirty: [] };
  }

  const droppedDirty: string[] = [];
  if (isObj(doc.dirty)) {
    for (const [id, entry] of Object.entries(doc.dirty)) {
      const node = store.getNode(id);
      if (!isRequestNode(node)) {
        droppedDirty.push(id);
        continue;
      }
      if (!isObj(entry)) continue;
      const fields = mergeFormFiles(requestFieldsOf(entry), node);
      store.update(id, fields);
    }
  }

  const tabs: TabRecord[] = [];
  const taken = new Set<string>();
  for (const raw of Array.isArray(doc.tabs) ? doc.tabs : []) {
    const requestId = isObj(raw) ? str(raw.requestId) : null;
    if (!requestId || taken.has(requestId)) continue;
    const node = store.getNode(requestId);
    if (!isRequestNode(node)) continue;
    taken.add(requestId);
    tabs.push({
      id: requestId,
      requestId,
      projectId: tabProjectOf(store, requestId, isObj(raw) ? str(raw.projectId) : null),
      name: String(node.name ?? ""),
      method: String(node.method ?? "GET"),
    });
  }
  const storedActive = str(doc.activeTabId);
  const activeTabId = storedActive && taken.has(storedActive) ? storedActive : (tabs[0]?.id ?? null);

  const storedUi = isObj(doc.tabUi) ? doc.tabUi : {};
  const tabUi: Record<string, Obj> = {};
  for (const tab of tabs) {
    const ui = storedUi[tab.id];
    if (isObj(ui) && ui.subTab != null && ui.subTab !== "") tabUi[tab.id] = { subTab: ui.subTab };
  }

  const expansion = (Array.isArray(doc.expansion) ? doc.expansion : []).filter((id): id is string => !!str(id) && store.hasNode(id as string));
  const sel = isObj(doc.selection) ? doc.selection : {};
  const selected = (Array.isArray(sel.ids) ? sel.ids : []).filter((id): id is string => !!str(id) && store.hasNode(id as string));
  const storedAnchor = str(sel.anchor);
  const anchor = storedAnchor && store.hasNode(storedAnchor) ? storedAnchor : (selected[selected.length - 1] ?? null);

  const stored = isObj(doc.activeIds) ? doc.activeIds : {};
  const project = str(stored.project);
  const focus = str(stored.focusId);
  const activeIds = {
    project: project && store.hasNode(project) ? project : (store.getProjectIds()[0] ?? null),
    request: activeTabId,
    urlId: str(stored.urlId),
    tokenId: str(stored.tokenId),
    focusId: focus && store.hasNode(focus) ? focus : null,
  };

  const storedMeta = isObj(doc.responseMeta) ? doc.responseMeta : {};
  const responseMeta: Record<string, Obj> = {};
  for (const tab of tabs) {
    const meta = storedMeta[tab.id];
    if (isObj(meta)) responseMeta[tab.id] = { ...withoutKeys(meta, ["data", "sseLines"]), fromPreviousSession: true };
  }

  hydrateExpansion(expansion);
  if (selected.length > 0) setSelection(selected, { anchor });
  else clearSelection();
  // Tabs before the active ids: the main area opens a tab when the active request changes.
  hydrateSession({ openTabs: tabs, activeTabId, tabUi, responseMeta });
  setActiveIds(activeIds);
  return { droppedDirty };
}

/** The alert for unsaved edits whose request is gone. */
/** The native side answers this in place of a stored document it could not read. */
export function isDamagedDocument(doc: unknown): boolean {
  return isObj(doc) && doc.damaged === true;
}

export function droppedDirtyMessage(count: number): string {
  return (
    `${count} unsaved request edit${count === 1 ? "" : "s"} could not be restored — ` +
    `${count === 1 ? "its request no longer exists" : "their requests no longer exist"}.`
  );
}
