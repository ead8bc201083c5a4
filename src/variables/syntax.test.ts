import { describe, expect, it, vi } from "vitest";
import { MAX_EXPANSION_GROWTH, encodeComponentPreservingRefs, interpolate, normalizeRefs, openRefAt, refsIn } from "./syntax";

const lookupOf = (vars: Record<string, string>) => (name: string) =>
  Object.prototype.hasOwnProperty.call(vars, name) ? vars[name] : null;

describe("interpolate", () => {
  const chain: Record<string, string> = {};
  for (let i = 1; i <= 9; i += 1) chain[`a${i}`] = `{{a${i + 1}}}`;
  chain.a10 = "x";

  it.each([
    ["{{{a}}}", { a: "1" }, "{1}"],
    ["{{a b}}", { a: "1" }, "{{a b}}"],
    ["{{}}", {}, "{{}}"],
    ["{{a$}}", { a: "1" }, "{{a$}}"],
    ["{{ host }}/x", { host: "h" }, "h/x"],
    ["{{a}}", { a: "{{b}}", b: "{{a}}" }, "{{a}}"],
    ["{{a}}", { a: "x{{a}}" }, "x{{a}}"],
    ["{{a1}}", chain, "{{a10}}"],
    ["{{nope}}/x", {}, "{{nope}}/x"],
    ["{{a}}b}}", { a: "{{x" }, "{{xb}}"],
    ["{{a}}{{a}}", { a: "{{b}}", b: "2" }, "22"],
    ["[{{e}}]", { e: "" }, "[]"],
    ["{{constructor}}-{{__proto__}}-{{toString}}", {}, "{{constructor}}-{{__proto__}}-{{toString}}"],
    ["{{constructor}}-{{__proto__}}", { constructor: "c", __proto__: "p" }, "c-p"],
  ] as [string, Record<string, string>, string][])("%s", (text, vars, expected) => {
    const map = new Map(Object.entries(vars));
    // __proto__ in an object literal sets the prototype, so build it explicitly.
    if (text.includes("__proto__") && Object.keys(vars).length) map.set("__proto__", "p");
    expect(interpolate(text, (n) => map.get(n) ?? null)).toBe(expected);
  });

  it("passes non-text through and treats absent as empty", () => {
    expect(interpolate(undefined, () => null)).toBe("");
    expect(interpolate(42 as unknown as string, () => null)).toBe(42);
    expect(interpolate("plain", () => "never")).toBe("plain");
  });

  it("calls onMissing once per undefined occurrence", () => {
    const onMissing = vi.fn();
    interpolate("{{x}} {{x}} {{y}}", () => null, { onMissing });
    expect(onMissing.mock.calls).toEqual([["x"], ["x"], ["y"]]);
  });

  it("bounds a ten-fold chain instead of building a billion characters", () => {
    const vars: Record<string, string> = {};
    for (let i = 1; i < 10; i += 1) vars[`a${i}`] = `{{a${i + 1}}}`.repeat(10);
    vars.a10 = "0123456789";
    // The reference that would overflow stays as written, as do the ones after it.
    expect(interpolate("{{a10}}-{{a1}}-{{a10}}", lookupOf(vars))).toBe("0123456789-{{a1}}-{{a10}}");
    // A value that fits the budget still expands in full.
    const big = interpolate("{{a5}}", lookupOf(vars));
    expect(big.length).toBe(10 ** 6);
    expect(big.length).toBeLessThanOrEqual(MAX_EXPANSION_GROWTH + 6);
    // A small budget keeps the reference that would overflow as written.
    expect(interpolate("x{{a1}}", lookupOf(vars), { maxLength: 100 })).toBe("x{{a1}}");
  });

  it("says once when the bound left references as written, and not otherwise", () => {
    const vars: Record<string, string> = {};
    for (let i = 1; i < 10; i += 1) vars[`a${i}`] = `{{a${i + 1}}}`.repeat(10);
    vars.a10 = "0123456789";
    const onLimit = vi.fn();
    interpolate("{{a5}}", lookupOf(vars), { onLimit });
    expect(onLimit).not.toHaveBeenCalled();
    interpolate("{{a1}} {{a1}}", lookupOf(vars), { onLimit });
    expect(onLimit).toHaveBeenCalledTimes(1);
  });

  it("bounds the work of a chain that multiplies into nothing", () => {
    const vars: Record<string, string> = {};
    for (let i = 1; i < 10; i += 1) vars[`a${i}`] = `{{a${i + 1}}}`.repeat(10);
    vars.a10 = "";
    const lookup = vi.fn(lookupOf(vars));
    interpolate("{{a1}}", lookup);
    expect(lookup.mock.calls.length).toBeLessThan(10_000_000);
  });
});

describe("references", () => {
  it("lists distinct names in order of first appearance", () => {
    expect(refsIn("{{b}} {{ a }} {{b}} {{c d}}")).toEqual(["b", "a"]);
    expect(refsIn(null)).toEqual([]);
  });

  it("normalises only the references", () => {
    expect(normalizeRefs("x {{ host }} y {{a b}}")).toBe("x {{host}} y {{a b}}");
    expect(normalizeRefs(undefined)).toBe("");
  });

  it.each([
    ["a b&{{ t }}", "a%20b%26{{ t }}"],
    ["no refs =", "no%20refs%20%3D"],
    ["\uD800x{{a}}", "%EF%BF%BDx{{a}}"],
    ["a\uDC00", "a%EF%BF%BD"],
    ["😀", "%F0%9F%98%80"],
  ])("encodes %j", (input, expected) => {
    expect(encodeComponentPreservingRefs(input)).toBe(expected);
  });

  it.each([
    ["x {{pa", 6, { start: 2, query: "pa" }],
    ["{{a}} b", 7, null],
    ["{{a b", 5, null],
    ["{{", 2, { start: 0, query: "" }],
    ["x", 1, null],
  ] as const)("openRefAt(%j, %i)", (text, caret, expected) => {
    expect(openRefAt(text, caret)).toEqual(expected);
  });
});
