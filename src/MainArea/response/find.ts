// Find in the full-screen reader: the editor's own search over the model it already holds,
// debounced and capped, never a second pass over the body text.
import { useEffect, useState } from "react";
import { ownCopy } from "../../ownText";

export const FIND_DEBOUNCE_MS = 120;
export const FIND_MATCH_CAP = 5000;

/** The part of an editor model find needs. */
export interface FindableModel<R = unknown> {
  findMatches(
    searchString: string,
    searchOnlyEditableRange: boolean,
    isRegex: boolean,
    matchCase: boolean,
    wordSeparators: string | null,
    captureMatches: boolean,
    limitResultCount?: number,
  ): { range: R }[];
}

export function findRanges<R>(model: FindableModel<R> | null | undefined, term: string): R[] {
  if (!model || term === "") return [];
  return model.findMatches(term, false, false, false, null, false, FIND_MATCH_CAP).map((m) => m.range);
}

const special = /[.*+?^${}()|[\]\\]/g;

/**
 * Where the term stands in a text shown without the editor (Turbo, the plain-editor setting):
 * plain and case-insensitive like the editor's own find, at most FIND_MATCH_CAP offsets.
 */
export function findInText(text: string, term: string): { start: number; end: number }[] {
  if (term === "" || text === "") return [];
  const pattern = new RegExp(term.replace(special, "\\$&"), "gi");
  const out: { start: number; end: number }[] = [];
  for (let m = pattern.exec(text); m && out.length < FIND_MATCH_CAP; m = pattern.exec(text)) {
    out.push({ start: m.index, end: m.index + m[0].length });
  }
  return out;
}

/** Steps a match index by one, wrapping; the index may have been set against another count. */
export function stepMatch(index: number, count: number, direction: 1 | -1): number {
  if (count <= 0) return 0;
  return (((index % count) + direction) % count + count) % count;
}

export function useDebounced<T>(value: T, ms = FIND_DEBOUNCE_MS): T {
  const [settled, setSettled] = useState(value);
  useEffect(() => {
    const timer = setTimeout(() => setSettled(value), ms);
    return () => clearTimeout(timer);
  }, [value, ms]);
  return settled;
}

/** Characters shown either side of a match the editor does not draw. */
export const EXCERPT_CONTEXT_CHARS = 80;

interface LineRange {
  startLineNumber: number;
  startColumn: number;
  endLineNumber: number;
  endColumn: number;
}

/** The part of an editor model an excerpt reads. */
export interface ExcerptModel {
  getLineMaxColumn(line: number): number;
  getValueInRange(range: LineRange): string;
}

export interface MatchExcerpt {
  line: number;
  column: number;
  before: string;
  hit: string;
  after: string;
  /** Whether the line goes on before `before` and after `after`. */
  more: [boolean, boolean];
}

/**
 * A match the editor leaves out of sight: it draws only the first `drawnChars` characters of
 * a line (-1 when it draws whole lines), and a one-line body of megabytes goes far past them.
 * The match and a little text either side, each a copy of its own; null when the match is drawn.
 */
export function hiddenMatch(model: ExcerptModel, range: LineRange, drawnChars: number, context = EXCERPT_CONTEXT_CHARS): MatchExcerpt | null {
  if (drawnChars < 0 || range.endColumn - 1 <= drawnChars) return null;
  // The find box holds one line, so a match never spans two.
  const line = range.startLineNumber;
  const last = model.getLineMaxColumn(line);
  const from = Math.max(1, range.startColumn - context);
  const to = Math.min(last, range.endColumn + context);
  const read = (start: number, end: number) => ownCopy(model.getValueInRange({ startLineNumber: line, startColumn: start, endLineNumber: line, endColumn: end }));
  return {
    line,
    column: range.startColumn,
    before: read(from, range.startColumn),
    hit: read(range.startColumn, range.endColumn),
    after: read(range.endColumn, to),
    more: [from > 1, to < last],
  };
}
