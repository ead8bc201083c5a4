// Each HTTP method's colour, as a design token so both themes work.
export const METHOD_COLORS: Readonly<Record<string, string>> = Object.freeze({
  GET: "var(--mv-success)",
  POST: "var(--mv-warn)",
  PUT: "var(--mv-syntax-key)",
  PATCH: "var(--mv-violet)",
  DELETE: "var(--mv-danger)",
  HEAD: "var(--mv-syntax-str)",
  OPTIONS: "var(--mv-text-dim)",
});

const FALLBACK = "var(--mv-text-faint)";

// Always answers a colour: callers paint with the result.
export function methodColor(method: unknown): string {
  if (typeof method !== "string" || !method) return FALLBACK;
  const key = method.toUpperCase();
  return Object.prototype.hasOwnProperty.call(METHOD_COLORS, key) ? METHOD_COLORS[key] : FALLBACK;
}
