// One slot naming the row that should open in rename mode when it mounts. It is consumed
// on read, so a row that unmounts and mounts again does not reopen its field.
import { createChannels } from "../tree/channels";

const channels = createChannels("pending rename");
let slot: string | null = null;

export function requestRename(id: string | null | undefined): void {
  if (!id) return;
  const previous = slot;
  slot = id;
  if (previous && previous !== id) channels.wakeRow(previous);
  channels.wakeRow(id);
}

export const isRenamePending = (id: string): boolean => slot === id;

export function consumeRename(id: string): boolean {
  if (slot !== id) return false;
  slot = null;
  channels.wakeRow(id);
  return true;
}

export function subscribePendingRename(id: string, fn: () => void): () => void {
  return channels.on(`row:${id}`, fn);
}
