import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DEFAULT_CONNECTION } from "../connection/model";
import { fletchPost } from "../connection/transport";
import { flushForShutdown, shouldWarnOnClose } from "../shutdown";
import { installFakeShell, type FakeShell } from "../testing/fakeShell";
import { createWorkspaceStore, type WorkspaceStore } from "../workspace/store";
import type { WorkspaceNode } from "../workspace/model";
import { WORKSPACE_NOT_LOADED, markWorkspaceLoaded, markWorkspaceUnloaded } from "./loadGate";
import { createWorkspaceSync, type WorkspaceSync } from "./sync";
import { __resetSyncStateForTests, getSyncState, retrySync, subscribeSyncState } from "./syncStore";

let shell: FakeShell;
let store: WorkspaceStore;
let sync: WorkspaceSync;
let unregister: () => void;
let alerts: string[];
let failNext: number;
const ref = { current: "ws-a" as string | null };

function savedBody(id: string, call = -1): unknown {
  const calls = shell.callsOf("local_data_save");
  const projects = calls.at(call)!.args.projects as WorkspaceNode[];
  return projects[0].children!.find((c) => c.id === id)!.body;
}

beforeEach(() => {
  vi.useFakeTimers();
  __resetSyncStateForTests();
  shell = installFakeShell();
  failNext = 0;
  shell.on("local_data_save", () => {
    if (failNext > 0) {
      failNext -= 1;
      throw "database is locked";
    }
    return { status: "success" };
  });
  store = createWorkspaceStore();
  store.replaceAll([
    {
      id: "pj-1",
      type: "project",
      name: "P",
      children: [
        { id: "rq-a", type: "request", name: "A", body: "a0" },
        { id: "rq-b", type: "request", name: "B", body: "b0" },
      ],
    },
  ]);
  markWorkspaceLoaded();
  alerts = [];
  sync = createWorkspaceSync({
    store,
    workspaceIdRef: ref,
    writeTree: (workspaceId, projects) => fletchPost({ ...DEFAULT_CONNECTION }, { localWorkspaceId: workspaceId }, projects),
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
    expect(shell.callsOf("local_data_save")[0].args.workspaceId).toBe("ws-a");
    expect(store.isDirty("rq-a")).toBe(false);
    expect(store.isDirty("rq-b")).toBe(true);
    expect(getSyncState().status).toBe("idle");
  });

  it("a failed save of A is owed: the footer retry writes A's edit, not only the structure", async () => {
    failNext = 4 + 1; // the explicit attempt and the whole background ladder
    store.update("rq-a", { body: "a1" });
    await expect(sync.saveRequest("rq-a")).resolves.toBe(false);
    expect(alerts).toEqual(["database is locked"]);
    await vi.advanceTimersByTimeAsync(13_000);
    expect(getSyncState()).toMatchObject({ status: "failed", lastSyncError: "database is locked" });
    await retrySync();
    expect(savedBody("rq-a")).toBe("a1");
    expect(store.isDirty("rq-a")).toBe(false);
    expect(getSyncState().status).toBe("idle");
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

describe("structural writes", () => {
  it("writes structure after the pause with an empty scope", async () => {
    store.update("rq-a", { body: "a1" });
    store.update("pj-1", { name: "P2" });
    sync.persistStructure();
    await vi.advanceTimersByTimeAsync(399);
    expect(shell.callsOf("local_data_save")).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(shell.callsOf("local_data_save")).toHaveLength(1);
    expect(savedBody("rq-a")).toBe("a0");
    expect(store.isDirty("rq-a")).toBe(true);
  });

  it("retries after 1, 3 and 9 s, showing saving throughout, and ends idle", async () => {
    failNext = 3;
    const statuses: string[] = [];
    const off = subscribeSyncState(() => statuses.push(getSyncState().status));
    sync.persistStructure();
    await vi.advanceTimersByTimeAsync(400);
    expect(shell.callsOf("local_data_save")).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(999);
    expect(shell.callsOf("local_data_save")).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(shell.callsOf("local_data_save")).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(3000);
    expect(shell.callsOf("local_data_save")).toHaveLength(3);
    expect(getSyncState()).toMatchObject({ status: "saving", attempt: 3, lastSyncError: "database is locked" });
    await vi.advanceTimersByTimeAsync(9000);
    expect(shell.callsOf("local_data_save")).toHaveLength(4);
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
    expect(shell.callsOf("local_data_save")).toHaveLength(0);
    expect(getSyncState()).toMatchObject({ status: "failed", lastSyncError: WORKSPACE_NOT_LOADED });
    await expect(sync.saveWorkspace()).resolves.toBe(false);
    expect(alerts).toEqual([WORKSPACE_NOT_LOADED]);
    expect(shell.callsOf("local_data_save")).toHaveLength(0);
  });
});

describe("close", () => {
  it("a structural edit inside the debounce is written by the shutdown flush, without a warning", async () => {
    store.update("pj-1", { name: "dragged" });
    sync.persistStructure();
    await vi.advanceTimersByTimeAsync(100);
    await flushForShutdown(4000);
    expect(shell.callsOf("local_data_save")).toHaveLength(1);
    expect(shouldWarnOnClose()).toBe(false);
    store.update("rq-a", { body: "unsaved" });
    expect(shouldWarnOnClose()).toBe(true);
  });
});
