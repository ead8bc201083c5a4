import { afterEach, describe, expect, it, vi } from "vitest";
import { clearQuery, collapseSearchExpanded, getMatchCount, getWalkedRows, isMatch, isSearchExpanded, setQuery, setWalkThreshold } from "../search/searchStore";
import { REINDEX_DEBOUNCE_MS, startSearch } from "../search/useSearch";
import { hydrateExpansion, setExpanded } from "../tree/expansion";
import { createWorkspaceStore, type WorkspaceStore } from "../workspace/store";
import { flattenTree } from "./TreeList";

const req = (id: string, name: string, method: string, endpoint: string) => ({ id, type: "request", name, method, endpoint });
const holder = (type: string) => (id: string, name: string, ...children: object[]) => ({ id, type, name, children });
const project = holder("project");
const folder = holder("folder");

function workspace(): WorkspaceStore {
  const store = createWorkspaceStore();
  store.replaceAll([
    project(
      "p1",
      "Shop",
      folder("f1", "Users", req("r1", "users", "GET", "/users"), req("r2", "Create", "POST", "/users"), folder("f3", "Admin users", req("r4", "Ban", "DELETE", "/users/ban"))),
      folder("f2", "Orders", req("r3", "Stock", "GET", "/ab")),
      folder("f4", "Empty"),
    ),
    project("p2", "Billing", req("r5", "Invoices", "GET", "/invoices"), folder("f5", "Archive", req("r6", "Old orders", "GET", "/orders/old"))),
  ]);
  return store;
}

type Step = string | ((store: WorkspaceStore) => void);

let stop: (() => void) | null = null;
afterEach(() => {
  stop?.();
  stop = null;
  hydrateExpansion([]);
  setWalkThreshold(1000);
  vi.useRealTimers();
});

// The rows the list draws after the steps, on a fresh workspace, with the search walking the
// whole tree (threshold 0) or walking out from the matches (the list then flattens on its own).
function drawn(threshold: number, userOpen: string[], steps: Step[]) {
  stop?.();
  clearQuery();
  hydrateExpansion(userOpen);
  setWalkThreshold(threshold);
  const store = workspace();
  stop = startSearch(store);
  for (const step of steps) {
    if (typeof step === "string") setQuery(step);
    else step(store);
  }
  const rows = flattenTree(store).map((r) => `${r.depth}:${r.id}${r.empty ? ":empty" : ""}`);
  const open = ["p1", "f1", "f2", "f3", "f4", "p2", "f5"].filter(isSearchExpanded);
  const matched = ["p1", "f1", "r1", "r2", "f3", "r4", "f2", "r3", "f4", "p2", "r5", "f5", "r6"].filter(isMatch);
  return { rows, open, matched, count: getMatchCount(), taken: getWalkedRows(store) !== null };
}

const reindex = () => vi.advanceTimersByTime(REINDEX_DEBOUNCE_MS);

describe("the rows of the filtered tree", () => {
  it.each<[string, string[], Step[], boolean]>([
    ["a query matching most nodes", ["f4"], ["er"], true],
    ["a folder matching by name, one the user holds open", ["f1"], ["users"], true],
    ["a matched folder the user did not open", [], ["admin"], true],
    ["widened and narrowed", ["f5"], ["ord", "or", "orders", "order"], true],
    ["a rename between keys", [], ["us", (s) => (s.update("r5", { name: "user invoices" }), reindex()), "use"], true],
    ["a rename not yet re-indexed", [], ["get", (s) => s.update("r5", { name: "Renamed" })], true],
    ["a request deleted before the re-index", [], ["users", (s) => s.remove("r1")], false],
    ["a query typed after a delete, before the re-index", [], [(s) => s.remove("r1"), "users"], true],
    ["a request deleted between keys", [], ["us", (s) => s.remove("r2"), "use"], true],
    ["a request moved between keys", ["f1"], ["ge", (s) => s.move("r5", "f1", 0), "get"], true],
    ["a search-opened row shut, then a longer query", [], ["or", () => collapseSearchExpanded("p2"), "ord"], true],
    ["a search-opened row shut", [], ["or", () => collapseSearchExpanded("f5")], false],
    ["a row the user opens during the search", [], ["get", () => setExpanded("f4", true)], false],
    ["nothing matches", [], ["zzz"], false],
    ["the query emptied", ["f1", "f4"], ["users", ""], false],
  ])("%s: as drawn before", (_label, userOpen, steps, taken) => {
    vi.useFakeTimers();
    const walked = drawn(0, userOpen, steps);
    const before = drawn(1000, userOpen, steps);
    expect(walked.rows).toEqual(before.rows);
    expect([walked.open, walked.matched, walked.count]).toEqual([before.open, before.matched, before.count]);
    expect(walked.taken).toBe(taken);
    expect(before.taken).toBe(false);
  });

  it("keeps matches, their ancestors and a matched folder's contents, opening only ancestors", () => {
    expect(drawn(0, [], ["order"]).rows).toEqual(["0:p1", "1:f2", "0:p2", "1:f5", "2:r6"]);
    expect(drawn(0, ["f2"], ["order"]).rows).toEqual(["0:p1", "1:f2", "2:r3", "0:p2", "1:f5", "2:r6"]);
    expect(drawn(0, [], ["or", () => collapseSearchExpanded("p2"), "ord"]).rows).toEqual(["0:p1", "1:f2", "0:p2"]);
  });
});
