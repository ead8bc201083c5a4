// The browser-storage copy of the global variables, kept beside the database in case a load
// fails. It is tagged with the workspace it belongs to, so one workspace's globals never show
// up in, or get saved into, another.
import { readPref, removePref, writePref } from "../prefs";

export function writeGlobalsMirror(list: readonly unknown[], workspaceId: string | null): void {
  writePref("globalsFallback", list);
  writePref("globalsFallbackWorkspace", workspaceId ?? "");
}

/** The workspace the mirror belongs to; "" when it was written without one. */
export function globalsMirrorOwner(): string {
  return readPref("globalsFallbackWorkspace");
}

/**
 * The mirror's list when it belongs to the workspace: an untagged mirror (older builds, or
 * a save for the native side's own choice of workspace) counts for any workspace.
 */
export function readGlobalsMirror(workspaceId: string | null): unknown[] {
  const owner = globalsMirrorOwner();
  if (owner && workspaceId && owner !== workspaceId) return [];
  const list = readPref("globalsFallback");
  return Array.isArray(list) ? list : [];
}

export function clearGlobalsMirror(): void {
  removePref("globalsFallback");
  removePref("globalsFallbackWorkspace");
}

/** A deleted workspace's globals leave this computer with it. */
export function dropMirrorOfDeletedWorkspace(existingIds: readonly string[]): boolean {
  const owner = globalsMirrorOwner();
  if (!owner || existingIds.length === 0 || existingIds.includes(owner)) return false;
  clearGlobalsMirror();
  return true;
}
