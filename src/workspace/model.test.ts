import { describe, expect, it } from "vitest";
import {
  canonicalBinaryPayload,
  canonicalRequestPayload,
  createAuthConfig,
  createProject,
  createRequest,
  hasProjectSettings,
  mergeCanonicalPayload,
  newId,
  normalizeNode,
  normalizeWorkspace,
  toFolder,
  withFreshIds,
  type WorkspaceNode,
} from "./model";

describe("newId", () => {
  it("is the prefix, a dash and 20 hex digits", () => {
    expect(newId("rq")).toMatch(/^rq-[0-9a-f]{20}$/);
    expect(newId()).toMatch(/^n-[0-9a-f]{20}$/);
  });
});

describe("normalisation", () => {
  it("merges version-1 lists in order", () => {
    const [p] = normalizeWorkspace([
      { id: "pj-1", name: "P", collections: [{ id: "a", type: "collection" }], folders: [{ id: "b" }], requests: [{ id: "c" }] },
    ]);
    expect(p.children!.map((c) => [c.id, c.type])).toEqual([
      ["a", "folder"],
      ["b", "folder"],
      ["c", "request"],
    ]);
    expect(p).not.toHaveProperty("collections");
  });

  it.each<[string, unknown, string, string]>([
    ["method text, in a container", { method: "POST" }, "folder", "request"],
    ["nothing, in a container", { name: "x" }, "folder", "folder"],
    ["nothing, at the top", { name: "x" }, "project", "project"],
    ["endpoint text", { endpoint: "/a" }, "project", "request"],
    ["declared collection", { type: "collection", method: "GET" }, "project", "folder"],
  ])("types a node with %s", (_label, value, fallback, expected) => {
    expect(normalizeNode(value, fallback)!.type).toBe(expected);
  });

  it("drops non-objects", () => {
    expect(normalizeNode("x")).toBeNull();
    expect(normalizeWorkspace({})).toEqual([]);
    expect(normalizeWorkspace([null, 3, { type: "project", id: "pj-a" }]).map((p) => p.id)).toEqual(["pj-a"]);
  });

  it("wraps a top-level request in a new default project", () => {
    const [p] = normalizeWorkspace([{ type: "request", id: "rq-1", name: "R" }]);
    expect(p.type).toBe("project");
    expect(p.name).toBe("New Project");
    expect(p.children!.map((c) => c.id)).toEqual(["rq-1"]);
    expect(p.baseUrls).toEqual([expect.objectContaining({ name: "Default", value: "" })]);
    expect(p.tokens).toEqual([expect.objectContaining({ name: "Default", authType: "bearer", value: "" })]);
  });

  it.each<[string, Record<string, unknown>, unknown[]]>([
    ["empty list, legacy URL", { baseUrls: [], baseUrl: "https://a" }, [{ name: "Default", value: "https://a" }]],
    ["neither", {}, [{ name: "Default", value: "" }]],
    ["a stored list", { baseUrls: [{ id: "bu-1", name: "Prod", value: "x" }] }, [{ id: "bu-1", name: "Prod", value: "x" }]],
  ])("gives a project environments from %s", (_label, stored, expected) => {
    const [p] = normalizeWorkspace([{ type: "project", id: "pj", ...stored }]);
    expect(p.baseUrls).toEqual(expected.map((e) => expect.objectContaining(e as object)));
  });

  it("loads a project without tokens with none, keeps unknown keys and every credential as stored", () => {
    const [a, b] = normalizeWorkspace([
      { type: "project", id: "pj-a", extra: { x: 1 } },
      {
        type: "project",
        id: "pj-b",
        tokens: [
          { id: "tk-1", authType: "digest", username: "u", value: "secret" },
          { id: "tk-2", authType: "Basic", username: "u", value: "p" },
        ],
      },
    ]);
    expect(a.tokens).toEqual([]);
    expect(a.extra).toEqual({ x: 1 });
    expect(b.tokens).toEqual([
      { id: "tk-1", authType: "digest", username: "u", value: "secret" },
      { id: "tk-2", authType: "Basic", username: "u", value: "p" },
    ]);
  });

  it.each<[Record<string, unknown>, Record<string, unknown>]>([
    [{ baseUrlMode: "none", baseUrl: "https://x" }, { baseUrlMode: "custom", baseUrl: "", baseUrlId: null }],
    [{ baseUrlMode: "pinned", baseUrlId: "bu-2" }, { baseUrlMode: "project", baseUrlId: "bu-2", baseUrl: "" }],
    [{ baseUrlMode: "Custom", baseUrl: "https://y", baseUrlId: "bu-3" }, { baseUrlMode: "custom", baseUrl: "https://y", baseUrlId: null }],
    [{ baseUrlId: "", baseUrl: "stale" }, { baseUrlMode: "project", baseUrlId: null, baseUrl: "" }],
  ])("migrates base-URL modes %j", (stored, expected) => {
    expect(normalizeNode({ type: "request", id: "rq", ...stored })).toMatchObject(expected);
  });

  it("gives fresh ids for missing or empty ones and keeps request keys it does not know", () => {
    const r = normalizeNode({ type: "request", id: "", custom: 1, children: [] })!;
    expect(r.id).toMatch(/^rq-/);
    expect(r.custom).toBe(1);
    expect(r).not.toHaveProperty("children");
  });
});

describe("canonical forms", () => {
  // What the native side hands back: sorted keys, graphQlVariables as text, a partial auth.
  const stored = {
    auth: { authType: "basic", username: "u", value: "p" },
    body: "",
    bodyType: "json",
    endpoint: "/x",
    formData: [{ id: "f1", key: "file", partType: "file", fileData: "AAA=" }],
    graphQlVariables: "{}",
    headers: [],
    id: "rq-1",
    method: "GET",
    name: "R",
    params: [],
    type: "request",
  };

  it("finds no edit in a request read back from storage", () => {
    const node = normalizeNode(stored)!;
    expect(canonicalRequestPayload(node)).toBe(canonicalRequestPayload(stored));
    expect(canonicalBinaryPayload(node)).toBe(canonicalBinaryPayload(stored));
  });

  it("treats values the defaults fill in as equal", () => {
    const a = createRequest({ name: "A" });
    const b = { name: "A", type: "request", timeoutMs: 0, maxResponseMb: 0, graphQlVariables: null, authMode: "weird" };
    expect(canonicalRequestPayload(a)).toBe(canonicalRequestPayload(b));
  });

  it("keeps file bytes out of the first form and restores them on merge", () => {
    const withFile = normalizeNode(stored)!;
    const other = { ...withFile, formData: [{ ...(withFile.formData as object[])[0], fileData: "BBB=" }] };
    expect(canonicalRequestPayload(other)).toBe(canonicalRequestPayload(withFile));
    expect(canonicalBinaryPayload(other)).not.toBe(canonicalBinaryPayload(withFile));
    const merged = mergeCanonicalPayload(canonicalRequestPayload(withFile), canonicalBinaryPayload(withFile));
    expect((merged.formData as Record<string, unknown>[])[0].fileData).toBe("AAA=");
    expect(mergeCanonicalPayload(canonicalRequestPayload(withFile), "broken").rawBinaryBase64).toBe("");
  });

  it("sees an edit of a credential of an unknown scheme", () => {
    const a = createRequest({ authMode: "request", auth: { authType: "digest", value: "one" } });
    const b = { ...a, auth: { authType: "digest", value: "two" } };
    expect(canonicalRequestPayload(a)).not.toBe(canonicalRequestPayload(b));
  });
});

describe("credential config", () => {
  it("fills every key and turns an unknown scheme into an empty bearer credential", () => {
    expect(createAuthConfig({ authType: "Basic", username: "u" })).toMatchObject({
      authType: "Basic",
      username: "u",
      apiKeyHeaderName: "X-Api-Key",
      oauthBodyFormat: "form",
    });
    expect(createAuthConfig({ authType: "digest", username: "u", value: "s" })).toMatchObject({
      authType: "bearer",
      username: "",
      value: "",
    });
  });
});

describe("demotion and re-identification", () => {
  it("demotes requests and projects", () => {
    const unnamed = toFolder(createRequest({ name: "" }));
    expect(unnamed).toMatchObject({ type: "folder", name: "Imported" });
    const p = createProject({ name: "P", variables: [{ id: "vr-1" }] });
    const f = toFolder(p);
    expect(f).toMatchObject({ id: p.id, type: "folder", name: "P", variables: [{ id: "vr-1" }] });
    expect(f).not.toHaveProperty("baseUrls");
    expect(f).not.toHaveProperty("tokens");
    expect(hasProjectSettings(p)).toBe(false);
    expect(hasProjectSettings({ ...p, tokens: [{ username: " x " }] })).toBe(true);
  });

  it("re-points requests at the copy's environments and credentials only", () => {
    const project: WorkspaceNode = {
      id: "pj-1",
      type: "project",
      name: "P",
      baseUrls: [
        { id: "bu-1", name: "A", value: "a" },
        { id: "bu-2", name: "B", value: "b" },
      ],
      tokens: [{ id: "tk-1", name: "T", authType: "bearer" }],
      children: [
        {
          id: "fd-1",
          type: "folder",
          children: [
            { id: "rq-1", type: "request", baseUrlId: "bu-2", authTokenId: "tk-1", params: [{ id: "p1", key: "a" }], variables: [{ id: "vr-1" }] },
            { id: "rq-2", type: "request", baseUrlId: "bu-other", authTokenId: null },
          ],
        },
      ],
    };
    const copy = withFreshIds(project);
    const [r1, r2] = copy.children![0].children!;
    const urls = copy.baseUrls as { id: string }[];
    expect(copy.id).toMatch(/^pj-/);
    expect(copy.id).not.toBe("pj-1");
    expect(urls[1].id).toMatch(/^r-/);
    expect(r1.baseUrlId).toBe(urls[1].id);
    expect(r1.authTokenId).toBe((copy.tokens as { id: string }[])[0].id);
    expect((r1.params as { id: string }[])[0].id).toMatch(/^r-/);
    expect(r1.variables).toEqual([{ id: "vr-1" }]);
    expect(r2.baseUrlId).toBe("bu-other");
    expect(project.children![0].children![0].baseUrlId).toBe("bu-2");
  });
});
