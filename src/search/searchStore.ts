// The workspace filter: query, results and cursor, and the second expansion set that holds
// the ancestors of the matches open without touching the user's own. Rows listen on their
// own channel and wake only when their answer changed.
import { useCallback, useSyncExternalStore } from "react";
import { measure } from "../perf";
import { createChannels } from "../tree/channels";
import { getExpansionVersion, isExpanded } from "../tree/expansion";
import { computeVisibleRows, treeOrder, type FlatRow, type TreeOrder } from "../tree/treeQuery";
import { MIN_QUERY_LENGTH, foldQuery } from "./matcher";
import type { SearchIndex, TreeSource } from "./searchIndex";

const QUERY = "query";
const RESULTS = "results";
const CURSOR = "cursor";
const EXPANSION = "expansion";

const channels = createChannels("search");
const expansionChannels = createChannels("search expansion");

const EMPTY_SET: ReadonlySet<string> = new Set();

let index: SearchIndex | null = null;
let tree: TreeSource | null = null;
let raw = "";
let folded = "";
let active = false;
// The matches of the last run. After a whole-tree walk a row asks the walk's own flags, and
// the set is made only when a re-index compares two runs.
interface Matches {
  count: number;
  has(id: string): boolean;
  list: readonly string[];
  set: ReadonlySet<string> | null;
}
const matchesIn = (set: ReadonlySet<string>): Matches => ({ count: set.size, has: (id) => set.has(id), list: [], set });
const matchSet = (m: Matches): ReadonlySet<string> => (m.set ??= new Set(m.list));
let matches: Matches = matchesIn(EMPTY_SET);
// The shown rows; after a whole-tree walk the list is made from its flags, and the set from
// the list, when first asked.
let visibleIds: ReadonlySet<string> | null = EMPTY_SET;
let visibleList: () => readonly string[] = () => [];
// The tree in walk order while its shape holds still: keys typed into the filter and edits of
// a node's fields change nothing in it, so a key filters arrays instead of walking the store.
let order: { tree: TreeSource; version: number; order: TreeOrder } | null = null;
// The rows of the filtered tree as the whole-tree walk drew them, with what they depend on:
// the list takes them instead of walking the tree a second time.
let walkedRows: { rows: readonly FlatRow[]; tree: TreeSource; version: number; expansion: number; searchOpen: ReadonlySet<string> } | null = null;
let ordered: () => readonly string[] = () => [];
let cursorId: string | null = null;
let expandedBySearch: ReadonlySet<string> = EMPTY_SET;
// Rows the user shut while this search runs stay shut until it ends, even when a later run
// (a longer query, a re-index) would open them again.
let closedDuringSearch = new Set<string>();
let lastRunActive = false;
// The last scan's answer, before any node check: a query holding the last one as a part can
// only match among these, until the index changes (every re-index runs without a query change).
let lastScan: { folded: string; ids: readonly string[] } | null = null;

export function configureSearch(next: { index: SearchIndex; tree: TreeSource } | null): void {
  index = next?.index ?? null;
  tree = next?.tree ?? null;
  order = null;
}

function orderOf(t: TreeSource): TreeOrder {
  const version = t.getShapeVersion();
  if (order?.tree !== t || order.version !== version) order = { tree: t, version, order: treeOrder(t) };
  return order.order;
}

/** `listWake` false: the caller wakes the results channel next, which the list follows too. */
function setSearchExpansion(next: ReadonlySet<string>, listWake = true): void {
  const flipped: string[] = [];
  for (const id of next) if (!expandedBySearch.has(id)) flipped.push(id);
  for (const id of expandedBySearch) if (!next.has(id)) flipped.push(id);
  if (flipped.length === 0) return;
  expandedBySearch = next;
  for (const id of flipped) expansionChannels.wakeRow(id);
  if (listWake) expansionChannels.wake(EXPANSION);
}

// Above this many matches one walk of the tree in order is cheaper than walking out from
// each match and sorting.
let walkAbove = 1000;

/** For tests: the match count above which the search walks the whole tree. */
export function setWalkThreshold(n: number): void {
  walkAbove = n;
}

const visibleSet = (): ReadonlySet<string> => (visibleIds ??= new Set(visibleList()));

const listOf = (ids: readonly string[]): (() => readonly string[]) => () => ids;

/** The ids of the flagged places of the order, top to bottom, made on the first call: a broad
 *  query flags most of the tree, and most keys never ask for the list. */
function flaggedIds(o: TreeOrder, flags: Uint8Array): () => readonly string[] {
  let ids: string[] | null = null;
  return () => {
    if (!ids) {
      ids = [];
      for (let i = 0; i < flags.length; i += 1) if (flags[i]) ids.push(o.ids[i]);
    }
    return ids;
  };
}

/** Filters the whole tree and draws its rows in one pass over it in walk order; answers the
 *  matched and the shown places and how many of the scanned ids are in the tree. */
function walkWhole(o: TreeOrder, scanned: readonly string[], expansion: Set<string>, rows: FlatRow[]): { hit: Uint8Array; shown: Uint8Array; met: number } {
  const { ids, parent, depth, hasKids, container, at } = o;
  const n = ids.length;
  const hit = new Uint8Array(n);
  let met = 0;
  for (const id of scanned) {
    const i = at.get(id);
    if (i === undefined) continue;
    hit[i] = 1;
    met += 1;
  }
  // A match below: children come after their parent, so one pass backwards.
  const below = new Uint8Array(n);
  for (let i = n - 1; i > 0; i -= 1) if ((hit[i] | below[i]) && parent[i] >= 0) below[parent[i]] = 1;
  // `under`: inside a matched container; `opened`: drawn and open, so its children are drawn.
  const under = new Uint8Array(n);
  const opened = new Uint8Array(n);
  const shown = new Uint8Array(n);
  for (let i = 0; i < n; i += 1) {
    const p = parent[i];
    if (p >= 0) under[i] = hit[p] | under[p];
    if (!hit[i] && !under[i] && !below[i]) continue;
    const id = ids[i];
    shown[i] = 1;
    const drawn = p < 0 || opened[p] === 1;
    if (drawn) rows.push((o.rows[i] ??= { id, depth: depth[i] }));
    if (!hasKids[i]) continue;
    const searchOpen = below[i] === 1 && !closedDuringSearch.has(id);
    if (searchOpen) expansion.add(id);
    if (drawn && container[i] && (searchOpen || isExpanded(id))) opened[i] = 1;
  }
  return { hit, shown, met };
}

/** Runs the search for the current query; `queryChanged` says whether the folded text moved. */
export function runSearch(queryChanged = true): void {
  const wasActive = lastRunActive;
  const oldMatches = matches;
  const oldVisibleIds = visibleIds;
  const oldVisibleList = visibleList;
  let nextMatches = matchesIn(EMPTY_SET);
  let nextVisible: ReadonlySet<string> | null = EMPTY_SET;
  let nextVisibleList = listOf([]);
  let nextRows: FlatRow[] | null = null;
  let nextOrdered = listOf([]);
  const nextExpansion = new Set<string>();
  if (active && index && tree) {
    // From the matches outwards, so a narrow query costs its matches, not the workspace:
    // each match's ancestors are shown and opened, a matched container shows its contents.
    const t = tree;
    const idx = index;
    const narrowing = queryChanged && lastScan !== null && folded.includes(lastScan.folded);
    const scanned = idx.scan(folded, narrowing ? lastScan!.ids : undefined);
    lastScan = { folded, ids: scanned };
    if (scanned.length > walkAbove) {
      // A scanned id of a node deleted since the last re-index is not in the tree; only when
      // one is missing are the scanned ids checked one by one.
      nextRows = [];
      const o = orderOf(t);
      const { hit, shown, met } = walkWhole(o, scanned, nextExpansion, nextRows);
      nextVisibleList = flaggedIds(o, shown);
      nextOrdered = flaggedIds(o, hit);
      nextMatches =
        met === scanned.length
          ? { count: met, has: (id) => hit[o.at.get(id) ?? -1] === 1, list: scanned, set: null }
          : matchesIn(new Set(scanned.filter((id) => t.getNode(id) !== undefined)));
      nextVisible = null;
    } else {
    const found = scanned.filter((id) => t.getNode(id) !== undefined);
    nextMatches = matchesIn(new Set(found));
    const shown = new Set<string>();
    const ancestorsDone = new Set<string>();
    // A row already shown as the ancestor of a deeper match still has its other children to
    // show, so a subtree is done only once it was walked, not once its root is visible.
    const subtreesDone = new Set<string>();
    const addSubtree = (id: string) => {
      if (subtreesDone.has(id)) return;
      subtreesDone.add(id);
      for (const child of t.getChildIds(id)) {
        shown.add(child);
        addSubtree(child);
      }
    };
    for (const id of found) {
      shown.add(id);
      for (let p = t.getParentId(id), steps = 0; p && !ancestorsDone.has(p) && steps < 10_000; p = t.getParentId(p), steps += 1) {
        ancestorsDone.add(p);
        shown.add(p);
        if (!closedDuringSearch.has(p)) nextExpansion.add(p);
      }
      addSubtree(id);
    }
    nextOrdered = listOf(found.sort((a, b) => idx.position(a) - idx.position(b)));
    nextVisible = shown;
    }
  } else {
    lastScan = null;
  }
  if (!active) closedDuringSearch = new Set();
  matches = nextMatches;
  visibleIds = nextVisible;
  visibleList = nextVisibleList;
  ordered = nextOrdered;
  lastRunActive = active;
  // The list re-flattens once, on the results wake below.
  setSearchExpansion(nextExpansion, false);
  walkedRows =
    nextRows && tree
      ? { rows: nextRows, tree, version: tree.getShapeVersion(), expansion: getExpansionVersion(), searchOpen: expandedBySearch }
      : null;

  // A new query changes the highlight of every match: the rows on screen are far fewer than
  // the matches of a short query, so they are asked instead.
  if (active !== wasActive || (active && queryChanged)) channels.wakeEveryRow();
  else if (active) {
    const wake = new Set<string>();
    const was = matchSet(oldMatches);
    const now = matchSet(matches);
    for (const id of was) if (!now.has(id)) wake.add(id);
    for (const id of now) if (!was.has(id)) wake.add(id);
    const oldVisible = oldVisibleIds ?? new Set(oldVisibleList());
    const newVisible = visibleSet();
    for (const id of oldVisible) if (!newVisible.has(id)) wake.add(id);
    for (const id of newVisible) if (!oldVisible.has(id)) wake.add(id);
    for (const id of wake) channels.wakeRow(id);
  }
  if (cursorId && !matches.has(cursorId)) {
    const left = cursorId;
    cursorId = null;
    channels.wakeRow(left);
    channels.wake(CURSOR);
  }
  channels.wake(RESULTS);
}

/** Builds the tree's walk order ahead of the query that will need it, after the next paint:
 *  the first broad key would otherwise build it itself. */
export function prepareSearch(): void {
  requestAnimationFrame(() =>
    setTimeout(() => {
      if (tree) orderOf(tree);
    }, 0),
  );
}

export function setQuery(text: unknown): void {
  const next = typeof text === "string" ? text : "";
  if (next === raw) return;
  raw = next;
  const nextFolded = foldQuery(raw);
  const nextActive = nextFolded.length >= MIN_QUERY_LENGTH;
  const changed = nextFolded !== folded || nextActive !== active;
  folded = nextFolded;
  active = nextActive;
  channels.wake(QUERY);
  if (changed) measure("search: run", () => runSearch(true));
}

export function clearQuery(): void {
  setQuery("");
}

/** Empties the query, results and cursor (the panel unmounted). */
export function resetSearch(): void {
  raw = "";
  folded = "";
  active = false;
  channels.wake(QUERY);
  runSearch(true);
}

export function moveCursor(delta: number): string | null {
  const ordered = getOrderedMatches();
  if (ordered.length === 0) return null;
  const at = cursorId ? ordered.indexOf(cursorId) : -1;
  let next: number;
  if (at < 0) next = delta > 0 ? 0 : ordered.length - 1;
  else next = (at + (delta > 0 ? 1 : -1) + ordered.length) % ordered.length;
  const left = cursorId;
  cursorId = ordered[next];
  if (left && left !== cursorId) channels.wakeRow(left);
  channels.wakeRow(cursorId);
  channels.wake(CURSOR);
  return cursorId;
}

export function visibleRowOrder(isOpen: (id: string) => boolean): string[] {
  if (!tree) return [];
  const rows = computeVisibleRows(tree, isOpen);
  if (!active) return rows;
  const visible = visibleSet();
  return rows.filter((id) => visible.has(id));
}

/** The rows of the filtered tree from the search's own walk, while the tree's shape, both expansion
 *  sets and the results are as it left them; else null. */
export function getWalkedRows(t: Pick<TreeSource, "getShapeVersion">): readonly FlatRow[] | null {
  const w = walkedRows;
  if (!w || !active || w.tree !== t || w.version !== t.getShapeVersion() || w.expansion !== getExpansionVersion() || w.searchOpen !== expandedBySearch) return null;
  return w.rows;
}

export const isVisibleRow = (id: string): boolean => !active || visibleSet().has(id);
export const isMatch = (id: string): boolean => active && matches.has(id);
export const getQuery = (): string => raw;
export const getFoldedQuery = (): string => folded;
export const isSearching = (): boolean => active;
export const getMatchCount = (): number => matches.count;
export const getCursorId = (): string | null => cursorId;
export const getOrderedMatches = (): readonly string[] => ordered();
export const isSearchExpanded = (id: string): boolean => expandedBySearch.has(id);

export function collapseSearchExpanded(id: string): void {
  if (!expandedBySearch.has(id)) return;
  if (active) closedDuringSearch.add(id);
  const next = new Set(expandedBySearch);
  next.delete(id);
  setSearchExpansion(next);
}

export const subscribeSearchRow = (id: string, fn: () => void) => channels.on(`row:${id}`, fn);
export const subscribeSearchQuery = (fn: () => void) => channels.on(QUERY, fn);
export const subscribeSearchResults = (fn: () => void) => channels.on(RESULTS, fn);
export const subscribeSearchCursor = (fn: () => void) => channels.on(CURSOR, fn);
export const subscribeSearchExpandedRow = (id: string, fn: () => void) => expansionChannels.on(`row:${id}`, fn);
export const subscribeSearchExpansion = (fn: () => void) => expansionChannels.on(EXPANSION, fn);

function useRowValue<T>(id: string, subscribe: (id: string, fn: () => void) => () => void, read: (id: string) => T): T {
  const sub = useCallback((fn: () => void) => subscribe(id, fn), [id, subscribe]);
  const get = useCallback(() => read(id), [id, read]);
  return useSyncExternalStore(sub, get, get);
}

export const useIsVisibleRow = (id: string) => useRowValue(id, subscribeSearchRow, isVisibleRow);

export const useSearchQuery = () => useSyncExternalStore(subscribeSearchQuery, getQuery, getQuery);
export const useIsSearching = () => useSyncExternalStore(subscribeSearchResults, isSearching, isSearching);
export const useMatchCount = () => useSyncExternalStore(subscribeSearchResults, getMatchCount, getMatchCount);
export const useSearchCursor = () => useSyncExternalStore(subscribeSearchCursor, getCursorId, getCursorId);
