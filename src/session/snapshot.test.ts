import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { getExpandedIds, hydrateExpansion, setExpanded } from "../tree/expansion";
import { clearSelection, getAnchor, getSelection, setSelection } from "../tree/selection";
import { getActiveIds, resetActiveIds, setActiveIds } from "../workspace/activeIds";
import { createWorkspaceStore, type WorkspaceStore } from "../workspace/store";
import { apply, collect, droppedDirtyMessage } from "./snapshot";
import * as session from "./store";

// p1 ─ f1 ─ r1 (binary body), r2 (multipart with a saved file row); p2 ─ r3
function fixture(): WorkspaceStore {
  const store = createWorkspaceStore();
  store.replaceAll([
    {
      id: "p1",
      type: "project",
      name: "API",
      children: [
        {
          id: "f1",
          type: "folder",
          name: "Users",
          children: [
            { id: "r1", type: "request", name: "Upload", method: "PUT", bodyType: "binary", rawBinaryBase64: "QUJD" },
            {
              id: "r2",
              type: "request",
              name: "Form",
              method: "POST",
              bodyType: "form-data",
              formData: [{ id: "row-saved", key: "doc", partType: "file", fileName: "a.pdf", fileData: "UERG", enabled: true }],
            },
          ],
        },
      ],
    },
    { id: "p2", type: "project", name: "Other", children: [{ id: "r3", type: "request", name: "List", method: "GET" }] },
  ]);
  return store;
}

let store: WorkspaceStore;
beforeEach(() => {
  store = fixture();
});
afterEach(() => {
  session.resetSession();
  hydrateExpansion([]);
  clearSelection();
  resetActiveIds();
});

describe("collect", () => {
  it("keeps layout, drafts and dirty edits, leaving attachment bytes out", () => {
    session.hydrateSession({
      openTabs: [{ id: "r1", requestId: "r1", projectId: "p1", name: "Upload", method: "PUT" }],
      activeTabId: "r1",
      tabUi: { r1: { subTab: "body", scroll: 3 }, r3: { other: 1 } },
      responseMeta: { r1: { status: 200, data: "big", sseLines: [], fromPreviousSession: true }, r3: "junk" },
    });
    setExpanded("p1", true);
    setSelection(["r1", "r2"], { anchor: "r1" });
    setActiveIds({ project: "p1", request: "r1" });
    store.update("r1", { name: "Upload v2", rawBinaryBase64: "WFla" });
    store.update("r2", { formData: [{ id: "row-saved", key: "doc2", partType: "file", fileName: "a.pdf", fileData: "UERG" }] });
    store.createDraft({ id: "d1", name: "Scratch", bodyType: "binary", rawBinaryBase64: "Wk", formData: [{ id: "x", fileData: "Zm9v" }] });

    const doc = collect(store);
    expect(doc.version).toBe(1);
    expect(doc.tabs).toEqual([{ id: "r1", requestId: "r1", projectId: "p1" }]);
    expect(doc.tabUi).toEqual({ r1: { subTab: "body" } });
    expect(doc.activeIds).toEqual({ project: "p1", request: "r1", urlId: null, tokenId: null, focusId: null });
    expect(doc.expansion).toEqual(["p1"]);
    expect(doc.selection).toEqual({ ids: ["r1", "r2"], anchor: "r1" });
    expect(doc.responseMeta).toEqual({ r1: { status: 200 } });
    expect(Object.keys(doc.dirty).sort()).toEqual(["r1", "r2"]);
    expect(doc.dirty.r1.name).toBe("Upload v2");
    expect("rawBinaryBase64" in doc.dirty.r1).toBe(false);
    expect(doc.dirty.r2.formData).toEqual([{ id: "row-saved", key: "doc2", partType: "file", fileName: "a.pdf" }]);
    expect(doc.drafts).toHaveLength(1);
    expect(doc.drafts[0]).toMatchObject({ id: "d1", name: "Scratch", formData: [{ id: "x" }] });
    expect("rawBinaryBase64" in doc.drafts[0]).toBe(false);
    expect(JSON.stringify(doc)).not.toMatch(/WFla|UERG|Zm9v/);
  });
});

describe("apply", () => {
  it("restores tabs once, in order, with names from the tree and the stored sub-tabs", () => {
    const { droppedDirty } = apply(
      {
        tabs: [
          { id: "r3", requestId: "r3", projectId: "p2" },
          { id: "r3", requestId: "r3" },
          { id: "gone", requestId: "gone" },
          { id: "f1", requestId: "f1" },
          { requestId: "r1", name: "stale name" },
          "junk",
        ],
        activeTabId: "gone",
        tabUi: { r1: { subTab: "headers" }, gone: { subTab: "body" } },
        responseMeta: { r3: { status: 404, data: "x", sseLines: ["a"] }, gone: { status: 1 } },
        expansion: ["p1", "missing", 7],
        selection: { ids: ["r1", "missing"], anchor: "missing" },
        activeIds: { project: "p2", request: "r2", urlId: "u9", tokenId: null, focusId: "missing" },
      },
      store,
    );
    expect(droppedDirty).toEqual([]);
    expect(session.getTabs()).toEqual([
      { id: "r3", requestId: "r3", projectId: "p2", name: "List", method: "GET" },
      { id: "r1", requestId: "r1", projectId: "p1", name: "Upload", method: "PUT" },
    ]);
    expect(session.getActiveTabId()).toBe("r3");
    expect(session.getAllTabUi()).toEqual({ r1: { subTab: "headers" } });
    expect(session.getAllResponseMeta()).toEqual({ r3: { status: 404, fromPreviousSession: true } });
    expect(getExpandedIds()).toEqual(["p1"]);
    expect([getSelection(), getAnchor()]).toEqual([["r1"], "r1"]);
    expect(getActiveIds()).toEqual({ project: "p2", request: "r3", urlId: "u9", tokenId: null, focusId: null });
  });

  it.each([
    ["an empty object", {}, { project: "p1", request: null }],
    ["null", null, { project: "pX", request: "r1" }],
    ["a non-object", "text", { project: "pX", request: "r1" }],
    ["keys of the wrong shape", { tabs: {}, drafts: "x", expansion: "p1", selection: { ids: "r1" }, dirty: [], tabUi: [], activeIds: 3 }, { project: "p1", request: null }],
  ])("%s gives a clean layout and clears drafts", (_name, doc, ids) => {
    session.hydrateSession({ openTabs: [{ id: "r1", requestId: "r1", projectId: "p1", name: "", method: "GET" }], activeTabId: "r1" });
    setExpanded("p1", true);
    setSelection(["r1"]);
    setActiveIds({ project: "pX", request: "r1" });
    store.createDraft({ id: "d-old" });
    expect(apply(doc, store)).toEqual({ droppedDirty: [] });
    expect(store.getDraftIds()).toEqual([]);
    expect(session.getTabs()).toEqual([]);
    expect(getExpandedIds()).toEqual([]);
    expect(getSelection()).toEqual([]);
    expect(getActiveIds()).toMatchObject(ids);
  });

  it("merges unsaved edits over the loaded request, keeping saved attachments by row id", () => {
    apply(
      {
        dirty: {
          r1: { name: "Upload v2", notAField: 1 },
          r2: {
            formData: [
              { id: "row-saved", key: "doc", partType: "file", fileName: "b.pdf" },
              { id: "row-new", key: "extra", partType: "file", fileName: "new.bin" },
            ],
          },
        },
      },
      store,
    );
    const r1 = store.getNode("r1")!;
    expect([r1.name, r1.rawBinaryBase64, "notAField" in r1]).toEqual(["Upload v2", "QUJD", false]);
    expect(store.getNode("r2")!.formData).toEqual([
      { id: "row-saved", key: "doc", partType: "file", fileName: "b.pdf", fileData: "UERG" },
      { id: "row-new", key: "extra", partType: "file", fileName: "new.bin", fileData: "" },
    ]);
    expect(store.isDirty("r1") && store.isDirty("r2")).toBe(true);
    store.revertToBaseline("r1");
    expect(store.getNode("r1")!.name).toBe("Upload");
  });

  it.each([
    [{ gone: { name: "x" } }, 1, "1 unsaved request edit could not be restored — its request no longer exists."],
    [{ gone: { name: "x" }, f1: { name: "y" }, r3: { name: "kept" } }, 2, "2 unsaved request edits could not be restored — their requests no longer exist."],
  ])("reports edits whose request is gone (%#)", (dirty, count, text) => {
    const { droppedDirty } = apply({ dirty }, store);
    expect(droppedDirty).toHaveLength(count);
    expect(droppedDirtyMessage(droppedDirty.length)).toBe(text);
  });

  it("recreates drafts with their ids but without attached files, before tabs are checked; each keeps the project it was opened in while that exists", () => {
    store.createDraft({ id: "d-old" });
    apply(
      {
        drafts: [{ id: "d1", name: "Scratch", formData: [{ id: "row", partType: "file", fileName: "f.txt", fileData: "Zm9v" }], rawBinaryBase64: "QQ" }, { name: "no id" }, { id: "d2", name: "Orphan" }],
        tabs: [
          { id: "d1", requestId: "d1", projectId: "p1" },
          { id: "d2", requestId: "d2", projectId: "p-deleted" },
        ],
      },
      store,
    );
    expect(store.getDraftIds()).toEqual(["d1", "d2"]);
    const draft = store.getNode("d1")!;
    expect(draft.rawBinaryBase64 ?? "").toBe("");
    expect((draft.formData as Record<string, unknown>[])[0].fileData ?? "").toBe("");
    expect(session.getTabs()).toEqual([
      { id: "d1", requestId: "d1", projectId: "p1", name: "Scratch", method: "GET" },
      { id: "d2", requestId: "d2", projectId: null, name: "Orphan", method: "GET" },
    ]);
    expect(getActiveIds().request).toBe("d1");
  });

  it("round-trips what collect wrote", () => {
    session.hydrateSession({
      openTabs: [{ id: "r2", requestId: "r2", projectId: "p1", name: "Form", method: "POST" }],
      activeTabId: "r2",
      tabUi: { r2: { subTab: "auth" } },
    });
    setExpanded("f1", true);
    setActiveIds({ project: "p1", request: "r2", focusId: "f1" });
    store.update("r3", { endpoint: "/v2" });
    const doc = JSON.parse(JSON.stringify(collect(store)));
    const fresh = fixture();
    session.resetSession();
    hydrateExpansion([]);
    apply(doc, fresh);
    expect(collect(fresh)).toEqual(doc);
    expect(fresh.getNode("r3")!.endpoint).toBe("/v2");
  });
});
