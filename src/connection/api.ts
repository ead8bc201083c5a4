// One wrapper per workspace command of the local database. The open workspace is written
// only through the store and the save path; these read and write other workspaces.
import { desktopInvoke, isDesktopRuntime, localGlobalsGet, stringifyInvokeError } from "../desktopBackend";
import { takeLoadReport } from "./loadReport";
import { migrateConn } from "./model";
import { readPref } from "../prefs";
import { setWorkspaceList, type WorkspaceRecord } from "./listStore";

export interface WorkspaceSummary {
  id: string;
  projects: number;
  folders: number;
  requests: number;
  globals: number;
}

async function call<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return await desktopInvoke<T>(cmd, args);
  } catch (err) {
    throw new Error(stringifyInvokeError(err));
  }
}

export function isLocalWorkspaceBackend(): boolean {
  return migrateConn(readPref("connection")).mode === "local" && isDesktopRuntime();
}

export async function listWorkspaces(): Promise<WorkspaceRecord[]> {
  const answer = await call<unknown>("local_workspaces_list");
  return Array.isArray(answer) ? (answer as WorkspaceRecord[]) : [];
}

export async function refreshWorkspaceList(): Promise<WorkspaceRecord[]> {
  const records = await listWorkspaces();
  setWorkspaceList(records);
  return records;
}

export async function getWorkspaceSummaries(): Promise<Record<string, WorkspaceSummary>> {
  const answer = await call<unknown>("local_workspaces_summary");
  const out: Record<string, WorkspaceSummary> = {};
  if (Array.isArray(answer)) for (const row of answer) if (row && typeof row.id === "string") out[row.id] = row;
  return out;
}

export function createWorkspace(name: string, description = ""): Promise<WorkspaceRecord> {
  return call("local_workspaces_create", { name, description });
}

/** The tree must carry fresh ids: node, base-URL and credential ids are keys across every workspace. */
export function createWorkspaceWithContent(
  name: string,
  description = "",
  projects: unknown[],
  globals: unknown[] = [],
): Promise<WorkspaceRecord> {
  return call("local_workspace_create_with_content", { name, description, projects, globals });
}

export function updateWorkspace(
  workspaceId: string,
  fields: { name?: string; description?: string },
): Promise<WorkspaceRecord> {
  const args: Record<string, unknown> = { workspaceId };
  if (fields.name !== undefined) args.name = fields.name;
  if (fields.description !== undefined) args.description = fields.description;
  return call("local_workspace_update", args);
}

export async function deleteWorkspace(workspaceId: string): Promise<void> {
  await call("local_workspace_delete", { workspaceId });
}

export async function getWorkspaceProjects(workspaceId: string): Promise<unknown[]> {
  const answer = await call<unknown>("local_data_get", { workspaceId });
  if (!Array.isArray(answer)) return [];
  // The load's report is for the open workspace; a copy or an export carries none of it.
  takeLoadReport(answer);
  return answer;
}

export async function saveInactiveWorkspaceProjects(
  workspaceId: string,
  projects: unknown[],
  openWorkspaceId: string | null | undefined,
): Promise<unknown> {
  if (!workspaceId || workspaceId === openWorkspaceId) {
    throw new Error("Refusing to write the open workspace outside the store.");
  }
  return call("local_data_save", { workspaceId, projects });
}

export async function getWorkspaceGlobals(workspaceId: string): Promise<unknown[]> {
  let answer: unknown;
  try {
    answer = await localGlobalsGet(workspaceId);
  } catch (err) {
    throw new Error(stringifyInvokeError(err));
  }
  return Array.isArray(answer) ? answer : [];
}
