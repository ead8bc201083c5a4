import { describe, expect, it } from "vitest";
import { treeKeyAction, type TreeNav } from "./treeKeys";

// p (open): f (open): r1; r2 — then q (closed)
const parents: Record<string, string | null> = { p: null, f: "p", r1: "f", r2: "p", q: null };
const open = new Set(["p", "f"]);
const nav: TreeNav = {
  rows: ["p", "f", "r1", "r2", "q"],
  isContainer: (id) => ["p", "f", "q"].includes(id),
  isOpen: (id) => open.has(id),
  parentOf: (id) => parents[id] ?? null,
};

describe("keys in the tree", () => {
  it.each([
    ["ArrowDown", "f", { kind: "focus", id: "r1" }],
    ["ArrowDown", "q", { kind: "focus", id: "q" }],
    ["ArrowUp", "p", { kind: "focus", id: "p" }],
    ["ArrowUp", "r2", { kind: "focus", id: "r1" }],
    ["Home", "r2", { kind: "focus", id: "p" }],
    ["End", "p", { kind: "focus", id: "q" }],
    ["ArrowRight", "q", { kind: "open", id: "q" }],
    ["ArrowRight", "f", { kind: "focus", id: "r1" }],
    ["ArrowRight", "r1", null],
    ["ArrowLeft", "f", { kind: "close", id: "f" }],
    ["ArrowLeft", "r1", { kind: "focus", id: "f" }],
    ["ArrowLeft", "q", null],
    ["Enter", "r2", { kind: "activate", id: "r2" }],
    ["F2", "f", { kind: "rename", id: "f" }],
    ["ContextMenu", "r1", { kind: "actions", id: "r1" }],
    ["a", "r1", null],
  ])("%s on %s", (key, focus, action) => {
    expect(treeKeyAction(key, false, focus, nav)).toEqual(action);
  });

  it("puts the cursor on the first row (or the last, going up) when none is on screen", () => {
    expect(treeKeyAction("ArrowDown", false, null, nav)).toEqual({ kind: "focus", id: "p" });
    expect(treeKeyAction("Enter", false, "gone", nav)).toEqual({ kind: "focus", id: "p" });
    expect(treeKeyAction("ArrowUp", false, "gone", nav)).toEqual({ kind: "focus", id: "q" });
    expect(treeKeyAction("ArrowDown", false, null, { ...nav, rows: [] })).toBeNull();
  });

  it("opens a row's actions with Shift+F10 only", () => {
    expect(treeKeyAction("F10", true, "r1", nav)).toEqual({ kind: "actions", id: "r1" });
    expect(treeKeyAction("F10", false, "r1", nav)).toBeNull();
  });
});
