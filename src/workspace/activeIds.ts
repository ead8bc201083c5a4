// Which project, request, environment, credential and tree row are active, for the
// whole application. Rows subscribe to their own id and wake only when their answer flips.

export interface ActiveIds {
  readonly project: string | null;
  readonly request: string | null;
  readonly urlId: string | null;
  readonly tokenId: string | null;
  readonly focusId: string | null;
}

const KEYS = ["project", "request", "urlId", "tokenId", "focusId"] as const;
const EMPTY: ActiveIds = Object.freeze({ project: null, request: null, urlId: null, tokenId: null, focusId: null });

let current: ActiveIds = EMPTY;
const anyListeners = new Set<() => void>();
const rowListeners = new Map<string, Set<() => void>>();

export function getActiveIds(): ActiveIds {
  return current;
}

function rowSet(ids: ActiveIds): Set<string> {
  const set = new Set<string>();
  for (const id of [ids.request, ids.project, ids.focusId]) if (id) set.add(id);
  return set;
}

function call(fns: Iterable<() => void>): void {
  for (const fn of [...fns]) {
    try {
      fn();
    } catch (err) {
      console.error("mirevox: active-ids subscriber threw", err);
    }
  }
}

export type ActiveIdsPatch = Partial<ActiveIds> | ((current: ActiveIds) => Partial<ActiveIds> | ActiveIds);

export function setActiveIds(patch: ActiveIdsPatch): void {
  const partial = typeof patch === "function" ? patch(current) : patch;
  const next = { ...current, ...partial };
  const normalized = {} as Record<(typeof KEYS)[number], string | null>;
  for (const key of KEYS) normalized[key] = next[key] ?? null;
  if (KEYS.every((key) => normalized[key] === current[key])) return;
  const before = rowSet(current);
  current = Object.freeze(normalized);
  const after = rowSet(current);
  for (const id of new Set([...before, ...after])) {
    if (before.has(id) !== after.has(id)) {
      const fns = rowListeners.get(id);
      if (fns) call(fns);
    }
  }
  call(anyListeners);
}

export function resetActiveIds(): void {
  setActiveIds(EMPTY);
}

export function isActiveRow(id: string | null | undefined): boolean {
  return !!id && (id === current.request || id === current.project || id === current.focusId);
}

export function subscribeActiveIds(fn: () => void): () => void {
  anyListeners.add(fn);
  return () => {
    anyListeners.delete(fn);
  };
}

export function subscribeActiveRow(id: string, fn: () => void): () => void {
  let set = rowListeners.get(id);
  if (!set) {
    set = new Set();
    rowListeners.set(id, set);
  }
  set.add(fn);
  return () => {
    const s = rowListeners.get(id);
    if (!s) return;
    s.delete(fn);
    if (s.size === 0) rowListeners.delete(id);
  };
}
