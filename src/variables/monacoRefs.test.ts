import { describe, expect, it } from "vitest";
import { completionRangeAt, decorationsFor, hoverAt, markdownFor, suggestionsFor } from "./monacoRefs";

describe("monacoRefs", () => {
  it.each([
    ["{{", 3, { startColumn: 1, endColumn: 3, query: "" }],
    ["{{}}", 3, { startColumn: 1, endColumn: 5, query: "" }],
    ['{"a": {{us', 11, { startColumn: 7, endColumn: 11, query: "us" }],
    ['{"a": {}', 9, null],
    ["{{a}} x", 8, null],
  ] as const)("completion range in %j at %i", (line, column, expected) => {
    expect(completionRangeAt(line, column)).toEqual(expected);
  });

  it("decorates whole references by the scope that defines them", () => {
    const scopes: Record<string, string> = { a: "project" };
    expect(decorationsFor([{ lineNumber: 3, text: "x {{ a }} {{b}}" }, { lineNumber: 4, text: "plain" }], (n) => scopes[n])).toEqual([
      { lineNumber: 3, startColumn: 3, endColumn: 10, inlineClassName: "mv-mono-ref mv-mono-ref-project", stickiness: "never-grows" },
      { lineNumber: 3, startColumn: 11, endColumn: 16, inlineClassName: "mv-mono-ref mv-mono-ref-undefined", stickiness: "never-grows" },
    ]);
  });

  it("masks secrets, shortens values and numbers the sort order", () => {
    const vars = [
      { name: "tok", value: "abc", scope: "global", secret: true },
      { name: "long", value: "x".repeat(70) + "\n\ny", scope: "request" },
      { name: "empty", value: "", scope: "project" },
      ...Array.from({ length: 9 }, (_, i) => ({ name: `z${i}`, value: "v", scope: "global" })),
    ];
    const out = suggestionsFor(vars, "", { contextField: "body", tagsOf: () => [] });
    const byName = Object.fromEntries(out.map((s) => [s.label, s]));
    expect(byName.tok.detail).toBe("Global · ••••••");
    expect(byName.tok.documentation).toBe("**{{tok}}** — global variable\n\n`••••••`");
    expect(byName.long.detail).toBe(`Request · ${"x".repeat(59)}…`);
    expect(byName.empty.detail).toBe("Project · (empty)");
    expect(byName.empty.documentation.endsWith("_(empty)_")).toBe(true);
    expect(out[0].sortText).toBe("0000");
    expect(out[10].sortText).toBe("0010");
    expect(out[0].insertText).toBe("{{long}}");
  });

  it("hovers right after the closing braces, and explains undefined names", () => {
    const lookup = (n: string) => (n === "a" ? { name: "a", value: "1", scope: "project" } : null);
    expect(hoverAt("x {{a}}", 8, lookup)).toEqual({ startColumn: 3, endColumn: 8, markdown: markdownFor({ name: "a", value: "1", scope: "project" }) });
    expect(hoverAt("{{b}}", 1, lookup)?.markdown).toBe("**{{b}}** — not defined in any scope\n\nIt will be sent as literal text.");
    expect(hoverAt("{{b}} ", 7, lookup)).toBeNull();
  });
});
