import { afterEach, describe, expect, it, vi } from "vitest";
import { setLocale } from "../i18n/store";
import type { TabRecord } from "../session/store";
import { createArmer, escapeLayer, filterGroups, pruneTags } from "./openRequestsModel";
import { activeAfterClose, groupHeadTitle, groupTabsByProject, projectAccent, projectLabel } from "./requestTabGroups";
import { ACTION_CLOSE_ACTIVE_TAB, tabCloseShortcutAction } from "./tabCloseShortcut";
import { ancestorTrail } from "./RequestCrumbs";
import { stripScrollDelta } from "./RequestTabs";

const tab = (id: string, projectId: string | null, name = id, method = "GET"): TabRecord => ({ id, requestId: id, projectId, name, method });

describe("projectAccent and projectLabel", () => {
  it.each([
    // h = 0 for the empty text; "a" is 97; "ab" is 97*31+98 = 3105 → 225.
    [null, "hsl(0, 38%, 52%)"],
    ["", "hsl(0, 38%, 52%)"],
    ["a", "hsl(97, 38%, 52%)"],
    ["ab", "hsl(225, 38%, 52%)"],
  ])("accent of %j", (id, colour) => {
    expect(projectAccent(id)).toBe(colour);
  });

  it("wraps the hash at 2^32 like an unsigned integer", () => {
    const id = "project-with-a-rather-long-identifier-0123456789";
    let h = 0n;
    for (const ch of id) h = (h * 31n + BigInt(ch.charCodeAt(0))) % 2n ** 32n;
    expect(projectAccent(id)).toBe(`hsl(${Number(h % 360n)}, 38%, 52%)`);
  });

  const nodes: Record<string, { id: string; type: string; name?: unknown }> = {
    p1: { id: "p1", type: "project", name: "  Billing  " },
    p2: { id: "p2", type: "project", name: "   " },
    p3: { id: "p3", type: "project" },
  };
  it.each([
    ["p1", "Billing"],
    ["p2", "Unknown project"],
    ["p3", "Unknown project"],
    ["gone", "Unknown project"],
    [null, "Unknown project"],
  ])("label of %j", (id, label) => {
    expect(projectLabel((x) => (x ? nodes[x] : undefined), id)).toBe(label);
  });

  it("head tooltip counts tabs and says what a click does", () => {
    expect(groupHeadTitle("BILLING", 3, false)).toBe("BILLING · 3 tabs — click to collapse");
    expect(groupHeadTitle("BILLING", 1, true)).toBe("BILLING · 1 tab — click to expand");
  });

  it("speaks French in French", () => {
    setLocale("fr");
    try {
      expect(projectLabel(() => undefined, "gone")).toBe("Projet inconnu");
      expect(groupHeadTitle("BILLING", 3, false)).toBe("BILLING · 3 onglets — cliquez pour replier");
      expect(groupHeadTitle("BILLING", 1, true)).toBe("BILLING · 1 onglet — cliquez pour déplier");
    } finally {
      setLocale("en");
    }
  });
});

describe("keeping the active tab in view", () => {
  it.each([
    ["in view", { left: 100, right: 200 }, 0],
    ["off the right edge", { left: 950, right: 1080 }, 80],
    ["off the left edge", { left: -30, right: 90 }, -30],
    ["wider than the strip", { left: 900, right: 2100 }, 900],
  ])("a tab %s", (_name, tab, delta) => {
    expect(stripScrollDelta({ left: 0, right: 1000 }, tab)).toBe(delta);
  });
});

describe("groups and the close order", () => {
  it("groups by project in order of each project's first tab", () => {
    const groups = groupTabsByProject([tab("a", "p2"), tab("b", "p1"), tab("c", "p2"), tab("d", null)]);
    expect(groups.map((g) => [g.projectId, g.tabs.map((t) => t.id)])).toEqual([
      ["p2", ["a", "c"]],
      ["p1", ["b"]],
      [null, ["d"]],
    ]);
  });

  const four = [tab("1", "p"), tab("2", "p"), tab("3", "p"), tab("4", "p")];
  it.each([
    ["second of four activates the third", four, "2", "2", "3"],
    ["last activates the new last", four, "4", "4", "3"],
    ["first activates the next", four, "1", "1", "2"],
    ["a tab that is not active leaves the active one", four, "2", "3", "2"],
    ["the only tab leaves none", [tab("1", "p")], "1", "1", null],
  ])("%s", (_name, tabs, active, closed, next) => {
    expect(activeAfterClose(tabs, active, closed)).toBe(next);
  });
});

describe("tabCloseShortcutAction", () => {
  const on = { hasActiveTab: true };
  it.each([
    ["Ctrl+W", { key: "w", ctrlKey: true }, on, ACTION_CLOSE_ACTIVE_TAB],
    ["Cmd+W", { key: "w", metaKey: true }, on, ACTION_CLOSE_ACTIVE_TAB],
    ["Caps Lock Ctrl+W", { key: "W", ctrlKey: true }, on, ACTION_CLOSE_ACTIVE_TAB],
    ["Ctrl+Shift+W", { key: "W", ctrlKey: true, shiftKey: true }, on, null],
    ["Ctrl+Alt+W", { key: "w", ctrlKey: true, altKey: true }, on, null],
    ["Ctrl+Meta+W", { key: "w", ctrlKey: true, metaKey: true }, on, null],
    ["plain W", { key: "w" }, on, null],
    ["Ctrl+Q", { key: "q", ctrlKey: true }, on, null],
    ["no tab", { key: "w", ctrlKey: true }, { hasActiveTab: false }, null],
    ["no context", { key: "w", ctrlKey: true }, undefined, null],
    ["no event", null, on, null],
  ])("%s", (_name, event, context, action) => {
    expect(tabCloseShortcutAction(event, context)).toBe(action);
  });
});

describe("open-requests drawer", () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it("a close needs a second click on the same key within 2.6 s", () => {
    vi.useFakeTimers();
    const seen: (string | null)[] = [];
    const armer = createArmer((k) => seen.push(k));
    expect(armer.click("tab:a")).toBe(false);
    vi.advanceTimersByTime(2_500);
    expect(armer.click("tab:a")).toBe(true);
    expect(armer.armed).toBeNull();
    expect(armer.click("tab:a")).toBe(false);
    vi.advanceTimersByTime(2_600);
    expect(armer.armed).toBeNull();
    expect(armer.click("tab:a")).toBe(false);
    expect(seen).toEqual(["tab:a", null, "tab:a", null, "tab:a"]);
  });

  it("arming another key disarms the first, so a run over rows closes nothing", () => {
    vi.useFakeTimers();
    const armer = createArmer(() => {});
    expect(["tab:a", "tab:b", "tab:c", "tab:a"].map((k) => armer.click(k))).toEqual([false, false, false, false]);
    expect(armer.armed).toBe("tab:a");
  });

  it("re-arming restarts the timeout", () => {
    vi.useFakeTimers();
    const armer = createArmer(() => {});
    armer.click("tab:a");
    vi.advanceTimersByTime(2_000);
    armer.click("tab:b");
    vi.advanceTimersByTime(2_000);
    expect(armer.armed).toBe("tab:b");
  });

  it.each([
    ["armed with a filter", "tab:a", "x", 1, "disarm"],
    ["a filter text", null, "x", 0, "clearFilter"],
    ["only tags", null, "", 2, "clearFilter"],
    ["nothing", null, "", 0, "close"],
  ] as const)("Escape peels: %s", (_name, armed, filter, tags, layer) => {
    expect(escapeLayer(armed, filter, tags)).toBe(layer);
  });

  const tabs = [tab("a", "p1", "List users"), tab("b", "p1", "Create", "POST"), tab("c", "p2", "Users"), tab("d", "p2", "Other")];
  it.each([
    ["no filter", "", [], [["p1", ["a", "b"]], ["p2", ["c", "d"]]]],
    ["name", " USERS ", [], [["p1", ["a"]], ["p2", ["c"]]]],
    ["method", "post", [], [["p1", ["b"]]]],
    ["tag", "", ["p2"], [["p2", ["c", "d"]]]],
    ["tag and text", "users", ["p2"], [["p2", ["c"]]]],
    ["nothing", "zzz", [], []],
  ])("filter: %s", (_name, filter, tags, groups) => {
    const out = filterGroups(tabs, filter, new Set(tags));
    expect(out.map((g) => [g.projectId, g.tabs.map((t) => t.id)])).toEqual(groups);
  });

  it("drops tags of projects with no tab left", () => {
    const tags = new Set(["p1", "p2"]);
    expect(pruneTags(tags, tabs)).toBe(tags);
    expect([...pruneTags(tags, [tab("c", "p2")])]).toEqual(["p2"]);
  });
});

describe("ancestorTrail", () => {
  const nodes: Record<string, { id: string; type: string; name: string }> = {
    p: { id: "p", type: "project", name: "P" },
    f: { id: "f", type: "folder", name: "F" },
    r: { id: "r", type: "request", name: "R" },
  };
  const getNode = (id: string | null | undefined) => (id ? nodes[id] : undefined);

  it("runs from the project to the parent", () => {
    const parents: Record<string, string | null> = { r: "f", f: "p", p: null };
    expect(ancestorTrail("r", getNode, (id) => (id ? (parents[id] ?? null) : null)).map((n) => n.id)).toEqual(["p", "f"]);
  });

  it("stops at 64 steps on a parent cycle", () => {
    const parents: Record<string, string> = { r: "f", f: "p", p: "f" };
    const trail = ancestorTrail("r", getNode, (id) => (id ? parents[id] : null));
    expect(trail).toHaveLength(64);
  });

  it("stops at a missing node", () => {
    expect(ancestorTrail("r", getNode, (id) => (id === "r" ? "gone" : "p"))).toEqual([]);
  });
});
