import { beforeEach, describe, expect, it, vi } from "vitest";
import { getActiveIds, resetActiveIds, setActiveIds } from "../workspace/activeIds";
import { createProject, createRequest } from "../workspace/model";
import { createWorkspaceStore, type WorkspaceStore } from "../workspace/store";
import { parseImport, serializeExport } from "./pipeline";
import { planImport } from "./placement";
import { reportImport, warningLines, workspaceTransferServices } from "./TransferContext";
import { resolveExportContext, type WorkspaceTransfer } from "./useWorkspaceImport";
import type { WarningItem } from "./warnings";

let store: WorkspaceStore;
let transfer: WorkspaceTransfer;
let flushNow: ReturnType<typeof vi.fn>;
let persist: ReturnType<typeof vi.fn>;

const postman = JSON.stringify({
  info: { name: "Svc", schema: "https://schema.getpostman.com/json/collection/v2.1.0/collection.json" },
  variable: [{ key: "baseUrl", value: "https://svc.example.com" }],
  item: [{ name: "Ping", request: { method: "GET", url: "{{baseUrl}}/ping" } }],
});

beforeEach(() => {
  resetActiveIds();
  store = createWorkspaceStore();
  store.replaceAll([
    { id: "pj-1", type: "project", name: "One", children: [{ id: "fd-1", type: "folder", name: "F", children: [{ id: "rq-1", type: "request", name: "R" }] }] },
    { id: "pj-2", type: "project", name: "Two", children: [] },
  ]);
  flushNow = vi.fn(async () => true);
  persist = vi.fn();
  transfer = workspaceTransferServices({ store, sync: { flushNow, persistStructure: persist } } as never);
});

describe("placement", () => {
  const result = (scope: string, nodes: unknown[]) => ({ scope, nodes, warnings: ["w"] }) as never;
  it.each([
    ["workspace", false, "root", "project"],
    ["project", false, "root", "project"],
    ["workspace", true, "child", "folder"],
    ["project", true, "child", "folder"],
    ["folder", false, "child", "folder"],
    ["request", false, "child", "request"],
  ])("%s, into %s → %s", (scope, into, placement, type) => {
    const node = scope === "request" ? createRequest() : scope === "folder" ? { id: "f", type: "folder", children: [] } : createProject();
    const plan = planImport(result(scope, [node]), { into });
    expect(plan.placement).toBe(placement);
    expect(plan.nodes[0].type).toBe(type);
  });

  it("warns when a demoted project had settings or variables, and keeps neither", () => {
    const project = createProject({
      name: "Svc",
      baseUrls: [{ id: "b", name: "Default", value: "https://x" }],
      variables: [{ id: "v", name: "a", value: "1" }],
    });
    const plan = planImport(result("project", [project, createProject({ name: "Empty" })]), { into: true });
    expect(plan.warnings).toEqual([
      "w",
      '"Svc" was imported as a folder, so its base URL and auth were not kept — the destination project\'s settings apply.',
      '"Svc" was imported as a folder, so its 1 project variable was not kept.',
    ]);
    expect(plan.nodes[0]).not.toHaveProperty("variables");
    expect(plan.nodes[0]).not.toHaveProperty("baseUrls");
  });
});

describe("applying an import", () => {
  it("puts a Postman collection at the root from the Data menu, even with a folder focused", async () => {
    setActiveIds({ focusId: "fd-1", project: "pj-1" });
    const applied = await transfer.importFromText(postman, { targetId: "fd-1", into: false });
    expect(applied.containerId).toBeNull();
    const id = applied.insertedIds[0];
    expect(store.getProjectIds()).toEqual(["pj-1", "pj-2", id]);
    expect(getActiveIds()).toMatchObject({ focusId: id, project: id });
    expect(store.isDirty(store.getChildIds(id)[0])).toBe(false);
  });

  it("puts it inside a chosen folder as a folder, with the warning", async () => {
    const applied = await transfer.importFromText(postman, { targetId: "fd-1", into: true });
    expect(applied.containerId).toBe("fd-1");
    expect(store.getNode(applied.insertedIds[0])!.type).toBe("folder");
    expect(store.getChildIds("fd-1")).toHaveLength(2);
    expect(applied.warnings[0]).toMatch(/^"Svc" was imported as a folder/);
  });

  it("lands a cURL request in the active project and opens it; with no project, in a new \"Imported\" one", async () => {
    setActiveIds({ project: "pj-2" });
    const applied = await transfer.importFromText("curl https://x.io/a");
    const id = applied.insertedIds[0];
    expect(store.getParentId(id)).toBe("pj-2");
    expect(getActiveIds()).toMatchObject({ focusId: id, request: id, project: "pj-2" });

    store.replaceAll([]);
    resetActiveIds();
    const again = await transfer.importFromText("curl https://x.io/a");
    const project = store.getNode(store.getProjectIds()[0])!;
    expect(project.name).toBe("Imported");
    expect(store.getParentId(again.insertedIds[0])).toBe(project.id);
  });

  it("turns a workspace envelope of three projects into three folders of the chosen folder", async () => {
    const text = serializeExport([createProject({ name: "a" }), createProject({ name: "b" }), createProject({ name: "c" })], { scope: "workspace" }).text;
    const applied = await transfer.importFromText(text, { targetId: "fd-1", into: true });
    expect(applied.insertedIds.map((id) => store.getNode(id)!.type)).toEqual(["folder", "folder", "folder"]);
  });

  // A turn that seems slow (the clock moves 100 ms a read) must not shrink the batches to a request each.
  it.each([1, 100])("grafts a large flat collection a batch of its requests at a time, not one change of their list per request (%i ms a read)", async (step) => {
    const flat = JSON.stringify({
      info: { name: "Flat", schema: "https://schema.getpostman.com/json/collection/v2.1.0/collection.json" },
      item: Array.from({ length: 3000 }, (_, r) => ({ name: `R${r}`, request: { method: "GET", url: `/r/${r}` } })),
    });
    const result = parseImport(flat);
    const project = result.nodes[0];
    const whole = createWorkspaceStore();
    whole.addProject({ ...project, id: project.id });
    let clock = 0;
    vi.spyOn(performance, "now").mockImplementation(() => (clock += step));
    try {
      // Each change of the list copies it: one per request made ten thousand siblings cost minutes.
      let changes = 0;
      let watching = false;
      store.subscribeRoot(() => {
        if (watching || !store.getProjectIds().includes(project.id)) return;
        watching = true;
        store.subscribeChildren(project.id, () => (changes += 1));
      });
      await transfer.applyImport(result);
      expect(store.serializeNode(project.id)).toEqual(whole.serializeNode(project.id));
      expect(changes).toBeGreaterThan(1);
      expect(changes).toBeLessThanOrEqual(12);
    } finally {
      vi.restoreAllMocks();
    }
  });

  it("grafts a large collection a turn at a time into the same tree as at once, at the root and inside a folder", async () => {
    const big = JSON.stringify({
      info: { name: "Big", schema: "https://schema.getpostman.com/json/collection/v2.1.0/collection.json" },
      item: Array.from({ length: 60 }, (_, f) => ({ name: `F${f}`, item: Array.from({ length: 40 }, (_, r) => ({ name: `R${f}-${r}`, request: { method: "GET", url: `/r/${r}` } })) })),
    });
    const result = parseImport(big);
    const project = result.nodes[0];
    const whole = createWorkspaceStore();
    whole.replaceAll([]);
    whole.addProject({ ...project, id: project.id });
    // A clock that moves a millisecond each time it is read: a turn grafts a few folders.
    let clock = 0;
    vi.spyOn(performance, "now").mockImplementation(() => (clock += 1));
    try {
      let turns = 0;
      const applying = transfer.applyImport(result);
      const counting = (async () => {
        for (; !store.getProjectIds().includes(project.id) || store.getChildIds(project.id).length < 60; turns++) await new Promise((r) => setTimeout(r, 0));
      })();
      const applied = await applying;
      await counting;
      expect(turns).toBeGreaterThan(1);
      expect(applied.insertedIds).toEqual([project.id]);
      expect(store.serializeNode(project.id)).toEqual(whole.serializeNode(project.id));
      expect(flushNow).toHaveBeenCalledTimes(1);

      const into = await transfer.applyImport(parseImport(big), { targetId: "fd-1", into: true });
      const folder = store.serializeNode(into.insertedIds[0])!;
      expect(folder.children!.map((f) => [f.name, f.children!.length])).toEqual(Array.from({ length: 60 }, (_, f) => [`F${f}`, 40]));
    } finally {
      vi.restoreAllMocks();
    }
  });

  it("writes the import without any unsaved request edit", async () => {
    store.update("rq-1", { name: "edited" });
    expect(store.isDirty("rq-1")).toBe(true);
    await transfer.importFromText("curl https://x.io/a");
    expect(flushNow).toHaveBeenCalledExactlyOnceWith([]);
    expect(store.isDirty("rq-1")).toBe(true);
    // What such a write carries: the request at its saved copy.
    const written = store.serializeForSave([]);
    expect(written[0].children![0].children![0].name).toBe("R");
  });

  it("rejects with the save's error, keeps the nodes and leaves the write to the retry ladder", async () => {
    flushNow.mockRejectedValueOnce(new Error("disk full"));
    await expect(transfer.importFromText("curl https://x.io/a")).rejects.toThrow("disk full");
    expect(persist).toHaveBeenCalledOnce();
    expect(store.getChildIds("pj-1")).toHaveLength(2);
  });

  it("changes nothing for a file it refuses", async () => {
    const before = JSON.stringify(store.serialize());
    await expect(transfer.importFromText("not an import")).rejects.toThrow(/Unrecognized file/);
    expect(JSON.stringify(store.serialize())).toBe(before);
    expect(flushNow).not.toHaveBeenCalled();
  });
});

describe("reporting and exporting", () => {
  it("alerts only when an import left warnings", () => {
    const alerts: string[] = [];
    const applied = { ...parseImport("curl https://x.io --frob"), insertedIds: ["x"], containerId: null };
    reportImport(applied, (t) => alerts.push(t));
    reportImport({ ...applied, warnings: [] }, (t) => alerts.push(t));
    expect(alerts).toEqual(['Imported 1 item from cURL.\n\ncurl option "--frob" has no Mirevox equivalent and was ignored.']);
  });

  // A box taller than the screen cannot be read, and a cut list loses what it cuts: one line a kind.
  it("gives each kind of warning of a large import one line, the last one raised too", async () => {
    const post = (name: string, body: unknown) => ({ name, request: { method: "POST", url: "/x", body } });
    const item = [
      ...Array.from({ length: 30 }, (_, i) => post(`Off ${i}`, { mode: "raw", raw: "x", disabled: true })),
      ...Array.from({ length: 20 }, (_, i) => post(`Up ${i}`, { mode: "formdata", formdata: [{ key: "f", type: "file", src: `/tmp/f${i}.bin` }] })),
      post("Up 20", { mode: "formdata", formdata: [{ key: "f", type: "file", src: "/tmp/g.bin" }, { key: "h", type: "file", src: "/tmp/h.bin" }] }),
      { name: "Scripted", event: [{ listen: "prerequest", script: { exec: ["pm.variables.set('a', 1)"] } }], request: "/s" },
    ];
    const applied = await transfer.importFromText(JSON.stringify({ info: { name: "Big", schema: "https://schema.getpostman.com/json/collection/v2.1.0/collection.json" }, item }));
    expect(applied.warnings).toHaveLength(52);
    const alerts: string[] = [];
    reportImport(applied, (t) => alerts.push(t));
    expect(alerts[0].split("\n")).toEqual([
      "Imported 53 items from Postman.",
      "",
      '"Off 0" has its body turned off, so Postman sends none; it was imported without a body. The same goes for "Off 1", "Off 2", "Off 3" and 26 more.',
      '"Up 0" uploads f0.bin in its form; an import carries file names, not contents, so that part is empty — pick the file on the request before sending. The same goes for "Up 1" (f1.bin); "Up 2" (f2.bin); "Up 3" (f3.bin); and 17 more with other files.',
      '"Scripted" runs a Postman pre-request script, which Mirevox does not run, so what it sets (variables, headers) is not applied.',
    ]);
  });

  const items: WarningItem[] = ["A", "B", "C", "D"].map((subject) => ({ text: `"${subject}" x.`, about: { kind: "k", subject } }));
  it.each([
    ["one other item", ['"A" x.', '"B" x.'], ['"A" x. The same goes for "B".']],
    ["three others, each named", ['"A" x.', '"B" x.', '"C" x.', '"D" x.'], ['"A" x. The same goes for "B", "C" and "D".']],
    ["texts of no kind stand alone, in the order raised", ["lone", '"A" x.', "y", '"B" x.'], ["lone", '"A" x. The same goes for "B".', "y"]],
  ])("joins warnings of one kind: %s", (_label, texts, lines) => {
    expect(warningLines(texts, items.filter((i) => texts.includes(i.text)))).toEqual(lines);
  });

  it("gives the cURL writer the owning project of a request", () => {
    store.replaceAll([createProject({ id: "pj-x", baseUrls: [{ id: "b", name: "Default", value: "https://api.example.com" }], children: [createRequest({ id: "rq-x", endpoint: "/a" })] })]);
    const ctx = resolveExportContext(store, "rq-x");
    expect(ctx.project!.id).toBe("pj-x");
    expect(serializeExport(ctx.node, { formatId: "curl", project: ctx.project }).text).toContain("curl https://api.example.com/a");
    expect(() => resolveExportContext(store, "missing")).toThrow("Select a project, folder or request to export.");
  });
});
