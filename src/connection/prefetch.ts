// The first two commands of a start, issued before the interface renders; the first load
// adopts their answers.
import { takeStartupWorkspacePin } from "../appSettings";
import { desktopInvoke, isDesktopRuntime } from "../desktopBackend";
import { readPref } from "../prefs";
import { BOOT_CONNECTING, CONNECTING_LOCAL_LINE, CONNECTING_REMOTE_LINE, setBootPhase } from "../splash/bootStatus";
import { migrateConn, type Connection } from "./model";

/** A settled answer: a value or an error, never a rejection. */
export type Settled<T = unknown> = { ok: true; value: T } | { ok: false; error: unknown };

export interface BootPrefetch {
  mode: Connection["mode"];
  storedId: string;
  /** The list answer, and the startup pin the prefetch took when the list arrived. */
  list: Promise<{ result: Settled; pin: string | null }>;
  /** The tree answer with the id it asked for; null when the list failed. */
  tree: Promise<{ workspaceId: string; result: Settled } | null>;
}

let started = false;
let slot: BootPrefetch | null = null;

function settle<T>(p: Promise<T>): Promise<Settled<T>> {
  return p.then(
    (value) => ({ ok: true as const, value }),
    (error: unknown) => ({ ok: false as const, error }),
  );
}

export function resolveWorkspaceId(list: unknown, preferredId: unknown, storedId: unknown): string {
  const ids = Array.isArray(list)
    ? list.filter((w) => w && typeof w === "object" && typeof w.id === "string").map((w) => w.id as string)
    : [];
  if (typeof preferredId === "string" && preferredId !== "" && ids.includes(preferredId)) return preferredId;
  if (typeof storedId === "string" && storedId !== "" && ids.includes(storedId)) return storedId;
  return ids[0] ?? "";
}

export function connectingMessage(conn: Pick<Connection, "mode"> | null | undefined): string {
  return conn?.mode === "remote" ? CONNECTING_REMOTE_LINE : CONNECTING_LOCAL_LINE;
}

export function startBootPrefetch(): boolean {
  if (started || slot) return false;
  started = true;
  const conn = migrateConn(readPref("connection"));
  if (conn.mode !== "local" || !isDesktopRuntime()) return false;
  setBootPhase(BOOT_CONNECTING, connectingMessage(conn));
  const storedId = readPref("localWorkspace");
  const list = settle(desktopInvoke("local_workspaces_list")).then((result) => ({
    result,
    pin: result.ok ? takeStartupWorkspacePin() : null,
  }));
  const tree = list.then(({ result, pin }) => {
    if (!result.ok) return null;
    const workspaceId = resolveWorkspaceId(result.value, pin, storedId);
    return settle(desktopInvoke("local_data_get", { workspaceId: workspaceId || null })).then((r) => ({
      workspaceId,
      result: r,
    }));
  });
  slot = { mode: conn.mode, storedId, list, tree };
  return true;
}

/** Takes the pending prefetch (the slot is always emptied); nothing for another mode or an explicit workspace. */
export function takeBootPrefetch(
  conn: Pick<Connection, "mode">,
  options: { localWorkspaceId?: string | null } = {},
): BootPrefetch | null {
  const taken = slot;
  slot = null;
  if (!taken || taken.mode !== conn.mode || options.localWorkspaceId) return null;
  return taken;
}

/** Test seam: a fresh page. */
export function __resetBootPrefetchForTests(): void {
  started = false;
  slot = null;
}
