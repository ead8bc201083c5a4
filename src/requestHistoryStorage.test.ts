import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, type FakeShell } from "./testing/fakeShell";

let shell: FakeShell;
beforeEach(() => {
  vi.resetModules();
  localStorage.clear();
  shell = installFakeShell();
});
afterEach(() => shell.uninstall());

const tick = () => new Promise((r) => setTimeout(r, 0));

describe("request history store", () => {
  it("asks local_history_list as soon as it loads and publishes an ordered list", async () => {
    const now = Date.now();
    shell.on("local_history_list", () => [
      { id: "a", at: now - 10 },
      { id: "b", at: now },
      { id: "a", at: now - 5 },
      { id: "old", at: now - 9 * 86_400_000 },
    ]);
    localStorage.setItem("mirevox.history.retentionDays", "7");
    const { initAppearance } = await import("./appSettings");
    initAppearance();
    const events = vi.fn();
    window.addEventListener("mirevox-history-changed", events);
    const history = await import("./requestHistoryStorage");
    expect(shell.calls[0].cmd).toBe("local_history_list");
    await tick();
    expect(history.loadRequestHistory().map((e) => e.id)).toEqual(["b", "a"]);
    expect(events).toHaveBeenCalledTimes(1);
    window.removeEventListener("mirevox-history-changed", events);
  });

  it("leaves an empty history when the load fails", async () => {
    shell.on("local_history_list", () => Promise.reject("no such table"));
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const history = await import("./requestHistoryStorage");
    await tick();
    expect(history.loadRequestHistory()).toEqual([]);
    expect(warn).toHaveBeenCalled();
    warn.mockRestore();
  });

  it("clears at once and flushes once the queued clear landed, even when it failed", async () => {
    shell.on("local_history_list", () => [{ id: "x", at: 1 }]);
    let landed = false;
    shell.on("local_history_clear", () => new Promise((_, reject) => setTimeout(() => ((landed = true), reject("locked")), 5)));
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const history = await import("./requestHistoryStorage");
    await tick();
    void history.clearRequestHistory();
    expect(history.loadRequestHistory()).toEqual([]);
    await expect(history.flushRequestHistory()).resolves.toBe(false);
    expect(landed).toBe(true);
    error.mockRestore();
  });
});
