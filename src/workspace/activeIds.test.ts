import { beforeEach, describe, expect, it, vi } from "vitest";
import { getActiveIds, resetActiveIds, setActiveIds, subscribeActiveIds, subscribeActiveRow } from "./activeIds";

beforeEach(() => resetActiveIds());

describe("active ids", () => {
  it("notifies nobody when nothing changes and no row for urlId alone", () => {
    setActiveIds({ project: "p", request: "a", urlId: "u" });
    const any = vi.fn();
    const rowA = vi.fn();
    const offs = [subscribeActiveIds(any), subscribeActiveRow("a", rowA)];
    const before = getActiveIds();
    setActiveIds((cur) => ({ ...cur }));
    expect(any).not.toHaveBeenCalled();
    expect(getActiveIds()).toBe(before);
    setActiveIds({ urlId: "u2" });
    expect(any).toHaveBeenCalledTimes(1);
    expect(rowA).not.toHaveBeenCalled();
    offs.forEach((off) => off());
  });

  it("wakes exactly the rows whose state flipped", () => {
    setActiveIds({ project: "b", request: "a" });
    const rows = { a: vi.fn<() => void>(), b: vi.fn<() => void>(), c: vi.fn<() => void>() };
    const offs = Object.entries(rows).map(([id, fn]) => subscribeActiveRow(id, fn));
    setActiveIds({ request: "b" });
    expect(rows.a).toHaveBeenCalledTimes(1);
    expect(rows.b).not.toHaveBeenCalled();
    setActiveIds({ request: "c" });
    expect(rows.c).toHaveBeenCalledTimes(1);
    expect(rows.b).not.toHaveBeenCalled();
    offs.forEach((off) => off());
  });
});
