// Asks one row to slide its action list out: the keyboard's way to the buttons a pointer
// reaches through the row's three dots.
import { createChannels } from "../tree/channels";

const channels = createChannels("row actions");

export function requestRowActions(id: string): void {
  if (id) channels.wakeRow(id);
}

export function subscribeRowActions(id: string, fn: () => void): () => void {
  return channels.on(`row:${id}`, fn);
}
