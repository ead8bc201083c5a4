import { afterEach, describe, expect, it, vi } from "vitest";
import { createWorkspaceStore } from "../workspace/store";
import { collectRequestRefs, createUsageIndex, fieldLabel, type Refs } from "./usageIndex";
import { REFRESH_MS, createUsageUpkeep } from "./usageUpkeep";

const refs = (entries: Record<string, string[]>): Refs =>
  new Map(Object.entries(entries).map(([name, kinds]) => [name, new Set(kinds)])) as Refs;

describe("usage index", () => {
  it("counts sources and tags in display order, applying differences", () => {
    const index = createUsageIndex();
    index.setSource("r1", collectRequestRefs({ headers: [{ key: "X", value: "{{a}}" }], endpoint: "{{ a }}/x" }));
    expect(index.usageCount("a")).toBe(1);
    expect(index.tagsOf("a")).toEqual(["url", "headers"]);

    index.setSource("r2", refs({ a: ["body"] }));
    index.setSource("r3", refs({ a: ["body"] }));
    index.setSource("vars:r3", refs({ a: ["variable"] }));
    expect(index.usageCount("a")).toBe(4);
    expect(index.sourceIdsOf("a").sort()).toEqual(["r1", "r2", "r3", "vars:r3"]);

    index.setSource("r2", refs({ b: ["body"] }));
    expect(index.tagsOf("a")).toEqual(["url", "headers", "body", "variable"]);
    for (const id of ["r1", "r3", "vars:r3"]) index.removeSource(id);
    expect(index.isUsed("a")).toBe(false);
    expect(index.tagsOf("a")).toEqual([]);
    expect(index.tagsOf("b")).toEqual(["body"]);
    expect(index.tagsOf("constructor")).toEqual([]);
    expect(index.usageCount("__proto__")).toBe(0);
  });

  it("collects request fields by kind, skipping file values", () => {
    const found = collectRequestRefs({
      baseUrl: "{{u}}",
      params: [{ key: "{{p}}", value: "" }],
      formData: [{ key: "{{fk}}", value: "{{fv}}", partType: "file" }],
      graphQlVariables: '{"x":"{{g}}"}',
      auth: { apiKeyHeaderName: "{{h}}" },
    });
    expect(Object.fromEntries([...found].map(([n, k]) => [n, [...k]]))).toEqual({
      u: ["url"],
      p: ["params"],
      g: ["body"],
      fk: ["body"],
      h: ["auth"],
    });
    expect(fieldLabel("headers")).toBe("headers");
  });
});

describe("usage upkeep", () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  function setup() {
    const store = createWorkspaceStore();
    store.replaceAll([
      {
        id: "pj-1",
        type: "project",
        name: "P",
        tokens: [{ id: "tk-1", name: "T", apiKeyHeaderName: "{{hdr}}" }],
        baseUrls: [{ id: "bu-1", name: "D", value: "https://{{host}}" }],
        variables: [{ name: "pv", value: "{{a}}" }],
        children: [
          { id: "fd-1", type: "folder", name: "F", children: [{ id: "rq-1", type: "request", name: "R", body: "{{a}}" }] },
          { id: "rq-2", type: "request", name: "S", body: "{{a}}" },
        ],
      },
    ]);
    const index = createUsageIndex();
    const onChange = vi.fn();
    let globals: unknown = [{ name: "g", value: "{{a}}" }];
    const upkeep = createUsageUpkeep({ store, index, getGlobals: () => globals, onChange });
    upkeep.rebuild();
    return { store, index, onChange, upkeep, setGlobals: (g: unknown) => (globals = g) };
  }

  it("rebuilds from projects, credentials, base URLs and globals", () => {
    const { index } = setup();
    expect(index.tagsOf("a")).toEqual(["body", "variable"]);
    expect(index.usageCount("a")).toBe(4);
    expect(index.tagsOf("hdr")).toEqual(["auth"]);
    expect(index.tagsOf("host")).toEqual(["url"]);
  });

  it("refreshes once per 200 ms of typing and drops removed nodes", () => {
    vi.useFakeTimers();
    const { store, index, onChange, upkeep } = setup();
    onChange.mockClear();
    const unsubscribe = store.subscribeAny(upkeep.schedule);
    for (let i = 0; i < 10; i += 1) {
      store.update("rq-1", { body: i < 9 ? `{{a}}${i}` : "{{b}}" });
      vi.advanceTimersByTime(50);
    }
    // 500 ms of typing: two refreshes ran (at 200 and 400), the third is pending.
    expect(onChange).toHaveBeenCalledTimes(2);
    vi.advanceTimersByTime(200);
    expect(onChange).toHaveBeenCalledTimes(3);
    expect(index.usageCount("a")).toBe(3);
    expect(index.tagsOf("b")).toEqual(["body"]);

    store.remove("rq-2");
    vi.advanceTimersByTime(200);
    expect(index.usageCount("a")).toBe(2);
    unsubscribe();
    upkeep.dispose();
  });

  it("follows a project added or removed by collecting that project only", () => {
    vi.useFakeTimers();
    const { store, index, upkeep } = setup();
    const stop = upkeep.start();
    const collected = vi.spyOn(index, "setSource");
    const id = store.addProject({ id: "pj-2", name: "Q", children: [{ id: "rq-9", type: "request", name: "N", body: "{{c}}" }] });
    vi.advanceTimersByTime(200);
    const sources = collected.mock.calls.map(([source]) => source);
    expect(sources).not.toContain("rq-1");
    expect(sources).toContain("rq-9");
    expect(index.tagsOf("c")).toEqual(["body"]);
    store.remove(id);
    vi.advanceTimersByTime(200);
    expect(index.usageCount("c")).toBe(0);
    // A whole replacement still rebuilds.
    store.replaceAll([]);
    expect(index.usageCount("a")).toBe(1);
    stop();
  });

  it("collects a large import a turn at a time; a change meanwhile and a flush leave it exact", () => {
    vi.useFakeTimers();
    let clock = 0;
    vi.spyOn(performance, "now").mockImplementation(() => (clock += 1));
    const { store, index, onChange, upkeep } = setup();
    const stop = upkeep.start();
    onChange.mockClear();
    store.insertSubtree("fd-1", {
      id: "fd-imp",
      type: "folder",
      name: "Imported",
      children: Array.from({ length: 60 }, (_, i) => ({ id: `rq-imp-${i}`, type: "request", name: `N${i}`, body: "{{c}}" })),
    });
    vi.advanceTimersByTime(REFRESH_MS - 1);
    vi.advanceTimersToNextTimer();
    const first = index.usageCount("c");
    expect(first).toBeGreaterThan(0);
    expect(first).toBeLessThan(60);
    expect(onChange).not.toHaveBeenCalled();
    store.update("rq-imp-59", { body: "{{d}}" });
    store.remove("rq-imp-0");
    upkeep.flush();
    expect(index.usageCount("c")).toBe(58);
    expect(index.tagsOf("d")).toEqual(["body"]);
    expect(onChange).toHaveBeenCalled();
    stop();
  });

  it("keeps global references through a rebuild", () => {
    const { index, upkeep, setGlobals } = setup();
    setGlobals([{ name: "g", value: "{{z}}" }]);
    upkeep.setGlobals([{ name: "g", value: "{{z}}" }]);
    upkeep.rebuild();
    expect(index.sourceIdsOf("z")).toEqual(["scope:global"]);
  });
});
