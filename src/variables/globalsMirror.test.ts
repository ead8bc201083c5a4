import { beforeEach, describe, expect, it } from "vitest";
import { readPref, writePref } from "../prefs";
import { dropMirrorOfDeletedWorkspace, readGlobalsMirror, writeGlobalsMirror } from "./globalsMirror";

beforeEach(() => localStorage.clear());

describe("globals mirror", () => {
  it("answers only for the workspace it belongs to; an untagged mirror counts for any", () => {
    writeGlobalsMirror([{ name: "a" }], "ws-a");
    expect(readGlobalsMirror("ws-a")).toEqual([{ name: "a" }]);
    expect(readGlobalsMirror("ws-b")).toEqual([]);
    localStorage.clear();
    writePref("globalsFallback", [{ name: "old" }]);
    expect(readGlobalsMirror("ws-b")).toEqual([{ name: "old" }]);
  });

  it("leaves with its deleted workspace", () => {
    writeGlobalsMirror([{ name: "secret" }], "ws-gone");
    expect(dropMirrorOfDeletedWorkspace([])).toBe(false);
    expect(dropMirrorOfDeletedWorkspace(["ws-gone", "ws-b"])).toBe(false);
    expect(dropMirrorOfDeletedWorkspace(["ws-b"])).toBe(true);
    expect(readPref("globalsFallback")).toEqual([]);
  });
});
