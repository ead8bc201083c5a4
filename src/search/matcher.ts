// The matching rule and the highlight ranges of the workspace filter.

export const MIN_QUERY_LENGTH = 2;

export function foldQuery(raw: string): string {
  return raw.trim().toLowerCase();
}

/** Hit ranges of the query in the text, left to right, never overlapping; none when
 *  lower-casing changes the text's length (offsets would not line up). */
export function highlightRanges(text: string, query: string): Array<[number, number]> {
  if (!text || !query) return [];
  const lower = text.toLowerCase();
  if (lower.length !== text.length) return [];
  const out: Array<[number, number]> = [];
  let from = 0;
  for (;;) {
    const at = lower.indexOf(query, from);
    if (at < 0) break;
    out.push([at, at + query.length]);
    from = at + query.length;
  }
  return out;
}
