import { describe, expect, it, vi } from "vitest";
import { normalizeWorkspace, type WorkspaceNode } from "./model";
import { applyChangeSet } from "../testing/fakeDatabase";
import { MAX_NODE_DEPTH, createWorkspaceStore, idHash, type WorkspaceStore } from "./store";

function tree() {
  return [
    {
      id: "pj-1",
      type: "project",
      name: "P",
      children: [
        {
          id: "fd-a",
          type: "folder",
          name: "A",
          children: [{ id: "fd-b", type: "folder", name: "B", children: [{ id: "fd-c", type: "folder", name: "C", children: [] }] }],
        },
        { id: "rq-1", type: "request", name: "One", body: "x" },
        { id: "rq-2", type: "request", name: "Two" },
        { id: "rq-3", type: "request", name: "Three" },
      ],
    },
    { id: "pj-2", type: "project", name: "Q", children: [{ id: "fd-q", type: "folder", name: "Q1", children: [] }] },
  ];
}

function loaded(): WorkspaceStore {
  const store = createWorkspaceStore();
  store.replaceAll(tree());
  return store;
}

describe("loading", () => {
  it("replaceAll of a version-1 tree matches its normalised form, with nothing dirty", () => {
    const v1 = [{ id: "pj-1", name: "P", collections: [{ id: "c1", requests: [{ id: "r1", method: "GET" }] }], requests: [{ id: "r2", endpoint: "/" }] }];
    const store = createWorkspaceStore();
    store.replaceAll(v1);
    const strip = (nodes: unknown): unknown => JSON.parse(JSON.stringify(nodes, (k, v) => (k === "baseUrls" ? undefined : v)));
    expect(strip(store.serialize())).toEqual(strip(normalizeWorkspace(v1)));
    expect(store.anyDirty()).toBe(false);
    expect(store.getChildIds("c1")).toEqual(["r1"]);
  });

  it("re-identifies repeated ids instead of losing one of the nodes", () => {
    const store = createWorkspaceStore();
    store.replaceAll([
      {
        id: "pj-1",
        type: "project",
        children: [
          { id: "rq-dup", type: "request", name: "first" },
          { id: "rq-dup", type: "request", name: "second" },
        ],
      },
      { id: "pj-1", type: "project", name: "twin" },
    ]);
    const ids = store.getChildIds("pj-1");
    expect(ids).toHaveLength(2);
    expect(ids[0]).toBe("rq-dup");
    expect(ids[1]).toMatch(/^rq-/);
    expect(ids[1]).not.toBe("rq-dup");
    expect(store.getNode(ids[1])!.name).toBe("second");
    expect(store.getProjectIds()).toHaveLength(2);
    expect(new Set(store.getProjectIds()).size).toBe(2);
    expect(JSON.stringify(store.serialize())).toContain("first");
    expect(store.anyDirty()).toBe(false);
  });

  it("notifies root, replace and every watched node", () => {
    const store = loaded();
    const calls: string[] = [];
    store.subscribeRoot(() => calls.push("root"));
    store.subscribeReplace(() => calls.push("replace"));
    store.subscribeNode("rq-1", () => calls.push("node"));
    store.subscribeAny(() => calls.push("any"));
    store.replaceAll(tree());
    expect(calls).toEqual(["root", "replace", "node", "any"]);
  });
});

describe("dirty tracking", () => {
  it("follows the saved text, back and forth", () => {
    const store = loaded();
    store.update("rq-1", { name: "One" });
    expect(store.isDirty("rq-1")).toBe(false);
    store.update("rq-1", { name: "Uno" });
    expect(store.isDirty("rq-1")).toBe(true);
    store.update("rq-1", { name: "One" });
    expect(store.isDirty("rq-1")).toBe(false);
  });

  it("compares a body as it stands, without serialising megabytes on every edit", () => {
    const store = loaded();
    const big = `{\n${'  "key": "value",\n'.repeat(50000)}}`;
    const stringify = vi.spyOn(JSON, "stringify");
    try {
      const cases: [string, unknown, boolean][] = [
        ["rq-1", big, true],
        ["rq-1", `${big} `, true],
        ["rq-1", "x", false],
        ["rq-1", undefined, true],
        ["rq-2", "", false],
        ["rq-2", big, true],
      ];
      for (const [id, body, dirty] of cases) {
        store.update(id, { body });
        expect(store.isDirty(id), `${id} ${String(body).slice(0, 8)}`).toBe(dirty);
      }
      const serialisedBody = stringify.mock.calls.some(([v]) => typeof (v as { body?: unknown } | null)?.body === "string" && (v as { body: string }).body.length > 1000);
      expect(serialisedBody).toBe(false);
    } finally {
      stringify.mockRestore();
    }
  });

  it("counts an attached file and its removal", () => {
    const store = loaded();
    store.update("rq-2", { rawBinaryBase64: "AAAA" });
    expect(store.isDirty("rq-2")).toBe(true);
    store.update("rq-2", { rawBinaryBase64: "" });
    expect(store.isDirty("rq-2")).toBe(false);
  });

  it("reverts to the saved fields, file bytes included", () => {
    const store = loaded();
    store.update("rq-3", { formData: [{ id: "f", key: "k", partType: "file", fileData: "QQ==" }] });
    store.captureBaselines(["rq-3"]);
    store.update("rq-3", { name: "edited", formData: [{ id: "f", key: "k", partType: "file", fileData: "Qg==" }], note: "kept" });
    expect(store.revertToBaseline("rq-3")).toBe(true);
    const node = store.getNode("rq-3")!;
    expect(node.name).toBe("Three");
    expect((node.formData as { fileData: string }[])[0].fileData).toBe("QQ==");
    expect(node.note).toBe("kept");
    expect(store.isDirty("rq-3")).toBe(false);
    expect(store.revertToBaseline("nope")).toBe(false);
  });
});

describe("scoped saves", () => {
  it("writes a held-back request at its saved copy and keeps it dirty", () => {
    const store = loaded();
    store.update("rq-1", { body: "A edit" });
    store.update("rq-2", { body: "B edit" });
    const written = store.serializeForSave(["rq-1"]);
    const reqs = written[0].children!;
    expect(reqs.find((r) => r.id === "rq-1")!.body).toBe("A edit");
    expect(reqs.find((r) => r.id === "rq-2")!.body).toBe("");
    store.captureBaselines(["rq-1"], written);
    expect(store.isDirty("rq-1")).toBe(false);
    expect(store.isDirty("rq-2")).toBe(true);
    expect(store.revertToBaseline("rq-2")).toBe(true);
    expect(store.getNode("rq-2")!.body).toBe("");
  });

  it("an empty scope writes structure only", () => {
    const store = loaded();
    store.update("rq-1", { body: "edit" });
    const written = store.serializeForSave([]);
    expect(written[0].children!.find((r) => r.id === "rq-1")!.body).toBe("x");
    store.captureBaselines([], written);
    expect(store.isDirty("rq-1")).toBe(true);
  });

  it("takes the baseline from what was written, not from keystrokes made during the write", () => {
    const store = loaded();
    store.update("rq-1", { body: "saved text" });
    const written = store.serializeForSave(null);
    store.update("rq-1", { body: "saved text, and more typed while saving" });
    store.captureBaselines(null, written);
    expect(store.isDirty("rq-1")).toBe(true);
    expect(JSON.parse(store.getBaseline("rq-1")!).body).toBe("saved text");
    store.update("rq-1", { body: "saved text" });
    expect(store.isDirty("rq-1")).toBe(false);
  });
});

describe("structure", () => {
  it("refuses moves into the node itself or a descendant, and of projects", () => {
    const store = loaded();
    expect(store.move("fd-a", "fd-c")).toBe(false);
    expect(store.move("fd-a", "fd-a")).toBe(false);
    expect(store.move("pj-1", "fd-q")).toBe(false);
    expect(store.move("rq-1", "rq-2")).toBe(false);
    const v = store.getVersion();
    expect(store.move("fd-c", "fd-a", 0)).toBe(true);
    expect(store.getChildIds("fd-a")).toEqual(["fd-c", "fd-b"]);
    expect(store.getParentId("fd-c")).toBe("fd-a");
    expect(store.getVersion()).toBe(v + 1);
  });

  it("reorders within a parent counting the index without the node", () => {
    const store = loaded();
    store.move("fd-a", "pj-1", 2);
    expect(store.getChildIds("pj-1")).toEqual(["rq-1", "rq-2", "fd-a", "rq-3"]);
  });

  it("moveMany puts a block in the given order at an index counted after removal", () => {
    const store = loaded();
    expect(store.moveMany(["rq-3", "rq-1", "rq-2"], "pj-1", 0)).toEqual(["rq-3", "rq-1", "rq-2"]);
    expect(store.getChildIds("pj-1")).toEqual(["rq-3", "rq-1", "rq-2", "fd-a"]);
    expect(store.moveMany(["rq-1", "fd-a", "pj-2", "missing"], "fd-b", -1)).toEqual(["rq-1"]);
    expect(store.getChildIds("fd-b")).toEqual(["fd-c", "rq-1"]);
    expect(store.getChildIds("pj-1")).toEqual(["rq-3", "rq-2", "fd-a"]);
  });

  it("copyMany into a populated folder at index 1 gives positions 1 and 2", () => {
    const store = loaded();
    store.addChild("fd-q", "request", { id: "rq-x", name: "X" });
    store.addChild("fd-q", "request", { id: "rq-y", name: "Y" });
    const copies = store.copyMany(["rq-1", "rq-2"], "fd-q", 1);
    expect(copies).toHaveLength(2);
    expect(store.getChildIds("fd-q")).toEqual(["rq-x", copies[0], copies[1], "rq-y"]);
    expect(store.getNode(copies[0])!.name).toBe("One");
    expect(store.isDirty(copies[0])).toBe(false);
    expect(store.copyTo("fd-a", "fd-c")).toBeNull();
  });

  it("duplicates with a trimmed name right after the source", () => {
    const store = loaded();
    store.update("rq-2", { name: "  Two  " });
    const id = store.duplicate("rq-2")!;
    expect(store.getNode(id)!.name).toBe("Two (copy)");
    expect(store.getChildIds("pj-1").indexOf(id)).toBe(store.getChildIds("pj-1").indexOf("rq-2") + 1);
    store.update("rq-3", { name: "  " });
    expect(store.getNode(store.duplicate("rq-3")!)!.name).toBe("Untitled (copy)");
    expect(store.duplicate("pj-1")).toBeNull();
  });

  it.each<[string, (store: WorkspaceStore) => unknown, boolean]>([
    ["a field edit", (s) => s.update("rq-1", { name: "Renamed", endpoint: "/x" }), false],
    ["a draft made", (s) => s.createDraft(), false],
    ["a child added", (s) => s.addChild("fd-q", "request"), true],
    ["a move", (s) => s.move("rq-1", "fd-a"), true],
    ["a reorder", (s) => s.move("rq-2", "pj-1", 0), true],
    ["a removal", (s) => s.remove("rq-3"), true],
    ["a project moved", (s) => s.moveProject("pj-2", 0), true],
    ["a draft placed", (s) => s.promoteDraft(s.createDraft(), "fd-q"), true],
  ])("the shape version after %s moves: %s", (_label, change, moves) => {
    const store = loaded();
    const shape = store.getShapeVersion();
    change(store);
    expect(store.getShapeVersion() !== shape).toBe(moves);
  });

  it("refuses a subtree whose root is already present", () => {
    const store = loaded();
    const v = store.getVersion();
    expect(store.insertSubtree("fd-q", { id: "rq-1", type: "request" })).toBeNull();
    expect(store.getVersion()).toBe(v);
  });

  it("inserts several subtrees side by side as one change, skipping those it refuses", () => {
    const store = loaded();
    const children = vi.fn();
    store.subscribeChildren("pj-1", children);
    const v = store.getVersion();
    const ids = store.insertSubtrees(
      "pj-1",
      [
        { id: "rq-n1", type: "request", name: "N1" },
        { id: "rq-1", type: "request" },
        { id: "fd-n", type: "folder", children: [{ id: "rq-n2", type: "request" }] },
        { id: "rq-n1", type: "request" },
        null,
      ],
      1,
    );
    expect(ids).toEqual(["rq-n1", "fd-n"]);
    expect(store.getChildIds("pj-1")).toEqual(["fd-a", "rq-n1", "fd-n", "rq-1", "rq-2", "rq-3"]);
    expect(store.getChildIds("fd-n")).toEqual(["rq-n2"]);
    expect(store.isDirty("rq-n2")).toBe(false);
    expect(store.getVersion()).toBe(v + 1);
    expect(children).toHaveBeenCalledTimes(1);
    expect(store.insertSubtrees("rq-2", [{ id: "rq-z", type: "request" }])).toEqual([]);
    expect(store.insertSubtrees("pj-1", [{ id: "rq-2", type: "request" }])).toEqual([]);
    expect(store.getVersion()).toBe(v + 1);
  });

  it("removes a node with its subtree and baselines", () => {
    const store = loaded();
    const nodeFn = vi.fn();
    store.subscribeNode("fd-c", nodeFn);
    store.remove("fd-a");
    expect(store.hasNode("fd-b")).toBe(false);
    expect(store.hasNode("fd-c")).toBe(false);
    expect(nodeFn).toHaveBeenCalled();
    expect(store.getChildIds("pj-1")).toEqual(["rq-1", "rq-2", "rq-3"]);
    expect(store.getAncestors("rq-1")).toEqual(["pj-1"]);
    expect(store.collectDescendants("pj-2")).toEqual(["fd-q"]);
  });
});

describe("drafts", () => {
  it("counts drafts as unsaved until promoted or removed", () => {
    const store = loaded();
    const d = store.createDraft({ method: "POST" });
    expect(store.getNode(d)!.name).toBe("Untitled request");
    expect(store.getProjectIdOf(d)).toBeNull();
    expect(store.anyDirty()).toBe(true);
    store.captureBaselines();
    expect(store.dirtyCount()).toBe(1);
    expect(store.serialize().flatMap((p) => p.children!.map((c) => c.id))).not.toContain(d);
    expect(store.move(d, "pj-1")).toBe(false);
    expect(store.promoteDraft(d, "fd-q")).toBe(true);
    expect(store.getProjectIdOf(d)).toBe("pj-2");
    expect(store.isDirty(d)).toBe(false);
    const d2 = store.createDraft();
    expect(store.remove(d2)).toBe(true);
    expect(store.getDraftIds()).toEqual([]);
    expect(store.anyDirty()).toBe(false);
  });
});

describe("change sets", () => {
  // A small seeded generator, so a failure names its seed and replays.
  function random(seed: number): (n: number) => number {
    let s = seed >>> 0;
    return (n) => {
      s = (s + 0x6d2b79f5) >>> 0;
      let t = s;
      t = Math.imul(t ^ (t >>> 15), t | 1);
      t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
      return Math.floor((((t ^ (t >>> 14)) >>> 0) / 4294967296) * n);
    };
  }

  function edit(store: WorkspaceStore, below: (n: number) => number, step: number): void {
    const all = store.getProjectIds().flatMap((p) => [p, ...store.collectDescendants(p)]);
    const pick = () => all[below(all.length)];
    const containers = all.filter((id) => store.getNode(id)?.type !== "request");
    const requests = all.filter((id) => store.getNode(id)?.type === "request");
    const container = () => containers[below(containers.length)];
    switch (below(13)) {
      case 0:
        store.addChild(container(), below(2) ? "request" : "folder", { name: `n${step}` });
        break;
      case 1:
        store.remove(pick());
        break;
      case 2:
        store.move(pick(), container(), below(4) - 1);
        break;
      case 3:
        store.moveMany([pick(), pick()], container(), below(3));
        break;
      case 4:
        store.moveProject(store.getProjectIds()[below(store.getProjectIds().length)], below(3));
        break;
      case 5:
        store.copyTo(pick(), container(), -1);
        break;
      case 6:
        store.duplicate(pick());
        break;
      case 7:
        store.addProject({ name: `P${step}`, children: [{ type: "request", name: "r", id: `imp-${step}` }] });
        break;
      case 8:
        store.update(pick(), { name: `renamed ${step}` });
        break;
      case 9:
      case 10:
        if (requests.length) store.update(requests[below(requests.length)], { body: `body ${step}`, method: "POST" });
        break;
      case 11:
        if (requests.length) store.revertToBaseline(requests[below(requests.length)]);
        break;
      default: {
        const draft = store.createDraft({ body: `draft ${step}` });
        if (below(2) && containers.length) store.promoteDraft(draft, container());
      }
    }
  }

  function idsOf(tree: WorkspaceNode[]): number {
    let sum = 0;
    const add = (id: unknown, kind: number) => (sum = (sum + idHash(typeof id === "string" ? id : "", kind)) >>> 0);
    const walk = (node: WorkspaceNode) => {
      for (const c of node.children ?? []) {
        add(c.id, 1);
        walk(c);
      }
    };
    for (const p of tree) {
      for (const b of (p.baseUrls as { id?: unknown }[]) ?? []) add(b.id, 2);
      for (const t of (p.tokens as { id?: unknown }[]) ?? []) add(t.id, 3);
      walk(p);
    }
    return sum;
  }

  it("random edits: the stored tree with each change set applied is the tree a whole save writes", () => {
    for (const seed of [1, 2, 3, 4, 5]) {
      const below = random(seed);
      const store = loaded();
      let stored = store.serialize();
      for (let step = 0; step < 80; step++) {
        for (let i = 0, n = 1 + below(4); i < n; i++) edit(store, below, step);
        const dirty = store.getDirtyIds();
        const scope = [null, [], dirty.slice(0, 1)][below(3)];
        const pending = store.collectChanges(scope);
        const next = applyChangeSet(stored, pending.changes!);
        expect(next, `seed ${seed}, step ${step}`).toEqual(store.serializeForSave(scope));
        expect(pending.changes!.counts.ids).toBe(idsOf(next!));
        if (below(5) === 0) continue; // the write failed: nothing settles, the next change set carries it all again
        store.captureBaselines(scope, pending.written);
        store.settleChanges(pending);
        stored = next!;
      }
    }
  });

  it("carries the edited request alone, and an import only what it adds", () => {
    const store = loaded();
    store.update("rq-2", { body: "edited" });
    const one = store.collectChanges(null).changes!;
    expect(one.nodes.map((n) => n.id)).toEqual(["rq-2"]);
    expect([one.projects, one.lists, one.removed]).toEqual([[], [], []]);
    store.settleChanges(store.collectChanges(null));

    const imported = store.insertSubtree("fd-a", { id: "fd-imp", type: "folder", name: "Imported", children: [{ id: "rq-imp", type: "request" }] })!;
    const changes = store.collectChanges([]).changes!;
    expect(changes.nodes.map((n) => n.id)).toEqual([imported, "rq-imp"]);
    expect(changes.lists.map((l) => l.parent)).toEqual([imported, "fd-a"]);
    expect(changes.counts).toMatchObject({ nodes: 9, requests: 4 });
  });

  it("a move to another project writes every list below the moved folder again", () => {
    const store = loaded();
    store.move("fd-a", "pj-2");
    const lists = store.collectChanges(null).changes!.lists;
    expect(lists.map((l) => [l.parent, l.project]).sort()).toEqual([
      ["fd-a", "pj-2"],
      ["fd-b", "pj-2"],
      ["fd-c", "pj-2"],
      ["pj-1", "pj-1"],
      ["pj-2", "pj-2"],
    ]);
  });

  it("a tree deeper than the database keeps is written whole", () => {
    const store = loaded();
    let parent = "fd-c";
    for (let i = 0; i < MAX_NODE_DEPTH; i++) parent = store.addChild(parent, "folder")!;
    expect(store.collectChanges(null).changes).toBeNull();
  });

  it("sums ids as the native side does", () => {
    expect(idHash("rq-abc", 1)).toBe(3354825156);
    expect(idHash("\u00e9\u4e2d\u{1F600}", 2)).toBe(2318983608);
    expect(idHash("", 3)).toBe(2166136262);
  });
});
