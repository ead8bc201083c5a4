// What the Postman reader and writer share: the base-URL variables and small readers.
export const BASE_URL_VAR = "baseUrl";
export const BASE_URL_ALIASES = ["baseurl", "base_url", "base-url", "host", "url", "server"];
export const SCOPE_VAR = "_mirevox_scope";
export const SCHEMA_V21 = "https://schema.getpostman.com/json/collection/v2.1.0/collection.json";

export function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** A value as text: absent and null read as "". */
export function text(value: unknown): string {
  if (value === undefined || value === null) return "";
  if (typeof value === "object") {
    try {
      return JSON.stringify(value);
    } catch {
      return "";
    }
  }
  return String(value);
}

/**
 * The file a collection names (a path, or a list whose first entry is one); "" when it names
 * none: what is not a path (an object, blanks) names no file either.
 */
export function fileSource(src: unknown): string {
  const first = Array.isArray(src) ? src[0] : src;
  return typeof first === "string" ? first.trim() : "";
}

export function isReservedVar(key: unknown): boolean {
  return text(key).trim().toLowerCase().startsWith("_mirevox");
}

/** The per-project base-URL variable of a workspace export; `seen` is shared by one walk. */
export function projectBaseUrlVar(name: unknown, seen: Set<string>): string {
  const slug =
    text(name)
      .trim()
      .toLowerCase()
      .replace(/[^a-z0-9]+/g, "_")
      .replace(/^_+|_+$/g, "")
      .slice(0, 40) || "project";
  let key = `baseUrl_${slug}`;
  for (let n = 2; seen.has(key); n += 1) key = `baseUrl_${slug}_${n}`;
  seen.add(key);
  return key;
}

/** The entries of a Postman auth block: the 2.1 list of {key, value} or the 2.0 object. */
export function authEntries(auth: Record<string, unknown>, type: string): Map<string, unknown> {
  const out = new Map<string, unknown>();
  const raw = auth[type] ?? auth[Object.keys(auth).find((k) => k.toLowerCase() === type) ?? ""];
  if (Array.isArray(raw)) {
    for (const entry of raw) if (isObject(entry) && !out.has(text(entry.key))) out.set(text(entry.key), entry.value);
  } else if (isObject(raw)) {
    for (const [k, v] of Object.entries(raw)) out.set(k, v);
  }
  return out;
}
