import { act, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { FIND_MATCH_CAP, findRanges, stepMatch, useDebounced, type FindableModel } from "./find";
import { chooseView, isHeavyBody, useSkeletonHold } from "./viewChoice";

afterEach(() => vi.useRealTimers());

describe("view of a new response", () => {
  it.each([
    ["image", false, "pretty", "preview"],
    ["html", false, "preview", "preview"],
    ["html", true, "pretty", "raw"],
    [null, true, "preview", "raw"],
    [null, false, "preview", "pretty"],
    [null, false, "bogus", "pretty"],
    ["pdf", false, "raw", "raw"],
    [null, false, "raw", "raw"],
  ] as const)("kind %s, oversized %s, setting %s → %s", (kind, oversized, preferred, view) => {
    expect(chooseView(kind, oversized, preferred)).toBe(view);
  });

  it("holds the skeleton over large bodies only, never in Turbo or for a stream", () => {
    const base = { turbo: false, isSse: false, chars: 524_289, skeletonChars: 524_288 };
    expect(isHeavyBody(base)).toBe(true);
    expect(isHeavyBody({ ...base, chars: 524_288 })).toBe(false);
    expect(isHeavyBody({ ...base, turbo: true })).toBe(false);
    expect(isHeavyBody({ ...base, isSse: true })).toBe(false);
  });
});

describe("skeleton arming", () => {
  function fakeFrames() {
    const queue = new Map<number, () => void>();
    let next = 0;
    return {
      frame: (cb: () => void) => {
        queue.set(++next, cb);
        return next;
      },
      cancel: (id: number) => void queue.delete(id),
      tick() {
        const due = [...queue.values()];
        queue.clear();
        act(() => due.forEach((cb) => cb()));
      },
    };
  }

  it("mounts after two painted frames and lifts on ready; a new body starts over", () => {
    const f = fakeFrames();
    const { result, rerender } = renderHook(({ key }) => useSkeletonHold(true, key, f.frame, f.cancel), { initialProps: { key: "a" } });
    expect(result.current).toEqual(expect.objectContaining({ armed: false, ready: false }));
    f.tick();
    expect(result.current.armed).toBe(false);
    f.tick();
    expect(result.current.armed).toBe(true);
    act(() => result.current.markReady());
    expect(result.current.ready).toBe(true);
    rerender({ key: "b" });
    expect(result.current).toEqual(expect.objectContaining({ armed: false, ready: false }));
    f.tick();
    f.tick();
    expect(result.current).toEqual(expect.objectContaining({ armed: true, ready: false }));
  });

  it("ignores a ready report before it armed, lifts by itself after 30 s, and is off for light bodies", () => {
    vi.useFakeTimers();
    const f = fakeFrames();
    const { result } = renderHook(() => useSkeletonHold(true, "a", f.frame, f.cancel));
    act(() => result.current.markReady());
    expect(result.current.ready).toBe(false);
    act(() => void vi.advanceTimersByTime(30_000));
    expect(result.current).toEqual(expect.objectContaining({ armed: true, ready: true }));
    const light = renderHook(() => useSkeletonHold(false, "a", f.frame, f.cancel));
    expect(light.result.current).toEqual(expect.objectContaining({ armed: true, ready: true }));
  });
});

describe("find", () => {
  it("asks the model for plain, case-insensitive matches capped at 5,000", () => {
    const findMatches = vi.fn((_term: string, ..._rest: unknown[]) => Array.from({ length: 12_000 }, (_, i) => ({ range: i })).slice(0, FIND_MATCH_CAP));
    const model: FindableModel<number> = { findMatches };
    expect(findRanges(model, "x")).toHaveLength(5000);
    expect(findMatches).toHaveBeenCalledWith("x", false, false, false, null, false, 5000);
    expect(findRanges(model, "")).toEqual([]);
    expect(findRanges(null, "x")).toEqual([]);
  });

  it.each([
    [0, 3, 1, 1],
    [2, 3, 1, 0],
    [0, 3, -1, 2],
    [7, 3, 1, 2],
    [4, 0, 1, 0],
  ] as const)("step from %i of %i by %i → %i", (index, count, dir, next) => {
    expect(stepMatch(index, count, dir)).toBe(next);
  });

  it("applies the term 120 ms after the last keystroke", () => {
    vi.useFakeTimers();
    const { result, rerender } = renderHook(({ v }) => useDebounced(v), { initialProps: { v: "" } });
    rerender({ v: "a" });
    act(() => void vi.advanceTimersByTime(100));
    rerender({ v: "ab" });
    act(() => void vi.advanceTimersByTime(100));
    expect(result.current).toBe("");
    act(() => void vi.advanceTimersByTime(20));
    expect(result.current).toBe("ab");
  });
});
