// Which tree rows are selected, as in a file manager. Every write goes through one commit
// that wakes only the rows whose state flipped.
import { useSyncExternalStore } from "react";
import { ALL, createChannels } from "./channels";
import { rangeBetween } from "./treeQuery";

const channels = createChannels("selection");
let selected: ReadonlySet<string> = new Set();
let ordered: readonly string[] = Object.freeze([]);
let anchorId: string | null = null;

function commit(ids: readonly string[]): void {
  const next = new Set(ids.filter((id) => !!id));
  if (next.size === selected.size && [...next].every((id) => selected.has(id))) return;
  const prev = selected;
  const left = [...prev].filter((id) => !next.has(id));
  const joined = [...next].filter((id) => !prev.has(id));
  selected = next;
  ordered = Object.freeze([...next]);
  for (const id of left) channels.wakeRow(id);
  for (const id of joined) channels.wakeRow(id);
  channels.wakeAll();
}

export function selectOnly(id: string | null | undefined): void {
  anchorId = id || null;
  commit(id ? [id] : []);
}

export function toggleSelected(id: string): void {
  if (!id) return;
  anchorId = id;
  commit(selected.has(id) ? ordered.filter((x) => x !== id) : [...ordered, id]);
}

export function selectRange(id: string, order: readonly string[], options: { additive?: boolean } = {}): void {
  const start = anchorId && order.includes(anchorId) ? anchorId : id;
  const span = rangeBetween(order, start, id);
  if (span.length === 0) {
    selectOnly(id);
    return;
  }
  commit(options.additive ? [...ordered, ...span] : span);
}

export function setSelection(ids: readonly string[], options: { anchor?: string | null } = {}): void {
  anchorId = options.anchor ?? (ids.length > 0 ? ids[ids.length - 1] : null);
  commit(ids);
}

export function clearSelection(): void {
  anchorId = null;
  commit([]);
}

export function pruneSelection(exists: (id: string) => boolean): void {
  if (selected.size === 0) return;
  const kept = ordered.filter(exists);
  if (kept.length !== ordered.length) commit(kept);
  if (anchorId && !exists(anchorId)) anchorId = kept.length > 0 ? kept[kept.length - 1] : null;
}

export const isSelected = (id: string): boolean => selected.has(id);
export const getSelection = (): readonly string[] => ordered;
export const selectionSize = (): number => selected.size;
export const getAnchor = (): string | null => anchorId;

export function subscribeSelection(fn: () => void): () => void {
  return channels.on(ALL, fn);
}

export function subscribeSelectionRow(id: string, fn: () => void): () => void {
  return channels.on(`row:${id}`, fn);
}

export function useSelectionSize(): number {
  return useSyncExternalStore(subscribeSelection, selectionSize, selectionSize);
}
