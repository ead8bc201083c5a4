import { describe, expect, it } from "vitest";
import { hiddenMatch, type ExcerptModel } from "./find";

/** A model of one line, read by 1-based columns as the editor's are. */
const lineModel = (line: string): ExcerptModel => ({
  getLineMaxColumn: () => line.length + 1,
  getValueInRange: (r) => line.slice(r.startColumn - 1, r.endColumn - 1),
});
const at = (line: string, term: string, from = 0) => {
  const start = line.indexOf(term, from) + 1;
  return { startLineNumber: 1, startColumn: start, endLineNumber: 1, endColumn: start + term.length };
};

describe("a match past what the editor draws of its line", () => {
  const line = `${"a".repeat(100)}[needle]${"b".repeat(100)}`;

  it.each([
    ["drawn whole (wrapped lines)", -1],
    ["ending on the last drawn character", 108],
  ])("is left to the editor when %s", (_, drawn) => {
    expect(hiddenMatch(lineModel(line), at(line, "[needle]"), drawn)).toBeNull();
  });

  it("shows the match with its context, and says where the line goes on", () => {
    expect(hiddenMatch(lineModel(line), at(line, "[needle]"), 107, 5)).toEqual({
      line: 1,
      column: 101,
      before: "aaaaa",
      hit: "[needle]",
      after: "bbbbb",
      more: [true, true],
    });
  });

  it("stops its context at the line's ends", () => {
    const short = "xx[needle]y";
    expect(hiddenMatch(lineModel(short), at(short, "[needle]"), 0, 5)).toEqual(
      expect.objectContaining({ before: "xx", after: "y", more: [false, false] }),
    );
  });
});
