// Query rows and components shared by the readers and writers.
import { encodeComponentPreservingRefs } from "../variables/syntax";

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
