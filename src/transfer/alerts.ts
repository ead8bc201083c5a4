// The warning list of one alert.
import type { WarningKinds } from "./warnings";

/** Items named besides the first when several share a kind of warning. */
const NAMED_ALSO = 3;

/**
 * One line a kind: the first warning of a kind as it stands, then the other items it touched,
 * the first few by name and the rest counted. A long import then gives a short alert that still
 * says every kind of thing it did not keep.
 */
export function warningLines(warnings: readonly string[], kinds: WarningKinds = {}): string[] {
  const lines: { text: string; others: string[] }[] = [];
  const byKind = new Map<string, { text: string; others: string[] }>();
  for (const text of warnings) {
    const about = Object.hasOwn(kinds, text) ? kinds[text] : undefined;
    const line = about ? byKind.get(about.kind) : undefined;
    if (line) {
      line.others.push(about!.subject);
      continue;
    }
    const fresh = { text, others: [] };
    lines.push(fresh);
    if (about) byKind.set(about.kind, fresh);
  }
  return lines.map(({ text, others }) => {
    if (others.length === 0) return text;
    const named = others.slice(0, NAMED_ALSO).map((s) => `"${s}"`);
    const rest = others.length - named.length;
    const list = rest > 0 ? `${named.join(", ")} and ${rest} more` : named.length === 1 ? named[0] : `${named.slice(0, -1).join(", ")} and ${named[named.length - 1]}`;
    return `${text} The same goes for ${list}.`;
  });
}
