import { describe, expect, it } from "vitest";
// @ts-expect-error the editor library ships no types for its internals
import { PieceTreeTextBufferBuilder } from "monaco-editor/esm/vs/editor/common/model/pieceTreeTextBuffer/pieceTreeTextBufferBuilder.js";
import { appendCuts, appendInSlices, buildInSlices, sliceEnds, type GrowingModel, type TextBufferBuilder } from "./slicedModel";

interface TextBuffer {
  getLineCount(): number;
  getLinesContent(): string[];
  getEOL(): string;
  getBOM(): string;
  mightContainNonBasicASCII(): boolean;
  mightContainRTL(): boolean;
}
type Factory = { create(eol: number): { textBuffer: TextBuffer } };

/** What the editor sees of a buffer built from `source`, as its own one-string path builds it. */
const seen = (source: unknown, text: string) => {
  let factory = source as Factory;
  if (typeof source === "string") {
    const whole = new PieceTreeTextBufferBuilder();
    whole.acceptChunk(text);
    factory = whole.finish();
  }
  const buffer = factory.create(1).textBuffer;
  return { lines: buffer.getLinesContent(), count: buffer.getLineCount(), eol: buffer.getEOL(), bom: buffer.getBOM(), ascii: !buffer.mightContainNonBasicASCII(), rtl: buffer.mightContainRTL() };
};

const build = (text: string, sliceChars: number) => {
  const builder = new PieceTreeTextBufferBuilder() as TextBufferBuilder;
  const turns: (() => void)[] = [];
  let source: unknown = null;
  buildInSlices(text, builder, (s) => (source = s), { sliceChars, later: (cb) => turns.push(cb), frame: (cb) => turns.push(cb), budgetMs: 0 });
  let count = 0;
  while (turns.length) {
    turns.shift()!();
    count++;
  }
  return { source, turns: count, builder };
};

describe("a text buffer built a slice per task", () => {
  it.each([
    ["one long line", true, `[${'{"id":1},'.repeat(40)}0]`],
    ["LF lines", true, "a\nbb\nccc\n".repeat(12)],
    ["CRLF on every boundary", true, "ab\r\n".repeat(25)],
    ["carriage returns alone", true, "x\ry\r\rz".repeat(15)],
    ["mixed ends, normalised as in one piece", true, "a\r\nb\nc\rd".repeat(10)],
    ["surrogate pairs and right-to-left text", true, "😀é\u05d0\n".repeat(20)],
    ["a byte order mark", true, `\ufeff{"k":"${"v".repeat(60)}"}\n`],
    // The builder adds a last held-back character to its last buffer as it finishes.
    ["ending in a carriage return: the one-string path", false, `${"line\n".repeat(10)}end\r`],
  ])("reads as the one-string path does: %s", (_name, merged, text) => {
    const { source, turns, builder } = build(text, 7);
    expect(turns).toBeGreaterThan(3);
    expect(seen(source, text)).toEqual(seen(text, text));
    // One buffer holds the whole text, so that no line is put together from pieces.
    expect(typeof source === "string").toBe(!merged);
    if (merged) expect(builder.chunks).toHaveLength(1);
  });

  it("cuts slices off a held-back character, unless a whole slice is made of them", () => {
    expect(sliceEnds("abc\r\ndef", 4)).toEqual([3, 7, 8]);
    expect(sliceEnds("ab😀cd", 3)).toEqual([2, 5, 6]);
    expect(sliceEnds("\r\r\r\r\r\r", 2)).toEqual([2, 4, 6]);
    expect(sliceEnds("abc", 8)).toEqual([3]);
  });

  it("stops between tasks when the viewer goes", () => {
    const builder = new PieceTreeTextBufferBuilder() as TextBufferBuilder;
    const turns: (() => void)[] = [];
    let done = false;
    const stop = buildInSlices("x".repeat(100), builder, () => (done = true), { sliceChars: 10, later: (cb) => turns.push(cb), frame: (cb) => turns.push(cb), budgetMs: 0 });
    // The frame, then one slice.
    turns.shift()!();
    turns.shift()!();
    stop();
    while (turns.length) turns.shift()!();
    expect(done).toBe(false);
    expect(builder.chunks).toHaveLength(1);
  });
});

/** A model that takes edits only where appending puts them: at the end of its text. */
const growing = (start: string) => {
  const model = {
    text: start,
    getLineCount: () => model.text.split("\n").length,
    getLineMaxColumn: (line: number) => model.text.split("\n")[line - 1].length + 1,
    applyEdits([{ range, text }]: Parameters<GrowingModel["applyEdits"]>[0]) {
      const lines = model.text.split("\n");
      const end = { startLineNumber: lines.length, startColumn: lines.at(-1)!.length + 1, endLineNumber: lines.length, endColumn: lines.at(-1)!.length + 1 };
      expect(range).toEqual(end);
      model.text += text;
    },
  };
  return model;
};

describe("a model given the rest of its text a slice per task", () => {
  const lines = (n: number, line = "  \"id\": 1,") => Array.from({ length: n }, () => line).join("\n");
  const long = "x".repeat(10000);

  it("cuts before line feeds about a slice apart, the first part holding one", () => {
    const text = lines(40);
    const cuts = appendCuts(text, 50)!;
    expect(cuts.length).toBeGreaterThan(3);
    expect(cuts.every((cut, i) => text[cut] === "\n" && cut - (cuts[i - 1] ?? 0) >= 50)).toBe(true);
    expect(text.slice(0, cuts[0])).toContain("\n");
  });

  it.each([
    ["carriage returns", lines(40).replaceAll("\n", "\r\n")],
    ["one line", "y".repeat(500)],
    ["a first part that is one line", `${"y".repeat(500)}\nz`],
    ["lines of 10,000 characters or more over most of the text", `${lines(40)}\n${long}`],
    ["a first part made mostly of such lines, though not the whole text", `${long}\n${lines(2000)}`],
    ["more lines than the editor colours", "1\n".repeat(300_000)],
  ])("leaves a text with %s whole", (_name, text) => {
    expect(appendCuts(text, 50)).toBeNull();
  });

  it("takes a text of 10,000-character lines that stay a minority", () => {
    expect(appendCuts(`${lines(3000)}\n${long}\n${lines(3000)}`, 50)).not.toBeNull();
  });

  const run = (text: string, stale = () => false) => {
    const cuts = appendCuts(text, 40)!;
    const model = growing(text.slice(0, cuts[0]));
    const turns: (() => void)[] = [];
    const ends: boolean[] = [];
    const stop = appendInSlices(model, text, cuts, (complete) => ends.push(complete), { later: (cb) => turns.push(cb), budgetMs: 0, stale });
    return { model, turns, ends, stop, cuts };
  };

  it("ends with the whole text, a slice a task, then says so", () => {
    const text = `${lines(30)}\n\n${"é😀".repeat(20)}\n`;
    const { model, turns, ends, cuts } = run(text);
    let count = 0;
    while (turns.length) {
      expect(ends).toEqual([]);
      turns.shift()!();
      count++;
    }
    expect(count).toBe(cuts.length);
    expect(model.text).toBe(text);
    expect(ends).toEqual([true]);
  });

  it("stops at a stale text, saying the model holds part of it, and at a stop", () => {
    let stale = false;
    const first = run(lines(30), () => stale);
    first.turns.shift()!();
    stale = true;
    first.turns.shift()!();
    expect(first.ends).toEqual([false]);
    expect(first.turns).toEqual([]);

    const second = run(lines(30));
    second.turns.shift()!();
    const held = second.model.text;
    second.stop();
    while (second.turns.length) second.turns.shift()!();
    expect(second.model.text).toBe(held);
    expect(second.ends).toEqual([]);
  });
});
