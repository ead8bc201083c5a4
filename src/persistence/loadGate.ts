// Whether the store holds a tree a load really delivered. No save leaves the page until it
// does: a save replaces the whole workspace on disk.

export const WORKSPACE_NOT_LOADED =
  "This workspace never finished loading, so Mirevox will not save over it — saving now would replace what is on disk with an empty workspace. Reconnect and let it load, then try again.";

let loaded = false;

export function markWorkspaceLoaded(): void {
  loaded = true;
}

export function markWorkspaceUnloaded(): void {
  loaded = false;
}

export function isWorkspaceLoaded(): boolean {
  return loaded;
}
