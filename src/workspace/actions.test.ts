import { beforeEach, describe, expect, it, vi } from "vitest";
import { initAppearance } from "../appSettings";
import { createWorkspaceActions, resolveImportTarget, type WorkspaceActions } from "./actions";
import { getActiveIds, resetActiveIds, setActiveIds } from "./activeIds";
import { createWorkspaceStore, type WorkspaceStore } from "./store";

let store: WorkspaceStore;
let actions: WorkspaceActions;
let persist: ReturnType<typeof vi.fn>;
let flushNow: ReturnType<typeof vi.fn>;
let alerts: string[];

beforeEach(() => {
  localStorage.clear();
  resetActiveIds();
  store = createWorkspaceStore();
  store.replaceAll([
    { id: "pj-1", type: "project", children: [{ id: "fd-1", type: "folder", children: [{ id: "rq-1", type: "request", name: "R" }] }] },
    { id: "pj-2", type: "project", children: [{ id: "rq-b", type: "request", name: "B" }] },
  ]);
  persist = vi.fn();
  flushNow = vi.fn(async () => true);
  alerts = [];
  actions = createWorkspaceActions({
    store,
    sync: { persistStructure: persist, flushNow } as never,
    canDuplicate: () => true,
    alert: (text) => alerts.push(text),
  });
});

describe("edit actions", () => {
  it("schedules a write for a folder rename, not for a request edit", () => {
    actions.updateNode("fd-1", { name: "F" });
    expect(persist).toHaveBeenCalledTimes(1);
    actions.updateNode("rq-1", { name: "R2" });
    expect(persist).toHaveBeenCalledTimes(1);
    expect(store.isDirty("rq-1")).toBe(true);
    actions.updateNode("missing", { name: "x" });
    expect(persist).toHaveBeenCalledTimes(1);
  });

  it("new requests start with the default method", () => {
    localStorage.setItem("mirevox.defaultMethod", "POST");
    initAppearance();
    const id = actions.addNode("fd-1", "request")!;
    expect(store.getNode(id)!.method).toBe("POST");
    expect(actions.addNode("fd-1", "widget")).toBeNull();
  });

  it("deleting the active project makes the first remaining one active, and the last leaves none", () => {
    setActiveIds({ project: "pj-1", request: "rq-1", focusId: "fd-1" });
    actions.deleteNode("pj-1");
    expect(getActiveIds()).toMatchObject({ project: "pj-2", request: null, focusId: null });
    actions.deleteNode("pj-2");
    expect(getActiveIds().project).toBeNull();
  });

  it("moveNode reorders projects and refuses a folder into itself without a write", () => {
    expect(actions.moveNode("pj-2", "", 0)).toBe(true);
    expect(store.getProjectIds()).toEqual(["pj-2", "pj-1"]);
    persist.mockClear();
    expect(actions.moveNode("fd-1", "fd-1")).toBe(false);
    expect(persist).not.toHaveBeenCalled();
  });
});

describe("drafts and copies", () => {
  it("saves a draft into the first project when nothing is focused", async () => {
    const d = actions.newDraftRequest();
    setActiveIds({ project: null, focusId: null });
    await expect(actions.saveDraft(d)).resolves.toBe("pj-1");
    expect(store.getParentId(d)).toBe("pj-1");
    expect(flushNow).toHaveBeenCalledWith([d]);
    expect(getActiveIds()).toMatchObject({ project: "pj-1", request: d, focusId: d });
  });

  it("saves a draft into a new project when there is none", async () => {
    store.replaceAll([]);
    const d = actions.newDraftRequest();
    const container = await actions.saveDraft(d);
    expect(store.getNode(container)!.name).toBe("Imported");
  });

  it("a failed draft save alerts and queues a structural write", async () => {
    flushNow.mockRejectedValueOnce(new Error("database is locked"));
    const d = actions.newDraftRequest();
    await expect(actions.saveDraft(d, "fd-1")).resolves.toBeNull();
    expect(alerts).toHaveLength(1);
    expect(alerts[0]).toMatch(/^Could not save the request “.*”: another program is using the Mirevox database/);
    expect(store.getParentId(d)).toBe("fd-1");
    expect(persist).toHaveBeenCalled();
  });

  it("keeping an edit as a new request reverts the source and writes both", async () => {
    actions.updateNode("rq-1", { body: "edit" });
    const copy = await actions.duplicateEditedRequestAsNew("rq-1");
    expect(copy).toMatchObject({ name: "R (copy)", body: "edit" });
    expect(store.getNode("rq-1")!.body).toBe("");
    expect(flushNow).toHaveBeenCalledWith([(copy as { id: string }).id, "rq-1"]);
    const draft = actions.newDraftRequest();
    await expect(actions.duplicateEditedRequestAsNew(draft)).resolves.toBe(false);
    expect(alerts).toEqual(["Cannot place duplicated request — try saving from sidebar."]);
  });

  it("resolves import targets from the focus, a request's parent, then the active project", () => {
    setActiveIds({ focusId: "rq-1", project: "pj-2" });
    expect(resolveImportTarget(store)).toBe("fd-1");
    expect(resolveImportTarget(store, "pj-2")).toBe("pj-2");
    const d = store.createDraft();
    setActiveIds({ focusId: d });
    expect(resolveImportTarget(store)).toBe("pj-2");
  });
});
