import { beforeEach, describe, expect, it, vi } from "vitest";
import {
  clearSelection,
  getAnchor,
  getSelection,
  pruneSelection,
  selectOnly,
  selectRange,
  setSelection,
  subscribeSelection,
  subscribeSelectionRow,
  toggleSelected,
} from "./selection";
import { getExpansionVersion, hydrateExpansion, isExpanded, revealNode, subscribeExpanded } from "./expansion";
import { computeVisibleRows, selectionRoots, sortByVisibleOrder } from "./treeQuery";

// p1 ─ f1 ─ r1, r2 ; p1 ─ r3 ; p2
const children: Record<string, string[]> = { p1: ["f1", "r3"], f1: ["r1", "r2"], p2: [] };
const parents: Record<string, string | null> = { p1: null, p2: null, f1: "p1", r1: "f1", r2: "f1", r3: "p1" };
const tree = { getProjectIds: () => ["p1", "p2"], getChildIds: (id: string) => children[id] ?? [] };
const parentOf = (id: string) => parents[id] ?? null;

beforeEach(() => {
  clearSelection();
  hydrateExpansion([]);
});

describe("selection gestures", () => {
  const allOpen = computeVisibleRows(tree, () => true); // p1 f1 r1 r2 r3 p2
  const f1Shut = computeVisibleRows(tree, (id) => id !== "f1"); // p1 f1 r3 p2

  it.each([
    // [name, setup, expected selection, expected anchor]
    ["shift without anchor selects the row, no anchor set", () => selectRange("r2", allOpen), ["r2"], null],
    ["upward range lists top to bottom", () => (selectOnly("r3"), selectRange("f1", allOpen)), ["f1", "r1", "r2", "r3"], "r3"],
    ["anchor off screen selects just the row, anchor stays", () => (selectOnly("r1"), selectRange("r3", f1Shut)), ["r3"], "r1"],
    ["additive keeps the earlier rows first", () => (selectOnly("p2"), toggleSelected("r1"), selectRange("r2", allOpen, { additive: true })), ["p2", "r1", "r2"], "r1"],
    ["ranges grow and shrink around one anchor", () => (selectOnly("r1"), selectRange("r3", allOpen), selectRange("r2", allOpen)), ["r1", "r2"], "r1"],
    ["toggling the only row off keeps its anchor", () => (selectOnly("r1"), toggleSelected("r1")), [], "r1"],
    ["setSelection([]) clears the anchor", () => (selectOnly("r1"), setSelection([])), [], null],
    ["prune moves the anchor to the last survivor", () => (setSelection(["r1", "r2", "r3"], { anchor: "r3" }), pruneSelection((id) => id !== "r3")), ["r1", "r2"], "r2"],
  ])("%s", (_name, run, ids, anchor) => {
    run();
    expect(getSelection()).toEqual(ids);
    expect(getAnchor()).toBe(anchor);
  });

  it("an anchor outside the order falls back even when it stays off screen", () => {
    selectOnly("r1");
    selectRange("p2", f1Shut);
    expect(getSelection()).toEqual(["p2"]);
  });

  it("wakes only rows that flipped, and nobody for the same selection", () => {
    selectOnly("r1");
    const rows = { r1: vi.fn(), r2: vi.fn(), r3: vi.fn() };
    const all = vi.fn();
    const offs = Object.entries(rows).map(([id, fn]) => subscribeSelectionRow(id, fn));
    offs.push(subscribeSelection(all));
    selectOnly("r1");
    expect(all).not.toHaveBeenCalled();
    const before = getSelection();
    selectRange("r2", computeVisibleRows(tree, () => true));
    expect(rows.r1).not.toHaveBeenCalled();
    expect(rows.r2).toHaveBeenCalledTimes(1);
    expect(rows.r3).not.toHaveBeenCalled();
    expect(all).toHaveBeenCalledTimes(1);
    expect(getSelection()).not.toBe(before);
    setSelection(["r2", "r1"]); // only the order differs
    expect(all).toHaveBeenCalledTimes(1);
    offs.forEach((off) => off());
  });
});

describe("expansion", () => {
  it("reveal opens ancestors only; a project opens nothing", () => {
    revealNode("r1", parentOf);
    expect(["p1", "f1", "r1"].map(isExpanded)).toEqual([true, true, false]);
    const v = getExpansionVersion();
    revealNode("p2", parentOf);
    expect(getExpansionVersion()).toBe(v);
  });

  it("hydrating wakes the symmetric difference, and nobody for the same set", () => {
    hydrateExpansion(["p1", "f1"]);
    const f1 = vi.fn();
    const p2 = vi.fn();
    const offs = [subscribeExpanded("f1", f1), subscribeExpanded("p2", p2)];
    const v = getExpansionVersion();
    hydrateExpansion(["f1", "p1"]);
    expect(getExpansionVersion()).toBe(v);
    hydrateExpansion(["p1", "p2", ""]);
    expect(f1).toHaveBeenCalledTimes(1);
    expect(p2).toHaveBeenCalledTimes(1);
    expect(getExpansionVersion()).toBe(v + 1);
    offs.forEach((off) => off());
  });
});

describe("tree queries", () => {
  it("roots drop descendants of selected folders; sorting puts unknown ids last in order", () => {
    expect(selectionRoots(["r1", "f1", "r3"], parentOf)).toEqual(["f1", "r3"]);
    expect(sortByVisibleOrder(["x", "r3", "y", "p1"], ["p1", "f1", "r3"])).toEqual(["p1", "r3", "x", "y"]);
  });
});
