import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CLOSE_WARNING, installCloseGuard } from "./closeGuard";
import { flushForShutdown, holdingClose, registerCloseWarning, registerShutdownFlush, shouldWarnOnClose } from "./shutdown";

// A stand-in for the shell's window: records calls and lets the test raise close requests.
function fakeShell(confirmAnswers: boolean[] = []) {
  const calls: string[] = [];
  let closeHandler: ((e: { preventDefault(): void }) => unknown) | undefined;
  const win = {
    minimize: () => calls.push("minimize"),
    toggleMaximize: () => calls.push("toggleMaximize"),
    close: () => calls.push("close"),
    destroy: () => calls.push("destroy"),
    isMaximized: async () => false,
    onResized: async () => () => {},
    onCloseRequested: async (cb: (e: { preventDefault(): void }) => unknown) => {
      closeHandler = cb;
      return () => {
        closeHandler = undefined;
      };
    },
  };
  (window as unknown as { __MIREVOX__?: unknown }).__MIREVOX__ = { window: { getCurrentWindow: () => win } };
  window.confirm = vi.fn(async () => confirmAnswers.shift() ?? true) as unknown as typeof window.confirm;
  return {
    calls,
    requestClose() {
      const event = { prevented: false, preventDefault() { this.prevented = true; } };
      closeHandler?.(event);
      return event;
    },
    subscribed: () => closeHandler !== undefined,
  };
}

const cleanups: Array<() => void> = [];
const track = (fn: () => void) => cleanups.push(fn);

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  while (cleanups.length) cleanups.pop()!();
  delete (window as unknown as { __MIREVOX__?: unknown }).__MIREVOX__;
  vi.useRealTimers();
});

describe("shutdown registry", () => {
  it("starts every flush before awaiting any, swallows failures and reports flushed", async () => {
    const started: string[] = [];
    track(registerShutdownFlush(() => { started.push("a"); return new Promise((r) => setTimeout(r, 100)); }));
    track(registerShutdownFlush(() => { started.push("b"); throw new Error("boom"); }));
    track(registerShutdownFlush(() => { started.push("c"); return Promise.reject(new Error("no")); }));
    const outcome = flushForShutdown();
    expect(started).toEqual(["a", "b", "c"]);
    await vi.advanceTimersByTimeAsync(100);
    await expect(outcome).resolves.toBe("flushed");
  });

  it("gives up at the deadline when a flush never settles", async () => {
    track(registerShutdownFlush(() => new Promise(() => {})));
    let outcome: string | undefined;
    void flushForShutdown().then((v) => (outcome = v));
    await vi.advanceTimersByTimeAsync(3999);
    expect(outcome).toBeUndefined();
    await vi.advanceTimersByTimeAsync(1);
    expect(outcome).toBe("timeout");
  });

  it("holds a function registered twice once, and unregisters it", async () => {
    const fn = vi.fn();
    const off = registerShutdownFlush(fn);
    registerShutdownFlush(fn);
    await flushForShutdown();
    expect(fn).toHaveBeenCalledTimes(1);
    off();
    await flushForShutdown();
    expect(fn).toHaveBeenCalledTimes(1);
  });

  it("treats a throwing warning predicate as a warning", () => {
    expect(shouldWarnOnClose()).toBe(false);
    const off = registerCloseWarning(() => { throw new Error("broken"); });
    expect(shouldWarnOnClose()).toBe(true);
    off();
    track(registerCloseWarning(() => false));
    expect(shouldWarnOnClose()).toBe(false);
  });
});

describe("close guard", () => {
  it("installs nothing outside the shell", () => {
    const off = installCloseGuard();
    expect(typeof off).toBe("function");
    off();
  });

  it("destroys at once without a prompt when nothing is registered", async () => {
    const shell = fakeShell();
    track(installCloseGuard());
    await vi.advanceTimersByTimeAsync(0);
    const event = shell.requestClose();
    expect(event.prevented).toBe(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(shell.calls).toEqual(["destroy"]);
    expect(window.confirm).not.toHaveBeenCalled();
  });

  it("flushes before asking, so a pending write never causes a prompt", async () => {
    const shell = fakeShell();
    track(installCloseGuard());
    await vi.advanceTimersByTimeAsync(0);
    let pending = true;
    track(registerShutdownFlush(() => new Promise<void>((r) => setTimeout(() => { pending = false; r(); }, 50))));
    track(registerCloseWarning(() => pending));
    shell.requestClose();
    await vi.advanceTimersByTimeAsync(50);
    expect(window.confirm).not.toHaveBeenCalled();
    expect(shell.calls).toEqual(["destroy"]);
  });

  it("asks when work remains; declining keeps the window and the next request flushes again", async () => {
    const shell = fakeShell([false, true]);
    track(installCloseGuard());
    await vi.advanceTimersByTimeAsync(0);
    const flush = vi.fn();
    track(registerShutdownFlush(flush));
    track(registerCloseWarning(() => true));

    shell.requestClose();
    await vi.advanceTimersByTimeAsync(0);
    expect(window.confirm).toHaveBeenCalledWith(CLOSE_WARNING);
    expect(shell.calls).toEqual([]);

    shell.requestClose();
    await vi.advanceTimersByTimeAsync(0);
    expect(flush).toHaveBeenCalledTimes(2);
    expect(shell.calls).toEqual(["destroy"]);
  });

  it("swallows a second request during the flush, and destroys once", async () => {
    const shell = fakeShell();
    track(installCloseGuard());
    await vi.advanceTimersByTimeAsync(0);
    const flush = vi.fn(() => new Promise((r) => setTimeout(r, 200)));
    track(registerShutdownFlush(flush));
    shell.requestClose();
    await vi.advanceTimersByTimeAsync(100);
    const second = shell.requestClose();
    expect(second.prevented).toBe(true);
    await vi.advanceTimersByTimeAsync(200);
    expect(flush).toHaveBeenCalledTimes(1);
    expect(shell.calls).toEqual(["destroy"]);
  });

  it("closes 4000 ms after the request when a flush hangs", async () => {
    const shell = fakeShell();
    track(installCloseGuard());
    await vi.advanceTimersByTimeAsync(0);
    track(registerShutdownFlush(() => new Promise(() => {})));
    shell.requestClose();
    await vi.advanceTimersByTimeAsync(3999);
    expect(shell.calls).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(shell.calls).toEqual(["destroy"]);
  });

  it("closes anyway when the confirmation dialog fails", async () => {
    const shell = fakeShell();
    window.confirm = vi.fn(async () => { throw new Error("dialog"); }) as unknown as typeof window.confirm;
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    track(installCloseGuard());
    await vi.advanceTimersByTimeAsync(0);
    track(registerCloseWarning(() => true));
    shell.requestClose();
    await vi.advanceTimersByTimeAsync(0);
    expect(shell.calls).toEqual(["destroy"]);
    expect(error).toHaveBeenCalledWith("[closeGuard] shutdown failed; closing anyway", expect.any(Error));
    error.mockRestore();
  });

  it.each([
    ["ends within the wait: the close waits for it and asks nothing", 3000, false],
    ["outlasts the wait: the close asks, and declining keeps the window", 5000, true],
  ])("work held from closing that %s", async (_label, ms, asks) => {
    const shell = fakeShell([false]);
    track(installCloseGuard());
    await vi.advanceTimersByTimeAsync(0);
    let done = false;
    const held = holdingClose(() => new Promise<void>((r) => setTimeout(() => { done = true; r(); }, ms)));
    shell.requestClose();
    await vi.advanceTimersByTimeAsync(2999);
    expect(shell.calls).toEqual([]);
    await vi.advanceTimersByTimeAsync(1001);
    expect(window.confirm).toHaveBeenCalledTimes(asks ? 1 : 0);
    expect(shell.calls).toEqual(asks ? [] : ["destroy"]);
    expect(done).toBe(!asks);
    await vi.advanceTimersByTimeAsync(ms);
    await held;
    expect(shouldWarnOnClose()).toBe(false);
  });

  it("lets go of the close when held work fails", async () => {
    await expect(holdingClose(async () => { throw new Error("save failed"); })).rejects.toThrow("save failed");
    expect(shouldWarnOnClose()).toBe(false);
    let outcome: string | undefined;
    void flushForShutdown().then((v) => (outcome = v));
    await vi.advanceTimersByTimeAsync(0);
    expect(outcome).toBe("flushed");
  });

  it("installs once until unregistered", async () => {
    const shell = fakeShell();
    const off = installCloseGuard();
    const again = installCloseGuard();
    await vi.advanceTimersByTimeAsync(0);
    again();
    expect(shell.subscribed()).toBe(true);
    off();
    expect(shell.subscribed()).toBe(false);
  });
});
