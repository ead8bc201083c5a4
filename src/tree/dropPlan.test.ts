import { describe, expect, it } from "vitest";
import { edgeDelta, isAncestor, resolveDrop, zoneFromPointer, type Zone } from "./dropPlan";

// p1: f1 (r1, r2), r3, r4, r5 ; f2 empty under p1 ; p2 empty
const nodes: Record<string, { type: string; parent: string | null; kids?: string[] }> = {
  p1: { type: "project", parent: null, kids: ["f1", "r3", "r4", "r5", "f2"] },
  p2: { type: "project", parent: null, kids: [] },
  f1: { type: "folder", parent: "p1", kids: ["r1", "r2"] },
  f2: { type: "folder", parent: "p1", kids: [] },
  r1: { type: "request", parent: "f1" },
  r2: { type: "request", parent: "f1" },
  r3: { type: "request", parent: "p1" },
  r4: { type: "request", parent: "p1" },
  r5: { type: "request", parent: "p1" },
};
const tree = {
  getNode: (id: string) => (nodes[id] ? { id, type: nodes[id].type } : undefined),
  getParentId: (id: string) => nodes[id]?.parent ?? null,
  getChildIds: (id: string) => nodes[id]?.kids ?? [],
};

describe("resolveDrop", () => {
  it.each<[string, string | string[], string, Zone, boolean, string]>([
    ["nothing", [], "r1", "before", false, "Nothing to drop"],
    ["gone target", "r1", "zz", "before", false, "That destination no longer exists"],
    ["gone source", "zz", "r1", "before", false, "That item no longer exists"],
    ["project source", ["r3", "p2"], "f2", "inside", false, "Projects cannot be moved into the tree"],
    ["onto itself", "f1", "f1", "inside", true, "Cannot drop an item onto itself"],
    ["into own descendant", "f1", "r1", "before", false, "Cannot move a folder into itself"],
    ["inside a request", "r3", "r4", "inside", false, "A request cannot contain other items"],
  ])("refuses %s", (_n, src, target, zone, open, reason) => {
    const plan = resolveDrop(src, target, zone, open, tree);
    expect(plan.valid).toBe(false);
    expect(plan.reason).toBe(reason);
  });

  it.each<[string, string | string[], string, Zone, boolean, Partial<ReturnType<typeof resolveDrop>>]>([
    ["after an open folder → first child", "r3", "f1", "after", true, { parentId: "f1", copyIndex: 0, isReorder: false }],
    ["after a closed folder → sibling", "r3", "f1", "after", false, { parentId: "p1", copyIndex: 1, moveIndex: 1, isReorder: true }],
    ["before a project → append", "r1", "p2", "before", false, { parentId: "p2", copyIndex: 0 }],
    ["after a project → append", "r1", "p1", "after", false, { parentId: "p1", copyIndex: 5, isReorder: false }],
    ["second of three below the third", "r4", "r5", "after", false, { parentId: "p1", copyIndex: 4, moveIndex: 3, isReorder: true, isNoop: false }],
    ["onto its own place", "r4", "r5", "before", false, { copyIndex: 3, moveIndex: 2, isNoop: true }],
    ["a run dropped where it stands", ["r3", "r4"], "r5", "before", false, { moveIndex: 1, isNoop: true }],
    ["inside an empty folder", ["r1", "r2"], "f2", "inside", false, { parentId: "f2", copyIndex: 0, isReorder: false }],
  ])("%s", (_n, src, target, zone, open, want) => {
    const plan = resolveDrop(src, target, zone, open, tree);
    expect(plan.valid).toBe(true);
    expect(plan).toMatchObject(want);
  });

  it("second of three siblings below the third: copy 3 / move 2", () => {
    const three = {
      getNode: (id: string) => ({ id, type: id === "P" ? "folder" : "request" }),
      getParentId: (id: string) => (id === "P" ? null : "P"),
      getChildIds: (id: string) => (id === "P" ? ["a", "b", "c"] : []),
    };
    expect(resolveDrop("b", "c", "after", false, three)).toMatchObject({ copyIndex: 3, moveIndex: 2, isReorder: true, isNoop: false });
  });

  it("a corrupt parent loop counts as an ancestor", () => {
    expect(isAncestor("x", "a", { getParentId: (id) => (id === "a" ? "b" : "a") })).toBe(true);
  });
});

describe("pointer geometry", () => {
  const rect = { top: 0, height: 100 };
  it.each([
    [0.3 - 0.01, true, "before"],
    [0.3, true, "inside"],
    [0.5, true, "inside"],
    [0.7, true, "inside"],
    [0.71, true, "after"],
    [0.49, false, "before"],
    [0.5, false, "after"],
    [-2, true, "before"],
  ])("ratio %d (container %s) → %s", (ratio, canContain, zone) => {
    expect(zoneFromPointer(rect.top + ratio * rect.height, rect, canContain)).toBe(zone);
  });

  it.each([
    [300 - 24, 7],
    [253, 1],
    [350, 14],
    [200, 0],
    [0 + 24, -7],
    [-40, -14],
  ])("edge scroll at y=%d → %d px per frame", (y, delta) => {
    expect(edgeDelta(y, 0, 300)).toBe(delta);
  });
});
