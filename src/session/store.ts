// The open request tabs, the active tab, each tab's UI record and each tab's last response
// metadata, outside the component tree: the main area draws and changes them, the session
// document reads and restores them without mounting anything. Every snapshot is frozen and
// replaced on change, so readers compare by identity.
import { useCallback, useSyncExternalStore } from "react";
import type { WorkspaceStore } from "../workspace/store";

export interface TabRecord {
  readonly id: string;
  readonly requestId: string;
  readonly projectId: string | null;
  readonly name: string;
  readonly method: string;
}

/**
 * The project a tab belongs to: a saved request's own, so a saved draft joins the project it
 * was saved into; a draft borrows the project it was opened in, while that project exists.
 */
export function tabProjectOf(store: Pick<WorkspaceStore, "isDraft" | "getProjectIdOf" | "getNode">, requestId: string, borrowed: string | null | undefined): string | null {
  if (!store.isDraft(requestId)) return store.getProjectIdOf(requestId);
  return borrowed && store.getNode(borrowed)?.type === "project" ? borrowed : null;
}

export type TabUi = Readonly<Record<string, unknown>>;
export type ResponseMeta = Readonly<Record<string, unknown>>;

type Listener = () => void;
type Updater<T> = T | ((current: T) => T);

const EMPTY_TABS: readonly TabRecord[] = Object.freeze([]);
const EMPTY_MAP = Object.freeze({}) as Readonly<Record<string, never>>;

let tabs: readonly TabRecord[] = EMPTY_TABS;
let activeTabId: string | null = null;
let tabUi: Readonly<Record<string, TabUi>> = EMPTY_MAP;
let responseMeta: Readonly<Record<string, ResponseMeta>> = EMPTY_MAP;

const channels = new Map<string, Set<Listener>>();
const ANY = "any";

function subscribe(channel: string, fn: Listener): () => void {
  let set = channels.get(channel);
  if (!set) {
    set = new Set();
    channels.set(channel, set);
  }
  set.add(fn);
  return () => {
    const s = channels.get(channel);
    if (!s) return;
    s.delete(fn);
    if (s.size === 0) channels.delete(channel);
  };
}

function call(channel: string): void {
  const set = channels.get(channel);
  if (!set) return;
  for (const fn of [...set]) {
    try {
      fn();
    } catch (err) {
      console.error("mirevox: session subscriber threw", err);
    }
  }
}

function notify(...names: string[]): void {
  for (const name of names) if (name !== ANY) call(name);
  call(ANY);
}

// Tab UI channels are prefixed so a tab id can never be "tabs", "active" or "any".
const uiChannel = (id: string) => `ui:${id}`;

export const getTabs = (): readonly TabRecord[] => tabs;
export const getActiveTabId = (): string | null => activeTabId;
export const getTabUi = (id: string | null | undefined): TabUi | null => (id ? (tabUi[id] ?? null) : null);
export const getAllTabUi = (): Readonly<Record<string, TabUi>> => tabUi;
export const getResponseMeta = (id: string | null | undefined): ResponseMeta | null => (id ? (responseMeta[id] ?? null) : null);
export const getAllResponseMeta = (): Readonly<Record<string, ResponseMeta>> => responseMeta;

export function setTabs(next: Updater<readonly TabRecord[]>): void {
  const value = typeof next === "function" ? next(tabs) : next;
  if (value === tabs) return;
  tabs = Array.isArray(value) ? Object.freeze(value.slice()) : EMPTY_TABS;
  notify("tabs");
}

export function setActiveTabId(next: Updater<string | null>): void {
  const value = (typeof next === "function" ? next(activeTabId) : next) ?? null;
  if (value === activeTabId) return;
  activeTabId = value;
  notify("active");
}

function sameRecord(a: Record<string, unknown>, b: Record<string, unknown>): boolean {
  const ka = Object.keys(a);
  return ka.length === Object.keys(b).length && ka.every((k) => k in b && Object.is(a[k], b[k]));
}

export function setTabUi(id: string | null | undefined, fields: Record<string, unknown>): void {
  if (!id) return;
  const before = tabUi[id];
  const merged = { ...before, ...fields };
  if (before && sameRecord(before, merged)) return;
  tabUi = Object.freeze({ ...tabUi, [id]: Object.freeze(merged) });
  notify(uiChannel(id));
}

export function removeTabUi(id: string | null | undefined): void {
  if (!id || !(id in tabUi)) return;
  const { [id]: _gone, ...rest } = tabUi;
  tabUi = Object.freeze(rest);
  notify(uiChannel(id));
}

export function setResponseMeta(id: string | null | undefined, meta: Record<string, unknown>): void {
  if (!id) return;
  responseMeta = Object.freeze({ ...responseMeta, [id]: Object.freeze({ ...meta }) });
  notify(ANY);
}

export function removeResponseMeta(id: string | null | undefined): void {
  if (!id || !(id in responseMeta)) return;
  const { [id]: _gone, ...rest } = responseMeta;
  responseMeta = Object.freeze(rest);
  notify(ANY);
}

function isMap(value: unknown): value is Record<string, Record<string, unknown>> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function freezeMap(value: unknown): Readonly<Record<string, Readonly<Record<string, unknown>>>> {
  if (!isMap(value)) return EMPTY_MAP;
  const out: Record<string, Readonly<Record<string, unknown>>> = {};
  for (const [k, v] of Object.entries(value)) if (isMap(v)) out[k] = Object.freeze({ ...v });
  return Object.freeze(out);
}

export interface SessionSnapshot {
  openTabs?: unknown;
  activeTabId?: unknown;
  tabUi?: unknown;
  responseMeta?: unknown;
}

export function hydrateSession(snapshot: SessionSnapshot | null | undefined): void {
  const s = snapshot ?? {};
  tabs = Array.isArray(s.openTabs) ? Object.freeze(s.openTabs.slice() as TabRecord[]) : EMPTY_TABS;
  activeTabId = typeof s.activeTabId === "string" ? s.activeTabId : null;
  tabUi = freezeMap(s.tabUi);
  responseMeta = freezeMap(s.responseMeta);
  const perTab = [...channels.keys()].filter((c) => c.startsWith("ui:"));
  notify("tabs", "active", ...perTab);
}

export function resetSession(): void {
  hydrateSession(null);
}

export const subscribeTabs = (fn: Listener) => subscribe("tabs", fn);
export const subscribeActive = (fn: Listener) => subscribe("active", fn);
export const subscribeTabUi = (id: string, fn: Listener) => subscribe(uiChannel(id), fn);
export const subscribeSession = (fn: Listener) => subscribe(ANY, fn);

export function useTabs(): readonly TabRecord[] {
  return useSyncExternalStore(subscribeTabs, getTabs, getTabs);
}

export function useActiveTabId(): string | null {
  return useSyncExternalStore(subscribeActive, getActiveTabId, getActiveTabId);
}

export function useTabUi(id: string | null | undefined): TabUi | null {
  const sub = useCallback((fn: Listener) => (id ? subscribeTabUi(id, fn) : () => {}), [id]);
  const get = useCallback(() => getTabUi(id), [id]);
  return useSyncExternalStore(sub, get, get);
}

export function useSession() {
  return {
    openTabs: useTabs(),
    activeTabId: useActiveTabId(),
    setTabs,
    setActiveTabId,
    getTabUi,
    setTabUi,
    removeTabUi,
  };
}
