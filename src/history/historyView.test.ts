import { describe, expect, it } from "vitest";
import { envSelectionOnProjectChange, type EnvSelectionMemory } from "../MainArea/projectSelection";
import type { HistoryEntry } from "../requestHistoryStorage";
import { formatHistoryTime, groupHistory, historyForRequest, historyMatches, snapshotPatch, sortHistory } from "./historyView";

const entry = (id: string, at: number, method: string, url: string, status: unknown, name = "", requestId?: string): HistoryEntry => ({
  id,
  at,
  request: { method, endpoint: url.replace(/^https?:\/\/[^/]+/, "") },
  resolved: { fullUrl: url },
  response: { status },
  meta: { requestName: name, ...(requestId ? { requestId } : {}) },
  groupKey: `${method}|${url}`,
});

const list = [
  entry("a", 1, "GET", "https://api.test/users", 200, "List users", "r1"),
  entry("b", 2, "POST", "https://api.test/users", 201, "Create", "r2"),
  entry("c", 3, "GET", "https://api.test/users", 404, "List users", "r1"),
  entry("d", 4, "GET", "https://api.test/postcards", 500, "Cards"),
  entry("e", 5, "DELETE", "https://api.test/x", null, "Poster"),
];

describe("history search", () => {
  it.each([
    ["", ["a", "b", "c", "d", "e"]],
    ["  ", ["a", "b", "c", "d", "e"]],
    // method, URL and name all count
    ["post", ["b", "d", "e"]],
    ["404", ["c"]],
    ["USERS", ["a", "b", "c"]],
    ["nothing", []],
  ])("%j", (query, ids) => {
    expect(list.filter((e) => historyMatches(e, query)).map((e) => e.id)).toEqual(ids);
  });
});

describe("history order and groups", () => {
  it("sorts by time both ways", () => {
    expect(sortHistory(list, "newest").map((e) => e.id)).toEqual(["e", "d", "c", "b", "a"]);
    expect(sortHistory(list, "oldest").map((e) => e.id)).toEqual(["a", "b", "c", "d", "e"]);
  });

  it("groups one request's sends under its URL, newest group first", () => {
    const groups = groupHistory(sortHistory(list, "newest"), "newest");
    expect(groups.map((g) => [g.label, g.entries.map((e) => e.id)])).toEqual([
      ["https://api.test/x", ["e"]],
      ["https://api.test/postcards", ["d"]],
      ["https://api.test/users", ["c", "a"]],
      ["https://api.test/users", ["b"]],
    ]);
  });

  it("oldest reverses both the groups and the rows inside them", () => {
    const groups = groupHistory(sortHistory(list, "oldest"), "oldest");
    expect(groups.map((g) => g.entries.map((e) => e.id))).toEqual([["b"], ["a", "c"], ["d"], ["e"]]);
  });

  it("falls back to method and URL without a group key, and to the key without a URL", () => {
    const bare: HistoryEntry[] = [
      { id: "x", at: 1, request: { method: "GET" }, resolved: { fullUrl: "u" } },
      { id: "y", at: 2, request: { method: "GET" }, resolved: { fullUrl: "u" } },
      { id: "z", at: 3, groupKey: "\u0001odd" },
    ];
    expect(groupHistory(bare, "newest").map((g) => [g.label, g.entries.length])).toEqual([
      [" odd", 1],
      ["u", 2],
    ]);
  });

  it("one request's sends, newest first, never others or unlinked ones", () => {
    expect(historyForRequest(list, "r1").map((e) => e.id)).toEqual(["c", "a"]);
    expect(historyForRequest(list, "nope")).toEqual([]);
  });
});

describe("snapshotPatch", () => {
  const live = {
    id: "r1",
    rawBinaryBase64: "AAEC",
    formData: [
      { id: "f1", key: "upload", partType: "file", fileName: "a.png", fileData: "iVBOR" },
      { id: "f2", key: "note", partType: "text", value: "live" },
    ],
    auth: { authType: "bearer", value: "secret" },
  };
  const snapshot = {
    method: "PUT",
    endpoint: "/x",
    formData: [
      { id: "f1", key: "upload", partType: "file", fileName: "a.png", fileData: "" },
      { id: "f2", key: "note", partType: "text", value: "then" },
      { id: "f3", key: "gone", partType: "file", fileData: "" },
    ],
    rawBinaryBase64: "",
    graphQlVariables: null,
    authTokenId: "tok-2",
    baseUrlId: "env-3",
  };

  it("writes the stored fields with their defaults and leaves the credential alone", () => {
    const patch = snapshotPatch(snapshot, live);
    expect(patch).toMatchObject({
      method: "PUT",
      endpoint: "/x",
      params: [],
      headers: [],
      urlEncodedFields: [],
      bodyType: "json",
      body: "",
      rawMime: "text/plain",
      graphQlQuery: "",
      graphQlOperationName: "",
      graphQlVariables: "{}",
      authMode: "project",
      authTokenId: "tok-2",
      baseUrlMode: "project",
      baseUrlId: "env-3",
      baseUrl: "",
    });
    expect(patch).not.toHaveProperty("auth");
  });

  it("never erases the live binary body or uploaded files with history's empty copies", () => {
    const patch = snapshotPatch(snapshot, live);
    expect(patch).not.toHaveProperty("rawBinaryBase64");
    expect(patch.formData).toEqual([
      { id: "f1", key: "upload", partType: "file", fileName: "a.png", fileData: "iVBOR" },
      { id: "f2", key: "note", partType: "text", value: "then" },
      { id: "f3", key: "gone", partType: "file", fileData: "" },
    ]);
    expect(snapshotPatch({ ...snapshot, rawBinaryBase64: "QkJC" }, live).rawBinaryBase64).toBe("QkJC");
  });

  it("keeps the live value of every credential row history stored as the marker, and never puts the marker back", () => {
    const M = "[Mirevox] credential not kept in history";
    const stored = {
      headers: [
        { id: "h1", key: "Authorization", value: M, enabled: true },
        { id: "h2", key: "Accept", value: "text/plain", enabled: true },
        { id: "h3", key: "cookie", value: M, enabled: true },
        { id: "h4", key: "Proxy-Authorization", value: M, enabled: true },
        { id: "h5", key: "Authorization", value: "Bearer {{token}}", enabled: true },
      ],
    };
    const liveHeaders = {
      headers: [
        { id: "h1", key: "Authorization", value: "Bearer typed-by-hand", enabled: true },
        { id: "h2", key: "Accept", value: "application/json", enabled: true },
        // Another row id, but the same header: it still holds the credential.
        { id: "x9", key: "Cookie", value: "sid=live", enabled: true },
      ],
    };
    expect(snapshotPatch(stored, liveHeaders).headers).toEqual([
      { id: "h1", key: "Authorization", value: "Bearer typed-by-hand", enabled: true },
      { id: "h2", key: "Accept", value: "text/plain", enabled: true },
      { id: "h3", key: "cookie", value: "sid=live", enabled: true },
      // Nothing live to keep: empty and off, so it neither sends the marker nor shadows the credential.
      { id: "h4", key: "Proxy-Authorization", value: "", enabled: false },
      { id: "h5", key: "Authorization", value: "Bearer {{token}}", enabled: true },
    ]);
    expect(JSON.stringify(snapshotPatch(stored, {}))).not.toContain(M);
  });
});

describe("environment and credential on a project switch", () => {
  const projA = { id: "A", type: "project", baseUrls: [{ id: "a-prod" }, { id: "a-stage" }], tokens: [{ id: "a-tok" }] };
  const projB = { id: "B", type: "project", baseUrls: [{ id: "b-1" }], tokens: [] };

  it("a project seen for the first time gets its first environment and no credential", () => {
    const memory: EnvSelectionMemory = new Map();
    expect(envSelectionOnProjectChange({ project: null, urlId: null, tokenId: null }, projB, memory)).toEqual({ urlId: "b-1", tokenId: null });
    expect(envSelectionOnProjectChange({ project: "B", urlId: "b-1", tokenId: null }, { id: "C", type: "project" }, memory)).toEqual({ urlId: null, tokenId: null });
  });

  it("coming back restores what was picked there, not its first environment", () => {
    const memory: EnvSelectionMemory = new Map();
    envSelectionOnProjectChange({ project: "A", urlId: "a-stage", tokenId: "a-tok" }, projB, memory);
    expect(envSelectionOnProjectChange({ project: "B", urlId: "b-1", tokenId: null }, projA, memory)).toEqual({ urlId: "a-stage", tokenId: "a-tok" });
  });

  it("a remembered environment or credential that was deleted falls back", () => {
    const memory: EnvSelectionMemory = new Map([["A", { urlId: "gone", tokenId: "gone" }]]);
    expect(envSelectionOnProjectChange({ project: "B", urlId: null, tokenId: null }, projA, memory)).toEqual({ urlId: "a-prod", tokenId: null });
  });
});

describe("send times", () => {
  it("are written in the interface's language", () => {
    const at = Date.UTC(2026, 11, 13, 20, 55, 26);
    expect(formatHistoryTime(at, true, "en")).toMatch(/^Dec 13, \d\d:55:26 [AP]M$/);
    expect(formatHistoryTime(at, true, "fr")).toMatch(/^13 déc\.,? \d\d:55:26$/);
    expect(formatHistoryTime(at, false, "fr")).not.toMatch(/[AP]M|Dec/);
    expect(formatHistoryTime(Number.NaN, false, "fr")).toBe("NaN");
  });
});
