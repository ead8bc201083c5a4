import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createWorkspaceStore, type WorkspaceStore } from "../workspace/store";
import { highlightRanges } from "./matcher";
import {
  clearQuery,
  collapseSearchExpanded,
  getCursorId,
  getMatchCount,
  getOrderedMatches,
  isSearchExpanded,
  isSearching,
  isVisibleRow,
  moveCursor,
  setQuery,
  prepareSearch,
  setWalkThreshold,
  subscribeSearchRow,
} from "./searchStore";
import { createSearchIndex } from "./searchIndex";
import { REINDEX_DEBOUNCE_MS, startSearch } from "./useSearch";

let store: WorkspaceStore;
let stop: () => void;

function seed(): void {
  store.replaceAll([
    {
      id: "p1",
      type: "project",
      name: "Shop",
      children: [
        {
          id: "f1",
          type: "folder",
          name: "Users",
          children: [
            { id: "r1", type: "request", name: "users", method: "GET", endpoint: "/users" },
            { id: "r2", type: "request", name: "Create", method: "POST", endpoint: "/users" },
          ],
        },
        { id: "f2", type: "folder", name: "Orders", children: [{ id: "r3", type: "request", name: "İstanbul stock", method: "GET", endpoint: "/ab" }] },
      ],
    },
  ]);
}

beforeEach(() => {
  store = createWorkspaceStore();
  seed();
  stop = startSearch(store);
});
afterEach(() => {
  stop();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const matches = () => [...getOrderedMatches()];
// What a search shows of the seeded tree: matches in order, rows shown, rows it opened.
const seededIds = ["p1", "f1", "r1", "r2", "f2", "r3"];
const snapshot = () => ({
  ordered: matches(),
  visible: seededIds.filter(isVisibleRow),
  open: seededIds.filter(isSearchExpanded),
});

describe("matching", () => {
  it.each([
    ["get /users", ["r1"]],
    ["users get", []],
    ["post /users", ["r2"]],
    [" AB ", ["r3"]],
    ["ab", ["r3"]],
    ["users", ["f1", "r1", "r2"]],
    ["istanbul", []],
    ["i̇stanbul", ["r3"]],
  ])("%j finds %j", (query, ids) => {
    setQuery(query);
    expect(matches()).toEqual(ids);
  });

  it("one character filters nothing; draft text is never found", () => {
    setQuery("u");
    expect(isSearching()).toBe(false);
    expect(isVisibleRow("r3")).toBe(true);
    store.createDraft({ name: "zebra draft" });
    setQuery("zebra");
    expect(getMatchCount()).toBe(0);
  });

  it("shows a matched folder closed with its contents, opening only ancestors", () => {
    setQuery("order");
    expect(isSearchExpanded("p1")).toBe(true);
    expect(isSearchExpanded("f2")).toBe(false);
    expect(["p1", "f2", "r3"].every(isVisibleRow)).toBe(true);
    expect(isVisibleRow("f1")).toBe(false);
  });

  it("shows everything inside a matched folder, also when a deeper match was indexed first", () => {
    vi.useFakeTimers();
    store.replaceAll([
      {
        id: "p9",
        type: "project",
        name: "Ops",
        children: [
          {
            id: "fx",
            type: "folder",
            name: "",
            children: [
              {
                id: "fa",
                type: "folder",
                name: "Admins",
                children: [
                  { id: "rt", type: "request", name: "team lead", method: "GET", endpoint: "/lead" },
                  { id: "ro", type: "request", name: "other", method: "GET", endpoint: "/other" },
                ],
              },
            ],
          },
        ],
      },
    ]);
    // Named only now, the folder joins the index after the request inside it.
    store.update("fx", { name: "Team" });
    vi.advanceTimersByTime(REINDEX_DEBOUNCE_MS);
    for (const threshold of [1000, 0]) {
      setWalkThreshold(threshold);
      setQuery("team");
      expect(matches()).toEqual(["fx", "rt"]);
      expect(["p9", "fx", "fa", "rt", "ro"].filter(isVisibleRow)).toEqual(["p9", "fx", "fa", "rt", "ro"]);
      clearQuery();
    }
  });

  it("highlights without overlap and not when lower-casing changes the length", () => {
    expect(highlightRanges("aaa", "aa")).toEqual([[0, 2]]);
    expect(highlightRanges("Users users", "users")).toEqual([[0, 5], [6, 11]]);
    expect(highlightRanges("İstanbul", "stan")).toEqual([]);
  });
});

describe("the two ways of running a search", () => {
  it("walking the whole tree and walking out from the matches agree", () => {
    for (const query of ["users", "order", "get", "sh", "create"]) {
      setWalkThreshold(0);
      setQuery(query);
      const walked = snapshot();
      clearQuery();
      setWalkThreshold(1000);
      setQuery(query);
      expect(snapshot()).toEqual(walked);
      clearQuery();
    }
  });
});

describe("the walk order", () => {
  it("is built after the filter box takes the focus, so the first broad key does not walk the store", () => {
    vi.useFakeTimers();
    setWalkThreshold(0);
    const walks = vi.spyOn(store, "getChildIds");
    prepareSearch();
    vi.advanceTimersByTime(50);
    expect(walks).toHaveBeenCalled();
    walks.mockClear();
    setQuery("us");
    expect(walks).not.toHaveBeenCalled();
    clearQuery();
    // A new shape builds it again at the next key.
    store.move("r3", "f1", 0);
    setQuery("us");
    expect(walks).toHaveBeenCalled();
    clearQuery();
    setWalkThreshold(1000);
  });
});

describe("narrowing from the last answer", () => {
  it.each([
    ["typing on", ["us", "use", "user", "users"]],
    ["backspace and on again", ["users", "user", "use", "usex", "use", "user"]],
    ["paste over a short query", ["us", "users get"]],
    ["a part in the middle", ["se", "user", "/users"]],
    ["case and spaces", ["US", "USe", " USER ", "users g"]],
    ["accents", ["İs", "i̇st", "İSTANBUL", "i̇stanbul"]],
    ["below the minimum and back", ["or", "o", "ord", "order"]],
    ["a query that matches nothing, then less", ["ab", "abc", "ab", "a", "ab"]],
  ])("%s ends as a fresh search would", (_label, steps) => {
    for (const step of steps) setQuery(step);
    const typed = snapshot();
    const last = steps[steps.length - 1];
    clearQuery();
    setQuery(last);
    expect(typed).toEqual(snapshot());
  });

  it("a node renamed into the query between keys is found once re-indexed", () => {
    vi.useFakeTimers();
    setQuery("us");
    store.update("r3", { name: "user stock" });
    vi.advanceTimersByTime(REINDEX_DEBOUNCE_MS);
    setQuery("use");
    expect(matches()).toEqual(["f1", "r1", "r2", "r3"]);
  });
});

describe("cursor", () => {
  it("Down lands first, Up lands last, both wrap; moving wakes two rows", () => {
    setQuery("users");
    expect(moveCursor(-1)).toBe("r2");
    expect(moveCursor(1)).toBe("f1");
    const f1 = vi.fn();
    const r1 = vi.fn();
    const r3 = vi.fn();
    const offs = [subscribeSearchRow("f1", f1), subscribeSearchRow("r1", r1), subscribeSearchRow("r3", r3)];
    expect(moveCursor(1)).toBe("r1");
    expect([f1.mock.calls.length, r1.mock.calls.length, r3.mock.calls.length]).toEqual([1, 1, 0]);
    moveCursor(1);
    expect(moveCursor(1)).toBe("f1");
    offs.forEach((off) => off());
    clearQuery();
    expect(moveCursor(1)).toBeNull();
  });
});

describe("re-index", () => {
  it("follows deletes and renames after the debounce, dropping a cursor that left", () => {
    vi.useFakeTimers();
    setQuery("users");
    moveCursor(-1); // r2
    store.remove("r2");
    store.update("r3", { name: "more users" });
    expect(matches()).toEqual(["f1", "r1", "r2"]);
    vi.advanceTimersByTime(REINDEX_DEBOUNCE_MS);
    expect(matches()).toEqual(["f1", "r1", "r3"]);
    expect(getCursorId()).toBeNull();
  });

  it("a move re-orders the matches after the debounce", () => {
    vi.useFakeTimers();
    setQuery("get");
    expect(matches()).toEqual(["r1", "r3"]);
    store.move("r3", "f1", 0);
    vi.advanceTimersByTime(REINDEX_DEBOUNCE_MS);
    expect(matches()).toEqual(["r3", "r1"]);
  });

  it("indexes a large import a turn at a time, and an edit made meanwhile still lands", () => {
    vi.useFakeTimers();
    // A clock that moves a millisecond each time it is read: a turn indexes a few nodes.
    let clock = 0;
    vi.spyOn(performance, "now").mockImplementation(() => (clock += 1));
    setQuery("bulk");
    const id = store.insertSubtree("f2", {
      id: "fd-imp",
      type: "folder",
      name: "Imported",
      children: Array.from({ length: 60 }, (_, i) => ({ id: `rq-imp-${i}`, type: "request", name: `bulk ${i}`, method: "GET", endpoint: "/x" })),
    })!;
    vi.advanceTimersByTime(REINDEX_DEBOUNCE_MS - 1);
    vi.advanceTimersToNextTimer();
    // The first turn ran; the search waits for the whole refresh.
    expect(matches()).toEqual([]);
    store.update("rq-imp-59", { name: "renamed" });
    vi.advanceTimersByTime(REINDEX_DEBOUNCE_MS);
    vi.runAllTimers();
    expect(matches()).toEqual(Array.from({ length: 59 }, (_, i) => `rq-imp-${i}`));
    expect(store.getChildIds(id)).toHaveLength(60);
  });

  it("walks a large workspace a turn at a time, ending where a walk at once ends", () => {
    vi.useFakeTimers();
    let clock = 0;
    vi.spyOn(performance, "now").mockImplementation(() => (clock += 1));
    setQuery("bulk");
    const folder = (f: number) => ({
      id: `fd-b${f}`,
      type: "folder",
      name: `Folder ${f}`,
      children: Array.from({ length: 100 }, (_, i) => ({ id: `rq-b${f}-${i}`, type: "request", name: `bulk ${f}-${i}`, method: "GET", endpoint: "/x" })),
    });
    for (let f = 0; f < 30; f++) store.insertSubtree("p1", folder(f));
    const reads = vi.spyOn(store, "getNode");
    vi.advanceTimersByTime(REINDEX_DEBOUNCE_MS - 1);
    vi.advanceTimersToNextTimer();
    // One turn met a part of the 3,000 requests; the search still waits.
    expect(reads.mock.calls.length).toBeGreaterThan(0);
    expect(reads.mock.calls.length).toBeLessThan(1000);
    expect(matches()).toEqual([]);
    // Meanwhile: a folder the walk has not reached goes, and a request it passed is renamed.
    store.remove("fd-b29");
    store.update("rq-b0-0", { name: "renamed" });
    vi.runAllTimers();
    const walkedInTurns = matches();
    expect(walkedInTurns).toHaveLength(2899);
    expect(walkedInTurns).not.toContain("rq-b0-0");
    expect(walkedInTurns).not.toContain("rq-b29-0");
    // The same workspace indexed at once answers the same, in the same order.
    stop();
    stop = startSearch(store);
    setQuery("bulk");
    expect(matches()).toEqual(walkedInTurns);
  });

  it("a refresh asked for while one walks waits for it, in turns, and both are answered", () => {
    vi.useFakeTimers();
    let clock = 0;
    vi.spyOn(performance, "now").mockImplementation(() => (clock += 1));
    const index = createSearchIndex();
    index.rebuild(store);
    store.insertSubtree("p1", {
      id: "fd-many",
      type: "folder",
      name: "Many",
      children: Array.from({ length: 3000 }, (_, i) => ({ id: `rq-m-${i}`, type: "request", name: `bulk ${i}`, method: "GET", endpoint: "/x" })),
    });
    const reads = vi.spyOn(store, "getNode");
    const first = vi.fn();
    const second = vi.fn();
    index.refresh(store, first);
    reads.mockClear();
    store.update("rq-m-0", { name: "renamed" });
    index.refresh(store, second);
    // The walk under way was not finished in this task.
    expect(reads.mock.calls.length).toBeLessThan(1000);
    expect(first).not.toHaveBeenCalled();
    vi.runAllTimers();
    expect(first).toHaveBeenCalledWith(true);
    expect(second).toHaveBeenCalledTimes(1);
    expect(index.scan("bulk")).toHaveLength(2999);
    expect(index.scan("renamed")).toEqual(["rq-m-0"]);
  });

  it("an unrelated edit wakes no row", () => {
    vi.useFakeTimers();
    setQuery("users");
    const rows = ["f1", "r1", "r2", "r3"].map((id) => {
      const fn = vi.fn();
      return { fn, off: subscribeSearchRow(id, fn) };
    });
    store.update("r1", { body: "changed" });
    vi.advanceTimersByTime(REINDEX_DEBOUNCE_MS);
    expect(rows.every((r) => r.fn.mock.calls.length === 0)).toBe(true);
    rows.forEach((r) => r.off());
  });
});

describe("a row shut during a search", () => {
  it("stays shut through later runs and the set empties when the search ends", () => {
    vi.useFakeTimers();
    setQuery("users");
    collapseSearchExpanded("p1");
    expect(isSearchExpanded("p1")).toBe(false);
    setQuery("user");
    store.update("r3", { name: "users too" });
    vi.advanceTimersByTime(REINDEX_DEBOUNCE_MS);
    expect(isSearchExpanded("p1")).toBe(false);
    clearQuery();
    setQuery("users");
    expect(isSearchExpanded("p1")).toBe(true);
  });
});
