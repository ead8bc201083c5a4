import { afterEach, describe, expect, it, vi } from "vitest";
import { measure, measureAsync, mem, perfConsole, startSpan } from "./perf";

afterEach(() => {
  perfConsole.off();
  perfConsole.clear();
  vi.restoreAllMocks();
  delete (performance as unknown as { memory?: unknown }).memory;
});

describe("devtools measurement hooks", () => {
  it("records nothing while off but still runs the work", async () => {
    expect(measure("a", () => 42)).toBe(42);
    await expect(measureAsync("b", async () => "x")).resolves.toBe("x");
    startSpan("c")();
    expect(perfConsole.summary()).toEqual([]);
    expect(window.__mvPerf).toBe(perfConsole);
  });

  it("records timings, also for a throwing function, and summarises them", async () => {
    vi.spyOn(console, "log").mockImplementation(() => {});
    perfConsole.on();
    const clock = vi.spyOn(performance, "now");
    for (const [start, end] of [[0, 3], [10, 11], [20, 30]]) {
      clock.mockReturnValueOnce(start).mockReturnValueOnce(end);
      measure("save: store.serialize", () => undefined);
    }
    clock.mockReturnValueOnce(0).mockReturnValueOnce(5);
    expect(() => measure("boom", () => { throw new Error("x"); })).toThrow("x");
    clock.mockReturnValueOnce(0).mockReturnValueOnce(7.126);
    await expect(measureAsync("save: round trip", () => Promise.reject(new Error("no")))).rejects.toThrow("no");
    expect(perfConsole.summary()).toEqual([
      { label: "save: store.serialize", n: 3, min: 1, median: 3, max: 10, mean: 4.67 },
      { label: "boom", n: 1, min: 5, median: 5, max: 5, mean: 5 },
      { label: "save: round trip", n: 1, min: 7.13, median: 7.13, max: 7.13, mean: 7.13 },
    ]);
  });

  it("ends a span once", () => {
    vi.spyOn(console, "log").mockImplementation(() => {});
    perfConsole.on();
    const end = startSpan("load: fetch + index");
    end();
    end();
    expect(perfConsole.raw()["load: fetch + index"]).toHaveLength(1);
  });

  it("on() clears timings but keeps memory rows; clear() drops both", () => {
    vi.spyOn(console, "log").mockImplementation(() => {});
    (performance as unknown as { memory: unknown }).memory = {
      usedJSHeapSize: 50 * 1048576, totalJSHeapSize: 80 * 1048576, jsHeapSizeLimit: 4096 * 1048576,
    };
    perfConsole.on();
    measure("x", () => 1);
    expect(mem("resp: written to state")).toEqual({ used: 50, total: 80, limit: 4096 });
    perfConsole.on();
    expect(perfConsole.summary()).toEqual([]);
    vi.spyOn(console, "table").mockImplementation(() => {});
    expect(perfConsole.memReport()).toHaveLength(1);
    perfConsole.clear();
    expect(perfConsole.memReport()).toEqual([]);
  });

  it("says so when the engine has no heap sizes", () => {
    const log = vi.spyOn(console, "log").mockImplementation(() => {});
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    perfConsole.on();
    expect(mem("resp: monaco mounted")).toBeUndefined();
    expect(perfConsole.memReport()).toEqual([]);
    expect(log).toHaveBeenCalledWith("[mvPerf] no memory samples — did you call __mvPerf.on() first?");
    expect(warn).toHaveBeenCalledWith("[mvPerf] performance.memory is not available in this engine at all");
    expect(perfConsole.report()).toEqual([]);
  });
});
