import { describe, expect, it } from "vitest";
import { indentJson } from "./jsonIndent";

describe("indentJson", () => {
  it("keeps every number and string exactly as received", () => {
    const text = '{"big":9007199254740993,"bigger":12345678901234567890,"huge":1e400,"neg":-0,"zero":0.0,"exp":-1.50E-07,"s":"a\\u00e9\\n\\"\\/\\\\"}';
    expect(indentJson(text)).toBe(
      [
        "{",
        '  "big": 9007199254740993,',
        '  "bigger": 12345678901234567890,',
        '  "huge": 1e400,',
        '  "neg": -0,',
        '  "zero": 0.0,',
        '  "exp": -1.50E-07,',
        '  "s": "a\\u00e9\\n\\"\\/\\\\"',
        "}",
      ].join("\n"),
    );
  });

  it("lays out like a two-space JSON.stringify when no value is at risk", () => {
    const cases: unknown[] = [
      { a: [1, { b: [] }, {}], c: null, d: true, e: false, f: "x" },
      [],
      {},
      [[[]]],
      "just a string",
      42,
      [{ "key with spaces": "é 😀" }],
    ];
    for (const value of cases) {
      const compact = JSON.stringify(value);
      expect(indentJson(compact)).toBe(JSON.stringify(value, null, 2));
      // Whitespace the server put in does not matter.
      expect(indentJson(` \r\n\t${JSON.stringify(value, null, 7)}\n `)).toBe(JSON.stringify(value, null, 2));
    }
  });

  it("lays out deep nesting without recursion, and gives up on a layout far larger than the text", () => {
    const depth = 1000;
    const out = indentJson("[".repeat(depth) + "1" + "]".repeat(depth));
    expect(out!.split("\n")).toHaveLength(2 * depth + 1);
    expect(out!.split("\n")[depth]).toBe(" ".repeat(2 * depth) + "1");
    // 200,000 levels would be 40 G characters of indentation: shown raw instead.
    const deep = 200_000;
    expect(indentJson("[".repeat(deep) + "]".repeat(deep))).toBeNull();
  });

  it("gives null for anything that is not one valid JSON value", () => {
    const invalid = [
      "",
      "   ",
      "{",
      "[1,]",
      '{"a":1,}',
      '{"a" 1}',
      "{a:1}",
      "[01]",
      "01",
      "1.",
      ".5",
      "+1",
      "NaN",
      "tru",
      "truex",
      "[1] [2]",
      "{}}",
      "[1}",
      "{]",
      "'single'",
      '"raw\ttab"',
      '"bad \\x escape"',
      '"\\u12"',
      '"open',
      "[1 2]",
      '{"a":}',
      '{,"a":1}',
    ];
    for (const text of invalid) expect([text, indentJson(text)]).toEqual([text, null]);
  });

  it("finds the end of each string past escaped quotes and backslashes, whatever its length", () => {
    const long = "x".repeat(3_000_000);
    expect(indentJson(`["a\\\\", "b\\"c", "${long}\\u0041"]`)).toBe(`[\n  "a\\\\",\n  "b\\"c",\n  "${long}\\u0041"\n]`);
    expect(indentJson('["unterminated\\"]')).toBeNull();
    expect(indentJson('{"k\\u00":1}')).toBeNull();
  });

  it("takes a custom indentation unit", () => {
    expect(indentJson('{"a":[1]}', "\t")).toBe('{\n\t"a": [\n\t\t1\n\t]\n}');
  });
});
