import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setAppSetting } from "../appSettings";
import { markLoadFailed, markWorkspaceUnloaded, runBeforeTreeReplace } from "../persistence/loadGate";
import { writePref } from "../prefs";
import { flushForShutdown } from "../shutdown";
import { getBootStatus, setBootPhase } from "../splash/bootStatus";
import { hydrateExpansion } from "../tree/expansion";
import { clearSelection } from "../tree/selection";
import { resetActiveIds } from "../workspace/activeIds";
import { createWorkspaceStore, type WorkspaceStore } from "../workspace/store";
import { createSessionPersistence, type SessionIo, type SessionPersistence } from "./persist";
import * as session from "./store";

const TREE = [{ id: "p1", type: "project", name: "API", children: [{ id: "r1", type: "request", name: "One", method: "GET" }] }];

interface Saved {
  doc: Record<string, unknown>;
  id: string | null;
}

let store: WorkspaceStore;
let saved: Saved[];
let stored: Record<string, unknown>;
let io: SessionIo & { alert: ReturnType<typeof vi.fn<(text: string) => unknown>> };
let release: (() => void) | null;
let hold: boolean;
let persistence: SessionPersistence;

// A load as the connection does it: the id is written first, the tree replaced after.
async function load(id: string, tree: unknown[] = TREE): Promise<void> {
  markWorkspaceUnloaded();
  writePref("localWorkspace", id);
  runBeforeTreeReplace();
  store.replaceAll(tree);
  await vi.advanceTimersByTimeAsync(0);
}

const rename = (name: string) => store.update("r1", { name });

beforeEach(() => {
  vi.useFakeTimers();
  store = createWorkspaceStore();
  saved = [];
  stored = {};
  hold = false;
  release = null;
  io = {
    get: vi.fn(async (id: string | null) => stored[id ?? ""] ?? {}),
    save: vi.fn((doc: unknown, id: string | null) => {
      saved.push({ doc: doc as Record<string, unknown>, id });
      if (!hold) return Promise.resolve(null);
      return new Promise<null>((resolve) => (release = () => resolve(null)));
    }),
    alert: vi.fn<(text: string) => unknown>(),
  };
  setAppSetting("restoreSession", true);
  persistence = createSessionPersistence(store, io);
});

afterEach(() => {
  persistence.dispose();
  vi.useRealTimers();
  session.resetSession();
  hydrateExpansion([]);
  clearSelection();
  resetActiveIds();
});

describe("session persistence", () => {
  it("restores after a load without writing, then writes 500 ms after the last change", async () => {
    stored.w1 = { tabs: [{ id: "r1", requestId: "r1" }], dirty: { r1: { name: "Edited" } } };
    setBootPhase("loading");
    await load("w1");
    expect(getBootStatus().phase).toBe("ready");
    expect(session.getTabs().map((t) => t.id)).toEqual(["r1"]);
    expect(store.isDirty("r1")).toBe(true);
    await vi.advanceTimersByTimeAsync(2000);
    expect(saved).toEqual([]);

    rename("A");
    await vi.advanceTimersByTimeAsync(300);
    rename("AB");
    await vi.advanceTimersByTimeAsync(499);
    expect(saved).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(saved).toHaveLength(1);
    expect(saved[0].id).toBe("w1");
    expect((saved[0].doc.dirty as Record<string, { name: string }>).r1.name).toBe("AB");
  });

  it("writes once more for a change made during a write, never two at once", async () => {
    await load("w1");
    hold = true;
    rename("A");
    await vi.advanceTimersByTimeAsync(500);
    expect(saved).toHaveLength(1);
    rename("B");
    await vi.advanceTimersByTimeAsync(2000);
    expect(saved).toHaveLength(1);
    hold = false;
    release!();
    await vi.advanceTimersByTimeAsync(0);
    expect(saved).toHaveLength(2);
    expect((saved[1].doc.dirty as Record<string, { name: string }>).r1.name).toBe("B");
  });

  it("flushes on blur and at close only when something is pending", async () => {
    await load("w1");
    window.dispatchEvent(new Event("blur"));
    await flushForShutdown(100);
    expect(io.save).not.toHaveBeenCalled();
    rename("A");
    window.dispatchEvent(new Event("blur"));
    await vi.advanceTimersByTimeAsync(0);
    expect(saved).toHaveLength(1);
    rename("B");
    await flushForShutdown(100);
    expect(saved).toHaveLength(2);
  });

  it("writes the last edits before a switch under the old id and nothing of the old one under the new", async () => {
    stored.w2 = { tabs: [{ requestId: "r9" }] };
    await load("w1");
    session.setTabs([{ id: "r1", requestId: "r1", projectId: "p1", name: "One", method: "GET" }]);
    rename("typed just now");
    await load("w2", [{ id: "p9", type: "project", name: "B", children: [{ id: "r9", type: "request", name: "Nine" }] }]);
    await vi.advanceTimersByTimeAsync(2000);
    expect(saved.map((s) => s.id)).toEqual(["w1"]);
    expect((saved[0].doc.dirty as Record<string, { name: string }>).r1.name).toBe("typed just now");
    expect(session.getTabs().map((t) => t.id)).toEqual(["r9"]);
    session.setActiveTabId(null);
    await vi.advanceTimersByTimeAsync(500);
    expect(saved.map((s) => s.id)).toEqual(["w1", "w2"]);
    expect(JSON.stringify(saved[1].doc)).not.toContain("r1");
  });

  it("after a failed load reads nothing, reports nothing and keeps the stored document", async () => {
    stored.w1 = { dirty: { r1: { name: "Edited" } } };
    markWorkspaceUnloaded();
    writePref("localWorkspace", "w1");
    markLoadFailed();
    store.replaceAll([]);
    setBootPhase("error", "down");
    await vi.advanceTimersByTimeAsync(0);
    expect(getBootStatus().phase).toBe("error");
    expect(io.get).not.toHaveBeenCalled();
    expect(io.alert).not.toHaveBeenCalled();
    store.createDraft({ name: "scratch" });
    await vi.advanceTimersByTimeAsync(1000);
    await flushForShutdown(100);
    expect(saved).toEqual([]);
  });

  it("with restoring off reads nothing, starts clean, and its first change replaces the stored document", async () => {
    stored.w1 = { tabs: [{ requestId: "r1" }], dirty: { r1: { name: "Old unsaved edit" } } };
    session.setTabs([{ id: "old", requestId: "old", projectId: null, name: "", method: "GET" }]);
    setAppSetting("restoreSession", false);
    await load("w1");
    expect(io.get).not.toHaveBeenCalled();
    expect(session.getTabs()).toEqual([]);
    expect(store.isDirty("r1")).toBe(false);
    // The request is edited and saved while restoring is off.
    rename("Saved since");
    store.captureBaselines(["r1"]);
    await vi.advanceTimersByTimeAsync(1000);
    expect(saved).toHaveLength(1);
    expect(saved[0]).toMatchObject({ id: "w1", doc: { tabs: [], dirty: {} } });
    stored.w1 = saved[0].doc;

    // Turned back on later: the old edit does not come back over the saved request.
    setAppSetting("restoreSession", true);
    await load("w1", [{ ...TREE[0], children: [{ ...TREE[0].children[0], name: "Saved since" }] }]);
    expect(store.isDirty("r1")).toBe(false);
    expect(store.getNode("r1")!.name).toBe("Saved since");
  });

  it("alerts once for unsaved edits whose request is gone", async () => {
    stored.w1 = { dirty: { gone: { name: "x" }, gone2: { name: "y" } } };
    await load("w1");
    expect(io.alert).toHaveBeenCalledTimes(1);
    expect(io.alert).toHaveBeenCalledWith("2 unsaved request edits could not be restored — their requests no longer exist.");
  });

  it("says once that a damaged document could not be read, then writes a sound one over it", async () => {
    stored.w1 = { damaged: true };
    session.setTabs([{ id: "old", requestId: "old", projectId: null, name: "", method: "GET" }]);
    await load("w1");
    expect(session.getTabs()).toEqual([]);
    expect(io.alert).toHaveBeenCalledTimes(1);
    expect(io.alert.mock.calls[0][0]).toMatch(/^The saved layout of this workspace was damaged and could not be read/);
    rename("A");
    await vi.advanceTimersByTimeAsync(500);
    expect(saved).toHaveLength(1);
    expect(saved[0].doc).not.toHaveProperty("damaged");
    stored.w1 = saved[0].doc;
    await load("w1");
    expect(io.alert).toHaveBeenCalledTimes(1);
  });

  const FULL =
    "Your open tabs and unsaved request edits could not be saved (database or disk is full). Save the requests you changed, or free some disk space: until the layout can be saved again, closing Mirevox loses those edits.";
  // Another program holding the database is no matter of disk space.
  const LOCKED =
    "Your open tabs and unsaved request edits could not be saved: another program is using the Mirevox database and holds it locked (“database is locked”). They are saved with your next change once it lets go; close the other program (an open sqlite3 session, say). Until then, closing Mirevox loses those edits.";

  // The same cause again is said again only because a write succeeded between.
  it.each([
    ["the same cause", "database or disk is full", FULL],
    ["a locked database", "database is locked", LOCKED],
  ])("says once that writes fail, and again only after one has succeeded: then %s", async (_, fourth, said) => {
    const answers = ["database or disk is full", "database or disk is full", null, fourth];
    io.save = vi.fn(() => {
      const answer = answers.shift();
      return answer ? Promise.reject(answer) : Promise.resolve(null);
    });
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    await load("w1");
    for (const name of ["A", "B", "C", "D"]) {
      rename(name);
      await vi.advanceTimersByTimeAsync(500);
    }
    warn.mockRestore();
    expect(io.save).toHaveBeenCalledTimes(4);
    expect(io.alert.mock.calls).toEqual([[FULL], [said]]);
  });

  it("treats a failed read as no document", async () => {
    io.get = vi.fn(() => Promise.reject(new Error("db locked")));
    session.setTabs([{ id: "old", requestId: "old", projectId: null, name: "", method: "GET" }]);
    await load("w1");
    expect(session.getTabs()).toEqual([]);
    rename("A");
    await vi.advanceTimersByTimeAsync(500);
    expect(saved).toHaveLength(1);
  });
});
