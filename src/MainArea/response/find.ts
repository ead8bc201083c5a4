// Find in the full-screen reader: the editor's own search over the model it already holds,
// debounced and capped, never a second pass over the body text.
import { useEffect, useState } from "react";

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
