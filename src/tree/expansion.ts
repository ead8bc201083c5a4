// The containers the user has opened. Rows the search holds open live in the search's own
// set; a row is drawn open when either holds it.
import { ALL, createChannels } from "./channels";

const channels = createChannels("expansion");
let expanded = new Set<string>();
let version = 0;

export const isExpanded = (id: string): boolean => expanded.has(id);

export function setExpanded(id: string, open: boolean): void {
  if (!id || expanded.has(id) === open) return;
  expanded = new Set(expanded);
  if (open) expanded.add(id);
  else expanded.delete(id);
  version += 1;
  channels.wakeRow(id);
  channels.wakeAll();
}

export function toggleExpanded(id: string): void {
  setExpanded(id, !expanded.has(id));
}

/** Opens every ancestor of the node (not the node itself). */
export function revealNode(id: string, getParentId: (id: string) => string | null): void {
  let p = getParentId(id);
  for (let steps = 0; p && steps < 10_000; steps += 1) {
    setExpanded(p, true);
    p = getParentId(p);
  }
}

export function hydrateExpansion(ids: readonly string[]): void {
  const next = new Set(ids.filter((id) => !!id));
  const diff = [...next].filter((id) => !expanded.has(id)).concat([...expanded].filter((id) => !next.has(id)));
  if (diff.length === 0) return;
  expanded = next;
  version += 1;
  for (const id of diff) channels.wakeRow(id);
  channels.wakeAll();
}

export const getExpandedIds = (): string[] => [...expanded];
export const getExpansionVersion = (): number => version;

export function subscribeExpanded(id: string, fn: () => void): () => void {
  return channels.on(`row:${id}`, fn);
}

export function subscribeExpansion(fn: () => void): () => void {
  return channels.on(ALL, fn);
}

