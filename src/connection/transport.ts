// A connection turned into the calls that load, save and test a workspace tree, answered
// in a fetch-like shape so callers need not know which road was taken.
import {
  desktopInvoke,
  desktopJsonResponse,
  isDesktopRuntime,
  localDataSaveChanges,
  stringifyInvokeError,
  type FetchLike,
} from "../desktopBackend";
import { isRequest, sharedFirstValues, withoutFirstValues } from "../workspace/model";
import type { Connection } from "./model";

export interface TransportOptions {
  localWorkspaceId?: string | null;
}

function failure(err: unknown, status: number): FetchLike {
  return desktopJsonResponse({ error: stringifyInvokeError(err) }, { ok: false, status });
}

// The development endpoints of a browser build and the remote protocol are not served by
// the desktop build; such a connection loads with a failure and leaves the load gate shut.
function unserved(conn: Connection): FetchLike {
  const what = conn.mode === "remote" ? "Remote hosts are not available in this build" : "The desktop bridge is not available";
  return desktopJsonResponse({ error: what }, { ok: false, status: 502 });
}

function local(conn: Connection): boolean {
  return conn.mode === "local" && isDesktopRuntime();
}

export async function fletchGet(conn: Connection, options: TransportOptions = {}): Promise<FetchLike> {
  if (!local(conn)) return unserved(conn);
  try {
    const tree = await desktopInvoke("local_data_get", { workspaceId: options.localWorkspaceId || null });
    return desktopJsonResponse(tree, { status: 200 });
  } catch (err) {
    return failure(err, 502);
  }
}

export async function fletchPost(conn: Connection, options: TransportOptions, projects: unknown): Promise<FetchLike> {
  if (!local(conn)) return unserved(conn);
  try {
    const answer = await desktopInvoke("local_data_save", { workspaceId: options.localWorkspaceId || null, projects });
    return desktopJsonResponse(answer, { status: 200 });
  } catch (err) {
    return failure(err, 400);
  }
}

// Most of an imported request is fields at their first values: they stay off the wire, named
// once under `defaults`, first, as the native side reads each record as it arrives.
function withoutDefaults(changes: unknown): [unknown, ((node: unknown) => unknown) | undefined] {
  const nodes = changes && typeof changes === "object" ? (changes as { nodes?: unknown }).nodes : undefined;
  const requests = Array.isArray(nodes) ? (nodes.filter(isRequest) as Record<string, unknown>[]) : [];
  const defaults = sharedFirstValues(requests);
  if (!defaults) return [changes, undefined];
  const lean = (node: unknown) => (isRequest(node) ? withoutFirstValues(node as Record<string, unknown>, defaults) : node);
  return [{ defaults, ...(changes as object) }, lean];
}

/** Saves only what changed (a change set of the store), as `fletchPost` answers a save. */
export async function fletchPostChanges(conn: Connection, options: TransportOptions, changes: unknown): Promise<FetchLike> {
  if (!local(conn)) return unserved(conn);
  try {
    const [sent, node] = withoutDefaults(changes);
    const answer = await localDataSaveChanges(sent, options.localWorkspaceId, node);
    return desktopJsonResponse(answer, { status: 200 });
  } catch (err) {
    return failure(err, 400);
  }
}

export function fletchTest(conn: Connection, options: TransportOptions = {}): Promise<FetchLike> {
  return fletchGet(conn, options);
}

/** The two writes a save makes, bound to one connection. */
export function connectionWriters(conn: Connection) {
  return {
    writeTree: (workspaceId: string | null | undefined, projects: unknown) => fletchPost(conn, { localWorkspaceId: workspaceId }, projects),
    writeChanges: (workspaceId: string | null | undefined, changes: unknown) => fletchPostChanges(conn, { localWorkspaceId: workspaceId }, changes),
  };
}
