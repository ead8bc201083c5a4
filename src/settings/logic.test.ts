import { describe, expect, it } from "vitest";
import { createWorkspaceStore } from "../workspace/store";
import { commitNumber, countNodes, diagnosticsText, folderOf, rowMatches, strandedGlobals } from "./logic";

describe("row matching", () => {
  it.each([
    ["", "Panel width", "anything", "", true],
    ["   ", "Panel width", "", "", true],
    [" WIDTH ", "Panel width", "", "", true],
    ["drag", "Panel width", "", "sidebar width panel size layout drag", true],
    ["divider", "Panel width", "Dragging the divider sets it.", "", true],
    // A composed hint counts as empty.
    ["divider", "Panel width", { type: "span" }, "", false],
    ["licence", "Reset all preferences", "", "reset defaults", false],
  ])("%j against %s", (query, label, hint, keywords, shown) => {
    expect(rowMatches(query, label, hint, keywords)).toBe(shown);
  });
});

describe("number commits", () => {
  const width = { min: 180, max: 520, empty: null, ignoreZero: true };
  it.each([
    ["50 into 10..500", "50", { min: 10, max: 500, empty: 10 }, 50],
    ["5000 into the 500 cap", "5000", { min: 10, max: 500, empty: 10 }, 500],
    ["20 KB skeleton", "20", { min: 16, max: 8192, empty: 16 }, 20],
    ["8 KB skeleton", "8", { min: 16, max: 8192, empty: 16 }, 16],
    ["empty skeleton", "", { min: 16, max: 8192, empty: 16 }, 16],
    ["5000 MB stop", "5000", { min: 1, max: 4096, empty: 1 }, 4096],
    ["0 hops", "0", { min: 1, max: 50, empty: 1 }, 1],
    ["99 hops", "99", { min: 1, max: 50, empty: 1 }, 50],
    ["unreadable timeout", "abc", { min: 1, max: Infinity, empty: 1 }, 1],
    ["50 typed timeout", "50", { min: 1, max: Infinity, empty: 1 }, 50],
    ["rounded", "12.6", { min: 1, max: 50, empty: 1 }, 13],
    ["1000 px", "1000", width, 520],
    ["50 px", "50", width, 180],
    ["300 px", "300", width, 300],
    ["cleared width", "", width, null],
    ["zero width", "0", width, null],
  ])("%s", (_name, raw, rule, expected) => {
    expect(commitNumber(raw, rule)).toBe(expected);
  });
});

describe("diagnostics", () => {
  it("is seven English lines of build facts", () => {
    const text = diagnosticsText({
      version: "1.3.0",
      commit: "abc1234",
      buildDate: "2026-12-13",
      platform: "linux",
      arch: "x86_64",
      webview: "2.50.6",
      desktop: true,
      resolved: true,
    });
    expect(text.split("\n")).toEqual([
      "Mirevox 1.3.0",
      "Commit: abc1234",
      "Built: 2026-12-13",
      "Platform: linux x86_64",
      "Webview: 2.50.6",
      "Runtime: desktop (GTK · WebKitGTK)",
      "Terms: v1.0",
    ]);
  });

  it("keeps unknown facts as unknown and says browser outside the shell", () => {
    const text = diagnosticsText({ version: "1.3.0", commit: "unknown", buildDate: "unknown", platform: "browser", arch: "unknown", webview: "UA", desktop: false, resolved: true });
    expect(text.split("\n").slice(1, 6)).toEqual(["Commit: unknown", "Built: unknown", "Platform: browser unknown", "Webview: UA", "Runtime: browser"]);
  });

  it.each([
    ["/home/a/.local/share/mirevox/db.sqlite", "/home/a/.local/share/mirevox"],
    ["C:\\Users\\a\\db.sqlite", "C:\\Users\\a"],
    ["C:\\mixed/dir\\db.sqlite", "C:\\mixed/dir"],
    ["db.sqlite", "db.sqlite"],
    ["/db.sqlite", "/db.sqlite"],
  ])("the folder of %s", (path, folder) => {
    expect(folderOf(path)).toBe(folder);
  });
});

describe("stranded globals", () => {
  it("offers only named entries the workspace lacks, once each", () => {
    const mirror = [{ name: "host", value: "a" }, { name: "token", value: 5 }, { name: "" }, "junk", { name: "token", value: "later" }, { name: "empty" }];
    expect(strandedGlobals(mirror, [{ name: "host" }])).toEqual([
      { name: "token", value: "5" },
      { name: "empty", value: "" },
    ]);
    expect(strandedGlobals({ name: "x" }, [])).toEqual([]);
  });
});

describe("node count", () => {
  function workspace(requests: number) {
    const store = createWorkspaceStore();
    const children = Array.from({ length: requests }, (_, i) => ({ id: `rq-${i}`, type: "request", name: `r${i}`, method: "GET" }));
    store.replaceAll([{ id: "pj-1", type: "project", name: "P", children }]);
    return store;
  }
  it("counts each project and everything beneath it", () => {
    expect(countNodes(workspace(1999))).toBe(2000);
    expect(countNodes(workspace(2000))).toBe(2001);
  });
});
