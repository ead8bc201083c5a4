import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { __resetStartupPinForTests } from "../appSettings";
import { isWorkspaceLoaded } from "../persistence/loadGate";
import { createWorkspaceSync } from "../persistence/sync";
import { __resetSyncStateForTests, getSyncState } from "../persistence/syncStore";
import { BOOT_READY, getBootStatus, setBootPhase } from "../splash/bootStatus";
import { CHANGES_DO_NOT_APPLY } from "../desktopBackend";
import { applyChangeSet } from "../testing/fakeDatabase";
import { installFakeShell, type FakeShell } from "../testing/fakeShell";
import type { WorkspaceNode } from "../workspace/model";
import type { ChangeSet } from "../workspace/store";
import { getActiveIds, resetActiveIds } from "../workspace/activeIds";
import { createWorkspaceStore, type WorkspaceStore } from "../workspace/store";
import { getWorkspaceList } from "./listStore";
import { DEFAULT_CONNECTION, type Connection } from "./model";
import { __resetBootPrefetchForTests, startBootPrefetch } from "./prefetch";
import { connectionWriters } from "./transport";
import { createWorkspaceConnection, type WorkspaceConnection } from "./workspaces";

let shell: FakeShell;
let store: WorkspaceStore;
let conn: WorkspaceConnection;
let workspaces: { id: string; name: string }[];
let trees: Record<string, unknown[]>;
const local: Connection = { ...DEFAULT_CONNECTION };

function tree(id: string) {
  return [{ id: `pj-${id}`, type: "project", name: id, children: [{ id: `rq-${id}`, type: "request", name: `R ${id}` }] }];
}

beforeEach(() => {
  localStorage.clear();
  __resetBootPrefetchForTests();
  __resetStartupPinForTests();
  __resetSyncStateForTests();
  resetActiveIds();
  shell = installFakeShell();
  workspaces = [
    { id: "ws-a", name: "A" },
    { id: "ws-b", name: "B" },
  ];
  trees = { "ws-a": tree("a"), "ws-b": tree("b") };
  shell.on("local_workspaces_list", () => workspaces);
  shell.on("local_data_get", (args) => trees[(args.workspaceId as string) ?? workspaces[0].id] ?? trees[workspaces[0].id]);
  shell.on("local_data_save", (args) => {
    trees[args.workspaceId as string] = args.projects as unknown[];
    return { status: "success" };
  });
  shell.on("local_data_save_changes", (args) => {
    const next = applyChangeSet(trees[args.workspaceId as string] as WorkspaceNode[], args.changes as ChangeSet);
    if (!next) throw CHANGES_DO_NOT_APPLY;
    trees[args.workspaceId as string] = next;
    return { status: "success" };
  });
  store = createWorkspaceStore();
  conn = createWorkspaceConnection({ store, getConnection: () => local, confirm: vi.fn(async () => false) });
});
afterEach(() => shell.uninstall());

describe("a load that recovered damaged rows", () => {
  it("says so once, keeps the report out of the store and writes the tree as shown", async () => {
    const alert = vi.fn();
    const persist = vi.fn();
    conn = createWorkspaceConnection({ store, getConnection: () => local, alert });
    conn.setPersistStructure(persist);
    const damaged = tree("a");
    Object.assign(damaged[0], { recoveredOnLoad: [{ id: "rq-a", name: "R a", what: "moved" }] });
    trees["ws-a"] = damaged;
    await expect(conn.loadData()).resolves.toBe(true);
    expect(alert).toHaveBeenCalledTimes(1);
    expect(alert.mock.calls[0][0]).toContain("“R a” in “a”");
    expect(persist).toHaveBeenCalledTimes(1);
    expect(store.getNode("pj-a")).not.toHaveProperty("recoveredOnLoad");
    expect(store.serialize()[0]).not.toHaveProperty("recoveredOnLoad");

    await conn.loadData();
    expect(alert).toHaveBeenCalledTimes(1);
  });
});

describe("boot prefetch and first load", () => {
  it("opens the pinned workspace over the last used one, fetching its tree once", async () => {
    localStorage.setItem("mirevox.localWorkspace", "ws-a");
    localStorage.setItem("mirevox.startupWorkspace", "ws-b");
    expect(startBootPrefetch()).toBe(true);
    expect(startBootPrefetch()).toBe(false);
    expect(getBootStatus().message).toBe("Connecting to local database");
    await expect(conn.loadData()).resolves.toBe(true);
    expect(conn.getState()).toMatchObject({ connStatus: "ok", localWorkspaceId: "ws-b" });
    expect(store.getProjectIds()).toEqual(["pj-b"]);
    expect(shell.callsOf("local_data_get").map((c) => c.args.workspaceId)).toEqual(["ws-b"]);
    expect(shell.callsOf("local_workspaces_list")).toHaveLength(1);
    expect(localStorage.getItem("mirevox.localWorkspace")).toBe("ws-b");
    expect(getWorkspaceList().map((w) => w.id)).toEqual(["ws-a", "ws-b"]);
    expect(getActiveIds().project).toBe("pj-b");
    expect(isWorkspaceLoaded()).toBe(true);
  });

  it("opens the last used workspace when the pinned one was deleted", async () => {
    localStorage.setItem("mirevox.localWorkspace", "ws-b");
    localStorage.setItem("mirevox.startupWorkspace", "ws-gone");
    startBootPrefetch();
    await conn.loadData();
    expect(conn.getState().localWorkspaceId).toBe("ws-b");
  });

  it("without a prefetch the first load takes the pin itself, and later loads get none", async () => {
    localStorage.setItem("mirevox.localWorkspace", "ws-a");
    localStorage.setItem("mirevox.startupWorkspace", "ws-b");
    await conn.loadData();
    expect(conn.getState().localWorkspaceId).toBe("ws-b");
    localStorage.setItem("mirevox.localWorkspace", "ws-a");
    await conn.loadData();
    expect(conn.getState().localWorkspaceId).toBe("ws-a");
  });

  it("ignores a prefetched tree of another workspace and fetches again", async () => {
    localStorage.setItem("mirevox.localWorkspace", "ws-a");
    startBootPrefetch();
    await Promise.resolve();
    localStorage.setItem("mirevox.localWorkspace", "ws-b");
    await conn.loadData();
    expect(store.getProjectIds()).toEqual(["pj-b"]);
    expect(shell.callsOf("local_data_get").map((c) => c.args.workspaceId)).toEqual(["ws-a", "ws-b"]);
  });
});

describe("failed loads", () => {
  it("empties the store, shuts the gate and keeps the error on the splash after ready", async () => {
    shell.on("local_workspaces_list", () => Promise.reject("disk I/O error"));
    await expect(conn.loadData()).resolves.toBe(false);
    expect(conn.getState()).toMatchObject({ connStatus: "error", connError: "Connection failed" });
    expect(store.getProjectIds()).toEqual([]);
    expect(isWorkspaceLoaded()).toBe(false);
    setBootPhase(BOOT_READY);
    expect(getBootStatus()).toMatchObject({ phase: "error", message: "Connection failed" });
  });

  it("maps a failed tree command to the unreachable text", async () => {
    shell.on("local_data_get", () => Promise.reject("no such table"));
    await conn.loadData();
    expect(conn.getState().connError).toBe("Cannot reach remote host");
  });

  it("then sends no save for an edit", async () => {
    vi.useFakeTimers();
    try {
      shell.on("local_workspaces_list", () => Promise.reject("boom"));
      await conn.loadData();
      const sync = createWorkspaceSync({ store, workspaceIdRef: conn.workspaceIdRef, ...connectionWriters(local), alert: () => {}, delay: 400 });
      store.addProject({ name: "typed after the failure" });
      sync.persistStructure();
      await vi.advanceTimersByTimeAsync(400 + 13_000);
      expect(shell.callsOf("local_data_save")).toHaveLength(0);
      expect(getSyncState().status).toBe("failed");
      sync.dispose();
    } finally {
      vi.useRealTimers();
    }
  });

  it("fails a remote connection without an address", async () => {
    await conn.loadData({ ...local, mode: "remote", remoteUrl: " " });
    expect(conn.getState().connError).toBe("Enter remote host URL");
  });
});

describe("switching and workspace operations", () => {
  beforeEach(async () => {
    localStorage.setItem("mirevox.localWorkspace", "ws-a");
    await conn.loadData();
  });

  it("switches without asking when nothing is unsaved", async () => {
    await expect(conn.switchLocalWorkspace("ws-b")).resolves.toBe(true);
    expect(store.getProjectIds()).toEqual(["pj-b"]);
    expect(localStorage.getItem("mirevox.localWorkspace")).toBe("ws-b");
    await expect(conn.switchLocalWorkspace("ws-b")).resolves.toBe(false);
  });

  it("asks when a draft is open, and cancel leaves A open and loaded", async () => {
    const confirm = vi.fn(async () => false);
    conn = createWorkspaceConnection({ store, getConnection: () => local, confirm });
    store.createDraft();
    await expect(conn.switchLocalWorkspace("ws-b")).resolves.toBe(false);
    expect(confirm).toHaveBeenCalledWith(
      "You have unsaved request edits. Switching workspaces reloads from disk and discards those edits. Continue?",
    );
    expect(store.getProjectIds()).toEqual(["pj-a"]);
    expect(isWorkspaceLoaded()).toBe(true);
  });

  it("writes a pending structural edit into the old workspace before switching", async () => {
    vi.useFakeTimers();
    try {
      const sync = createWorkspaceSync({ store, workspaceIdRef: conn.workspaceIdRef, ...connectionWriters(local), alert: () => {}, delay: 400 });
      conn.setFlushPendingSave(() => sync.flushPending());
      store.update("pj-a", { name: "renamed in A" });
      sync.persistStructure();
      await vi.advanceTimersByTimeAsync(100);
      await conn.switchLocalWorkspace("ws-b");
      await vi.advanceTimersByTimeAsync(1000);
      const saves = shell.calls.filter((c) => c.cmd.startsWith("local_data_save"));
      expect(saves.length).toBeGreaterThan(0);
      expect(saves.map((c) => c.args.workspaceId)).toEqual(saves.map(() => "ws-a"));
      expect((trees["ws-a"][0] as { name: string }).name).toBe("renamed in A");
      expect((trees["ws-b"][0] as { name: string }).name).toBe("b");
      sync.dispose();
    } finally {
      vi.useRealTimers();
    }
  });

  it("deleting the open workspace opens the first remaining one", async () => {
    shell.on("local_workspace_delete", (args) => {
      workspaces = workspaces.filter((w) => w.id !== args.workspaceId);
      return null;
    });
    await conn.deleteLocalWorkspaceById("ws-a");
    expect(conn.getState().localWorkspaceId).toBe("ws-b");
    expect(store.getProjectIds()).toEqual(["pj-b"]);
  });

  it("deleting or renaming another workspace leaves the open tree and its edits alone", async () => {
    shell.on("local_workspace_delete", () => null);
    shell.on("local_workspace_update", () => ({ id: "ws-b", name: "Bee" }));
    store.update("rq-a", { body: "unsaved" });
    await conn.renameLocalWorkspace("ws-b", "Bee");
    expect(shell.callsOf("local_workspace_update")[0].args).toEqual({ workspaceId: "ws-b", name: "Bee" });
    await conn.deleteLocalWorkspaceById("ws-b");
    expect(store.isDirty("rq-a")).toBe(true);
    expect(shell.callsOf("local_data_get")).toHaveLength(1);
  });

  it("creates and opens a new workspace", async () => {
    shell.on("local_workspaces_create", (args) => {
      workspaces.push({ id: "ws-c", name: args.name as string });
      trees["ws-c"] = [];
      return { id: "ws-c", name: args.name };
    });
    const record = await conn.createLocalWorkspace("");
    expect(record.name).toBe("New workspace");
    expect(conn.getState().localWorkspaceId).toBe("ws-c");
    expect(store.getProjectIds()).toEqual([]);
  });
});
