import { describe, expect, it } from "vitest";
// @ts-expect-error the editor library ships no types for its internals
import { PieceTreeTextBufferBuilder } from "monaco-editor/esm/vs/editor/common/model/pieceTreeTextBuffer/pieceTreeTextBufferBuilder.js";
import { buildInSlices, sliceEnds, type TextBufferBuilder } from "./slicedModel";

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
