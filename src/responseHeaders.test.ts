import { describe, expect, it } from "vitest";
import { headerPairValue, normalizeHeaderPairs } from "./responseHeaders";

describe("normalizeHeaderPairs", () => {
  it.each([
    [null, []],
    ["text", []],
    [new Headers([["X-A", "1"]]), [{ name: "x-a", value: "1" }]],
    [[["A", 1], null, ["bad"], { name: "B" }, { key: "C", value: "3" }, 7], [
      { name: "A", value: "1" },
      { name: "B", value: "" },
      { name: "C", value: "3" },
    ]],
    [{ b: "2", a: "1" }, [{ name: "a", value: "1" }, { name: "b", value: "2" }]],
  ])("%j", (input, expected) => {
    expect(normalizeHeaderPairs(input)).toEqual(expected);
  });

  it("finds the first value without regard to case", () => {
    const pairs = normalizeHeaderPairs([["Content-Type", "a"], ["content-type", "b"]]);
    expect(headerPairValue(pairs, "CONTENT-TYPE")).toBe("a");
    expect(headerPairValue(pairs, "x")).toBeNull();
    expect(headerPairValue("nope", "x")).toBeNull();
  });
});
