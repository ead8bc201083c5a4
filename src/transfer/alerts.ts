// The warning list of one alert.
import { namedList, type WarningAbout, type WarningKinds } from "./warnings";

/**
 * One line a kind: the first warning of a kind as it stands, then the other items it touched,
 * the first few by name and the rest counted. An item whose own warning says more than its
 * name (another count, type or file) is named with what it says, so the line is true of each.
 * A long import then gives a short alert that still says every kind of thing it did not keep.
 */
export function warningLines(warnings: readonly string[], kinds: WarningKinds = {}): string[] {
  type Line = { text: string; first?: WarningAbout; others: WarningAbout[] };
  const lines: Line[] = [];
  const byKind = new Map<string, Line>();
  for (const text of warnings) {
    const about = Object.hasOwn(kinds, text) ? kinds[text] : undefined;
    const line = about ? byKind.get(about.kind) : undefined;
    if (line) {
      line.others.push(about!);
      continue;
    }
    const fresh: Line = { text, first: about, others: [] };
    lines.push(fresh);
    if (about) byKind.set(about.kind, fresh);
  }
  return lines.map(({ text, first, others }) => {
    if (others.length === 0) return text;
    const named = others.map(({ subject, detail }) => (detail !== undefined && detail !== first?.detail ? `"${subject}" (${detail})` : `"${subject}"`));
    return `${text} The same goes for ${namedList(named)}.`;
  });
}
