import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deferred } from "../testing/fakeShell";
import { createSaveScheduler } from "./saveScheduler";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("save scheduler", () => {
  it("turns twenty edits within 400 ms into one write", async () => {
    const write = vi.fn(async () => true);
    const s = createSaveScheduler(write, 400);
    for (let i = 0; i < 20; i++) {
      s.schedule();
      await vi.advanceTimersByTimeAsync(20);
    }
    expect(write).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(400);
    expect(write).toHaveBeenCalledTimes(1);
    expect(s.isPending()).toBe(false);
  });

  it("runs exactly one more write per write that edits arrived during", async () => {
    const gates = [deferred<boolean>(), deferred<boolean>(), deferred<boolean>()];
    let n = 0;
    const write = vi.fn(() => gates[n++].promise);
    const s = createSaveScheduler(write, 100);
    s.schedule();
    await vi.advanceTimersByTimeAsync(100);
    expect(write).toHaveBeenCalledTimes(1);
    for (let i = 0; i < 5; i++) {
      s.schedule();
      await vi.advanceTimersByTimeAsync(150);
    }
    expect(write).toHaveBeenCalledTimes(1);
    gates[0].resolve(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(write).toHaveBeenCalledTimes(2);
    s.schedule();
    await vi.advanceTimersByTimeAsync(150);
    gates[1].resolve(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(write).toHaveBeenCalledTimes(3);
    gates[2].resolve(true);
    await vi.advanceTimersByTimeAsync(1000);
    expect(write).toHaveBeenCalledTimes(3);
  });

  it("flushNow writes only what is pending, or everything when forced", async () => {
    const write = vi.fn(async () => true);
    const s = createSaveScheduler(write, 400);
    await expect(s.flushNow()).resolves.toBe(false);
    expect(write).not.toHaveBeenCalled();
    await s.flushNow({ force: true });
    expect(write).toHaveBeenCalledTimes(1);
    s.schedule();
    await s.flushNow();
    expect(write).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(1000);
    expect(write).toHaveBeenCalledTimes(2);
  });

  it("a flush during a write with a queued re-run settles only after the re-run", async () => {
    const first = deferred<boolean>();
    const second = deferred<boolean>();
    const write = vi.fn().mockReturnValueOnce(first.promise).mockReturnValueOnce(second.promise);
    const s = createSaveScheduler(write, 100);
    s.schedule();
    await vi.advanceTimersByTimeAsync(100);
    s.schedule();
    let settled = false;
    void s.flushNow().then(() => (settled = true));
    first.resolve(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(write).toHaveBeenCalledTimes(2);
    expect(settled).toBe(false);
    second.resolve(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(settled).toBe(true);
  });

  it("cancel and dispose stop what is queued", async () => {
    const write = vi.fn(async () => true);
    const s = createSaveScheduler(write, 100);
    s.schedule();
    s.cancel();
    await vi.advanceTimersByTimeAsync(500);
    s.dispose();
    s.schedule();
    await vi.advanceTimersByTimeAsync(500);
    expect(write).not.toHaveBeenCalled();
  });
});
