// A local copy of the variables module's reference-preserving encoder, until that module
// lands: literal runs are percent-encoded, `{{name}}` references are copied through whole.
const REF = /\{\{[\s]*[A-Za-z0-9_.-]+[\s]*\}\}/g;

export function encodeComponentPreservingRefs(text: unknown): string {
  const value = typeof text === "string" ? text : String(text ?? "");
  if (!value.includes("{{")) return encodeURIComponent(value);
  let out = "";
  let last = 0;
  for (const match of value.matchAll(REF)) {
    out += encodeURIComponent(value.slice(last, match.index)) + match[0];
    last = match.index! + match[0].length;
  }
  return out + encodeURIComponent(value.slice(last));
}

/** "key=value" pairs of the enabled rows that have a key, joined by "&". */
export function queryFromRows(rows: readonly { key?: unknown; value?: unknown; enabled?: unknown }[]): string {
  return rows
    .filter((r) => r.enabled !== false && String(r.key ?? "") !== "")
    .map((r) => `${encodeComponentPreservingRefs(String(r.key ?? ""))}=${encodeComponentPreservingRefs(String(r.value ?? ""))}`)
    .join("&");
}

/** A percent-decoded component, or the text as it is when it does not decode. */
export function safeDecode(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}
