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
  failed = false;
}

export function isWorkspaceLoaded(): boolean {
  return loaded;
}

// The last load's outcome, read by whoever reacts to the tree replacement that follows it:
// the empty tree a failed load leaves is not the workspace.
let failed = false;

export function markLoadFailed(): void {
  failed = true;
}

export function lastLoadFailed(): boolean {
  return failed;
}

// State kept per workspace beside the tree (the session) must be written while the tree it
// describes is still in the store: these run synchronously just before every replacement.
const beforeReplace = new Set<() => void>();

export function registerBeforeTreeReplace(fn: () => void): () => void {
  beforeReplace.add(fn);
  return () => {
    beforeReplace.delete(fn);
  };
}

export function runBeforeTreeReplace(): void {
  for (const fn of [...beforeReplace]) {
    try {
      fn();
    } catch (err) {
      console.error("mirevox: before-replace hook threw", err);
    }
  }
}
