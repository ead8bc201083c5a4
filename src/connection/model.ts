// Where the open workspace lives. The desktop build serves the local mode; a stored remote
// connection is still read and migrated.

export type ConnectionMode = "local" | "remote";

export interface Connection {
  mode: ConnectionMode;
  label: string;
  remoteUrl: string;
  remoteKey: string;
  remoteBackend: "rest" | "php";
  [key: string]: unknown;
}

export const DEFAULT_CONNECTION: Readonly<Connection> = Object.freeze({
  mode: "local",
  label: "Local",
  remoteUrl: "",
  remoteKey: "",
  remoteBackend: "rest",
});

export function migrateConn(stored: unknown): Connection {
  if (!stored || typeof stored !== "object" || Array.isArray(stored)) return { ...DEFAULT_CONNECTION };
  const s = stored as Record<string, unknown>;
  return {
    ...DEFAULT_CONNECTION,
    ...s,
    mode: s.mode === "remote" ? "remote" : "local",
    remoteBackend: s.remoteBackend === "php" ? "php" : "rest",
  } as Connection;
}

/** The connections that have a list of workspaces to switch between. */
export function usesMultiWorkspaceBackend(conn: Connection | null | undefined): boolean {
  if (!conn) return false;
  return conn.mode === "local" || conn.remoteBackend === "php";
}

export function workspacesListUrl(conn: Connection | null | undefined): string | null {
  if (!conn || !usesMultiWorkspaceBackend(conn)) return null;
  return conn.mode === "local" ? "/api/local/workspaces" : "/api/remote/workspaces";
}
