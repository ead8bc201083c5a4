// The `{{name}}` reference grammar and expansion.

/** "{{", optional white space, a name, optional white space, "}}"; matched left to right. */
export const REF_PATTERN = /\{\{\s*([A-Za-z0-9_.-]+)\s*\}\}/g;

/** Fresh copy for a scan: the shared pattern is global, so its lastIndex must not leak. */
export function refPattern(): RegExp {
  return new RegExp(REF_PATTERN.source, "g");
}

/**
 * How far one expansion may grow its text. Values that reference each other several times
 * over grow geometrically (nine levels of ten references each reach a billion characters),
 * so past this budget the remaining references stay as written.
 */
export const MAX_EXPANSION_GROWTH = 8 * 1024 * 1024;

export function wrap(name: string): string {
  return `{{${name}}}`;
}

export function hasRef(text: unknown): boolean {
  return typeof text === "string" && text.includes("{{");
}

export function refsIn(text: unknown): string[] {
  if (typeof text !== "string" || !text.includes("{{")) return [];
  const out: string[] = [];
  const seen = new Set<string>();
  for (const m of text.matchAll(refPattern())) {
    if (seen.has(m[1])) continue;
    seen.add(m[1]);
    out.push(m[1]);
  }
  return out;
}

export type Lookup = (name: string) => unknown;

export interface InterpolateOptions {
  maxDepth?: number;
  onMissing?: (name: string) => void;
  /** Characters the result may hold; by default the text's length plus MAX_EXPANSION_GROWTH. */
  maxLength?: number;
  /** Called once when a budget ran out and references were left as written. */
  onLimit?: () => void;
}

export function interpolate(text: unknown, lookup: Lookup, options: InterpolateOptions = {}): string {
  if (text === undefined || text === null) return "";
  if (typeof text !== "string") return text as unknown as string;
  if (!text.includes("{{")) return text;
  const maxDepth = options.maxDepth ?? 8;
  const onMissing = options.onMissing;
  const limit = options.maxLength ?? text.length + MAX_EXPANSION_GROWTH;
  const active = new Set<string>();
  // `used` counts the characters emitted on the current path and `work` the characters
  // scanned; once either budget is spent every further reference is copied as written, so a
  // chain of values that multiply (or that expand to nothing, many times over) stays cheap.
  const workLimit = 2 * limit;
  let used = 0;
  let work = 0;
  let exhausted = false;

  // Gives null when a budget ran out part-way; the caller then keeps its reference.
  const expand = (input: string, level: number): string | null => {
    work += input.length;
    if (work > workLimit) exhausted = true;
    if (level > maxDepth || !input.includes("{{")) {
      if (exhausted || used + input.length > limit) {
        exhausted = true;
        return null;
      }
      used += input.length;
      return input;
    }
    if (exhausted && level > 0) return null;
    const base = used;
    let out = "";
    let last = 0;
    for (const m of input.matchAll(refPattern())) {
      out += input.slice(last, m.index);
      last = m.index + m[0].length;
      used = base + out.length;
      const name = m[1];
      if (!exhausted && !active.has(name)) {
        const found = lookup(name);
        if (found === null || found === undefined) {
          onMissing?.(name);
        } else {
          active.add(name);
          const inner = expand(String(found), level + 1);
          active.delete(name);
          if (inner !== null) {
            out += inner;
            continue;
          }
        }
      }
      out += m[0];
    }
    out += input.slice(last);
    used = base + out.length;
    if (used > limit) exhausted = true;
    // A value that ran out part-way is dropped whole: its reference stays as written.
    if (level > 0 && exhausted) return null;
    return out;
  };

  const out = expand(text, 0) ?? text;
  if (exhausted) options.onLimit?.();
  return out;
}

export function normalizeRefs(text: unknown): string {
  if (typeof text !== "string") return "";
  if (!text.includes("{{")) return text;
  return text.replace(refPattern(), (_m, name: string) => `{{${name}}}`);
}

/** Lone surrogates become U+FFFD, as a well-formed string would have them. */
function wellFormed(text: string): string {
  const native = (text as { toWellFormed?: () => string }).toWellFormed;
  if (typeof native === "function") return native.call(text);
  return text.replace(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g, "\uFFFD");
}

function encodeLiteral(text: string): string {
  // An imported file can carry a lone surrogate, which encodeURIComponent refuses.
  try {
    return encodeURIComponent(text);
  } catch {
    return encodeURIComponent(wellFormed(text));
  }
}

export function encodeComponentPreservingRefs(text: unknown): string {
  const s = typeof text === "string" ? text : text === undefined || text === null ? "" : String(text);
  if (!s.includes("{{")) return encodeLiteral(s);
  let out = "";
  let last = 0;
  for (const m of s.matchAll(refPattern())) {
    out += encodeLiteral(s.slice(last, m.index)) + m[0];
    last = m.index + m[0].length;
  }
  return out + encodeLiteral(s.slice(last));
}

/** The reference still being typed at a caret: the "{{" offset and the query so far. */
export function openRefAt(text: unknown, caret: number): { start: number; query: string } | null {
  if (typeof text !== "string") return null;
  const before = text.slice(0, Math.max(0, Math.min(caret, text.length)));
  const start = before.lastIndexOf("{{");
  if (start < 0) return null;
  if (before.indexOf("}}", start) >= 0) return null;
  const query = before.slice(start + 2);
  if (/[{}\s]/.test(query)) return null;
  return { start, query };
}
