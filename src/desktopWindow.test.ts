import { afterEach, describe, expect, it, vi } from "vitest";
import { isMaximized, minimizeWindow, onWindowResized } from "./desktopWindow";
import { deferred } from "./testing/fakeShell";
import { HANG_MS } from "./testing/hang";

afterEach(() => {
  delete window.__MIREVOX__;
  vi.restoreAllMocks();
});

function shellWith(win: Record<string, unknown>) {
  window.__MIREVOX__ = { window: { getCurrentWindow: () => win as never } };
}

describe("window wrapper", () => {
  it("cancels a subscription that completes after its unsubscribe", async () => {
    const attached = deferred<() => void>();
    const unlisten = vi.fn();
    shellWith({ onResized: () => attached.promise });
    const unsubscribe = onWindowResized(() => {});
    unsubscribe();
    attached.resolve(unlisten);
    await attached.promise;
    await Promise.resolve();
    expect(unlisten).toHaveBeenCalledOnce();
  });

  it("logs failures with the operation's name and answers nothing", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    shellWith({
      minimize: () => Promise.reject(new Error("denied")),
      isMaximized: () => Promise.resolve(undefined),
      onResized: () => Promise.reject(new Error("no events")),
    });
    await expect(minimizeWindow()).resolves.toBeUndefined();
    expect(error).toHaveBeenCalledWith("[desktopWindow] minimize failed", expect.any(Error));
    await expect(isMaximized()).resolves.toBe(false);
    onWindowResized(() => {});
    await vi.waitFor(() => expect(error).toHaveBeenCalledWith("[desktopWindow] onResized failed", expect.any(Error)), { timeout: HANG_MS });
  });

  it("does nothing outside the shell", async () => {
    await expect(minimizeWindow()).resolves.toBeUndefined();
    await expect(isMaximized()).resolves.toBe(false);
    expect(typeof onWindowResized(() => {})).toBe("function");
  });
});
