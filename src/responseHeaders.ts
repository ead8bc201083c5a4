// Response headers as an ordered list of pairs, never a map: Set-Cookie repeats.

export interface HeaderPair {
  name: string;
  value: string;
}

function pair(name: unknown, value: unknown): HeaderPair {
  return { name: String(name ?? ""), value: value === undefined || value === null ? "" : String(value) };
}

export function normalizeHeaderPairs(headers: unknown): HeaderPair[] {
  if (headers === null || headers === undefined) return [];
  if (typeof headers !== "object") return [];
  const h = headers as Record<string, unknown>;
  if (typeof h.forEach === "function" && typeof h.get === "function") {
    const out: HeaderPair[] = [];
    (h.forEach as (cb: (value: unknown, name: unknown) => void) => void).call(headers, (value, name) => {
      out.push(pair(name, value));
    });
    return out;
  }
  if (Array.isArray(headers)) {
    const out: HeaderPair[] = [];
    for (const item of headers) {
      if (!item) continue;
      if (Array.isArray(item)) {
        if (item.length === 2) out.push(pair(item[0], item[1]));
      } else if (typeof item === "object") {
        const row = item as Record<string, unknown>;
        if ("name" in row) out.push(pair(row.name, row.value));
        else if ("key" in row) out.push(pair(row.key, row.value));
      }
    }
    return out;
  }
  return Object.keys(h)
    .sort((a, b) => a.localeCompare(b))
    .map((name) => pair(name, h[name]));
}

export function headerPairValue(pairs: unknown, name: string): string | null {
  if (!Array.isArray(pairs)) return null;
  const wanted = String(name).toLowerCase();
  for (const p of pairs as HeaderPair[]) {
    if (p && String(p.name).toLowerCase() === wanted) return p.value;
  }
  return null;
}

export function headerPairValues(pairs: unknown, name: string): string[] {
  if (!Array.isArray(pairs)) return [];
  const wanted = String(name).toLowerCase();
  return (pairs as HeaderPair[]).filter((p) => p && String(p.name).toLowerCase() === wanted).map((p) => p.value);
}
