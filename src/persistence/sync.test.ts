import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DEFAULT_CONNECTION } from "../connection/model";
import { connectionWriters } from "../connection/transport";
import { flushForShutdown, shouldWarnOnClose } from "../shutdown";
import { installFakeDatabase, type FakeDatabase } from "../testing/fakeDatabase";
import { installFakeShell, type FakeShell, type FakeCall } from "../testing/fakeShell";
import { createWorkspaceStore, type WorkspaceStore } from "../workspace/store";
import type { WorkspaceNode } from "../workspace/model";
import { WORKSPACE_NOT_LOADED, markWorkspaceLoaded, markWorkspaceUnloaded } from "./loadGate";
import { createWorkspaceSync, type WorkspaceSync } from "./sync";
import { __resetSyncStateForTests, getSyncState, retrySync, subscribeSyncState } from "./syncStore";

let shell: FakeShell;
let db: FakeDatabase;
let store: WorkspaceStore;
let sync: WorkspaceSync;
let unregister: () => void;
let alerts: string[];
let failNext: number;
const ref = { current: "ws-a" as string | null };

function savedBody(id: string, save = -1): unknown {
  const projects = db.saves.at(save)!;
  return projects[0].children!.find((c) => c.id === id)!.body;
}

/** The calls of both save commands, failed ones included. */
function writes(): FakeCall[] {
  return shell.calls.filter((c) => c.cmd === "local_data_save" || c.cmd === "local_data_save_changes");
}

const TREE: WorkspaceNode[] = [
  {
    id: "pj-1",
    type: "project",
    name: "P",
    children: [
      { id: "rq-a", type: "request", name: "A", body: "a0" },
      { id: "rq-b", type: "request", name: "B", body: "b0" },
    ],
  },
];

beforeEach(() => {
  vi.useFakeTimers();
  __resetSyncStateForTests();
  shell = installFakeShell();
  failNext = 0;
  store = createWorkspaceStore();
  store.replaceAll(TREE);
  // The database holds what the store loaded.
  db = installFakeDatabase(shell, store.serialize());
  db.beforeSave = () => {
    if (failNext > 0) {
      failNext -= 1;
      throw "database is locked";
    }
  };
  markWorkspaceLoaded();
  alerts = [];
  sync = createWorkspaceSync({
    store,
    workspaceIdRef: ref,
    ...connectionWriters({ ...DEFAULT_CONNECTION }),
    alert: (text) => alerts.push(text),
    delay: 400,
  });
  unregister = sync.register();
});

afterEach(() => {
  unregister();
  sync.dispose();
  shell.uninstall();
  vi.useRealTimers();
});

describe("explicit saves", () => {
  it("saving A while B is unsaved writes B's saved copy and leaves B unsaved", async () => {
    store.update("rq-a", { body: "a1" });
    store.update("rq-b", { body: "b1" });
    await expect(sync.saveRequest("rq-a")).resolves.toBe(true);
    expect(savedBody("rq-a")).toBe("a1");
    expect(savedBody("rq-b")).toBe("b0");
    expect(writes()[0].args.workspaceId).toBe("ws-a");
    expect(store.isDirty("rq-a")).toBe(false);
    expect(store.isDirty("rq-b")).toBe(true);
    expect(getSyncState().status).toBe("idle");
  });

  it("a failed save of A is owed: the footer retry writes A's edit, not only the structure", async () => {
    failNext = 4 + 1; // the explicit attempt and the whole background ladder
    store.update("rq-a", { body: "a1" });
    await expect(sync.saveRequest("rq-a")).resolves.toBe(false);
    // Which save failed, that another program holds the database, and that it is retried.
    expect(alerts).toEqual([
      "Could not save the request “A”: another program is using the Mirevox database and holds it locked (“database is locked”). " +
        "Mirevox tries the save again by itself; if it keeps failing, close the other program (an open sqlite3 session, say) " +
        "and click “Not saved — retry” at the bottom right of the window.",
    ]);
    await vi.advanceTimersByTimeAsync(13_000);
    expect(getSyncState()).toMatchObject({ status: "failed", lastSyncError: "database is locked" });
    await retrySync();
    expect(savedBody("rq-a")).toBe("a1");
    expect(store.isDirty("rq-a")).toBe(false);
    expect(getSyncState().status).toBe("idle");
  });

  it("names what a failed save was to write", async () => {
    failNext = 100;
    store.update("rq-a", { body: "a1" });
    store.update("rq-b", { body: "b1" });
    await sync.saveRequests(["rq-a", "rq-b"]);
    await sync.saveWorkspace([]);
    expect(alerts.map((text) => text.slice(0, text.indexOf(":")))).toEqual([
      "Could not save the requests “A”, “B”",
      "Could not save the workspace’s projects and folders",
    ]);
  });

  it("a background retry that succeeds pays the debt, so later structural saves do not carry new edits", async () => {
    failNext = 1;
    store.update("rq-a", { body: "a1" });
    await expect(sync.saveRequest("rq-a")).resolves.toBe(false);
    await vi.advanceTimersByTimeAsync(0);
    expect(savedBody("rq-a")).toBe("a1");
    expect(store.isDirty("rq-a")).toBe(false);
    store.update("rq-a", { body: "a2, not saved by the user" });
    store.update("pj-1", { name: "renamed" });
    sync.persistStructure();
    await vi.advanceTimersByTimeAsync(400);
    expect(savedBody("rq-a")).toBe("a1");
    expect(store.isDirty("rq-a")).toBe(true);
  });

  it("a failed save of everything stays owed after a successful save of A", async () => {
    failNext = 2; // the explicit attempt and the first background attempt
    store.update("rq-a", { body: "a1" });
    store.update("rq-b", { body: "b1" });
    await expect(sync.saveWorkspace(null)).resolves.toBe(false);
    await expect(sync.saveRequest("rq-a")).resolves.toBe(true);
    expect(savedBody("rq-b")).toBe("b0");
    sync.persistStructure();
    await sync.flushPending();
    expect(savedBody("rq-b")).toBe("b1");
    expect(store.anyDirty()).toBe(false);
  });
});

describe("change sets", () => {
  it("a save of one request carries that request alone, and the tree it leaves is the whole tree's", async () => {
    store.update("rq-a", { body: "a1" });
    store.update("rq-b", { body: "b1" });
    await expect(sync.saveRequest("rq-a")).resolves.toBe(true);
    expect(writes().map((w) => w.cmd)).toEqual(["local_data_save_changes"]);
    const changes = writes()[0].args.changes as { nodes: { id: string; body: string }[]; lists: unknown[] };
    // B is written at its saved copy only because an edit marked it: it is what the database holds.
    expect(changes.nodes.map((n) => [n.id, n.body])).toEqual([
      ["rq-a", "a1"],
      ["rq-b", "b0"],
    ]);
    expect(changes.lists).toEqual([]);
    expect(db.tree).toEqual(store.serializeForSave([]));
    // B's mark stays: its edit is still to be written.
    await expect(sync.saveRequest("rq-b")).resolves.toBe(true);
    expect((writes()[1].args.changes as { nodes: { id: string }[] }).nodes.map((n) => n.id)).toEqual(["rq-b"]);
    await expect(sync.saveRequest("rq-a")).resolves.toBe(true);
    expect((writes()[2].args.changes as { nodes: unknown[] }).nodes).toEqual([]);
  });

  it("a change set the database refuses is followed at once by a save of the whole tree", async () => {
    db.tree = [];  // the database does not hold what the store thinks it holds
    store.update("rq-a", { body: "a1" });
    await expect(sync.saveRequest("rq-a")).resolves.toBe(true);
    expect(writes().map((w) => w.cmd)).toEqual(["local_data_save_changes", "local_data_save"]);
    expect(db.tree).toEqual(store.serialize());
    expect(store.isDirty("rq-a")).toBe(false);
    store.update("rq-b", { body: "b1" });
    await expect(sync.saveRequest("rq-b")).resolves.toBe(true);
    expect(writes().at(-1)!.cmd).toBe("local_data_save_changes");
    expect(db.tree).toEqual(store.serialize());
  });
});

describe("structural writes", () => {
  it("writes structure after the pause with an empty scope", async () => {
    store.update("rq-a", { body: "a1" });
    store.update("pj-1", { name: "P2" });
    sync.persistStructure();
    await vi.advanceTimersByTimeAsync(399);
    expect(writes()).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(writes()).toHaveLength(1);
    expect(savedBody("rq-a")).toBe("a0");
    expect(store.isDirty("rq-a")).toBe(true);
  });

  it("retries after 1, 3 and 9 s, showing saving throughout, and ends idle", async () => {
    failNext = 3;
    const statuses: string[] = [];
    const off = subscribeSyncState(() => statuses.push(getSyncState().status));
    sync.persistStructure();
    await vi.advanceTimersByTimeAsync(400);
    expect(writes()).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(999);
    expect(writes()).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(writes()).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(3000);
    expect(writes()).toHaveLength(3);
    expect(getSyncState()).toMatchObject({ status: "saving", attempt: 3, lastSyncError: "database is locked" });
    await vi.advanceTimersByTimeAsync(9000);
    expect(writes()).toHaveLength(4);
    expect(getSyncState()).toMatchObject({ status: "idle", lastSyncError: null, attempt: 0 });
    expect(statuses).not.toContain("failed");
    off();
  });

  it("sends nothing while the load gate is shut", async () => {
    markWorkspaceUnloaded();
    store.replaceAll([]);
    store.addProject({ name: "new" });
    sync.persistStructure();
    await vi.advanceTimersByTimeAsync(400 + 13_000);
    expect(writes()).toHaveLength(0);
    expect(getSyncState()).toMatchObject({ status: "failed", lastSyncError: WORKSPACE_NOT_LOADED });
    await expect(sync.saveWorkspace()).resolves.toBe(false);
    expect(alerts).toEqual([`Could not save your changes: ${WORKSPACE_NOT_LOADED}`]);
    expect(writes()).toHaveLength(0);
  });
});

describe("close", () => {
  it("a structural edit inside the debounce is written by the shutdown flush, without a warning", async () => {
    store.update("pj-1", { name: "dragged" });
    sync.persistStructure();
    await vi.advanceTimersByTimeAsync(100);
    await flushForShutdown(4000);
    expect(writes()).toHaveLength(1);
    expect(shouldWarnOnClose()).toBe(false);
    store.update("rq-a", { body: "unsaved" });
    expect(shouldWarnOnClose()).toBe(true);
  });
});
