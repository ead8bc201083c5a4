import { beforeEach, describe, expect, it, vi } from "vitest";

// The store is module state: each test gets a fresh copy.
async function fresh() {
  vi.resetModules();
  const status = await import("./bootStatus");
  const ready = await import("./readySignal");
  return { ...status, ...ready };
}

describe("boot status", () => {
  beforeEach(() => vi.restoreAllMocks());

  it("starts idle and fills default lines", async () => {
    const s = await fresh();
    expect(s.getBootStatus()).toEqual({ phase: "idle", message: "Starting Mirevox" });
    s.setBootPhase("loading");
    expect(s.getBootStatus()).toEqual({ phase: "loading", message: "Loading workspace" });
    s.setBootPhase("connecting", "Connecting to local database");
    expect(s.getBootStatus().message).toBe("Connecting to local database");
  });

  it("records one timeline row for a repeated report and keeps the record's identity", async () => {
    const s = await fresh();
    const fn = vi.fn();
    s.subscribeBootStatus(fn);
    s.setBootPhase("loading");
    const first = s.getBootStatus();
    s.setBootPhase("loading", "Loading workspace");
    expect(s.getBootStatus()).toBe(first);
    expect(s.getBootTimeline()).toHaveLength(1);
    expect(fn).toHaveBeenCalledTimes(1);
  });

  it("keeps an error until a new attempt connects", async () => {
    const s = await fresh();
    s.setBootPhase("error", "database locked");
    s.markAppReady();
    s.setBootPhase("restoring");
    expect(s.getBootStatus()).toEqual({ phase: "error", message: "database locked" });
    s.setBootPhase("connecting");
    expect(s.getBootStatus().phase).toBe("connecting");
    expect(s.getBootTimeline().map((r) => r.phase)).toEqual(["error", "connecting"]);
  });

  it("logs a throwing subscriber and still calls the others", async () => {
    const s = await fresh();
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const other = vi.fn();
    s.subscribeBootStatus(() => { throw new Error("bad"); });
    s.subscribeBootStatus(other);
    s.setBootPhase("loading");
    expect(other).toHaveBeenCalledOnce();
    expect(error).toHaveBeenCalledWith("mirevox: boot-status subscriber threw", expect.any(Error));
  });

  it("latches ready once", async () => {
    const s = await fresh();
    const fn = vi.fn();
    s.subscribeAppReady(fn);
    s.markAppReady();
    s.markAppReady();
    expect(s.isAppReady()).toBe(true);
    expect(fn).toHaveBeenCalledOnce();
    expect(s.getBootTimeline().filter((r) => r.phase === "ready")).toHaveLength(1);
  });

  it("__mvBoot prints rows with the gap to the previous one", async () => {
    const s = await fresh();
    vi.spyOn(console, "table").mockImplementation(() => {});
    const clock = vi.spyOn(performance, "now");
    clock.mockReturnValue(100.4);
    s.setBootPhase("connecting");
    clock.mockReturnValue(350.6);
    s.setBootPhase("loading");
    const rows = (window as unknown as { __mvBoot: () => unknown[] }).__mvBoot();
    expect(rows).toEqual([
      { phase: "connecting", message: "Connecting", "at (ms)": 100, "since previous (ms)": 0 },
      { phase: "loading", message: "Loading workspace", "at (ms)": 351, "since previous (ms)": 250 },
    ]);
  });
});
