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

export interface ParsedCookie {
  name: string;
  value: string;
  domain: string;
  path: string;
  expires: string;
  maxAge: string;
  sameSite: string;
  secure: boolean;
  httpOnly: boolean;
  partitioned: boolean;
  raw: string;
}

// A comma starts a new cookie only when a `name=` follows it; the comma inside an Expires
// date does not.
const NEXT_COOKIE = /^\s*[^\s;=,]+=/;

export function splitFoldedSetCookie(text: unknown): string[] {
  const value = String(text ?? "").trim();
  if (!value) return [];
  const out: string[] = [];
  let start = 0;
  for (let i = 0; i < value.length; i++) {
    if (value[i] === "," && NEXT_COOKIE.test(value.slice(i + 1, i + 257))) {
      out.push(value.slice(start, i));
      start = i + 1;
    }
  }
  out.push(value.slice(start));
  return out.map((piece) => piece.trim()).filter(Boolean);
}

const VALUE_ATTRS: Record<string, "domain" | "path" | "expires" | "maxAge" | "sameSite"> = {
  domain: "domain",
  path: "path",
  expires: "expires",
  "max-age": "maxAge",
  samesite: "sameSite",
};
const FLAG_ATTRS: Record<string, "secure" | "httpOnly" | "partitioned"> = {
  secure: "secure",
  httponly: "httpOnly",
  partitioned: "partitioned",
};

export function parseSetCookie(line: unknown): ParsedCookie | null {
  const raw = String(line ?? "").trim();
  if (!raw) return null;
  const [first, ...rest] = raw.split(";");
  const eq = first.indexOf("=");
  const cookie: ParsedCookie = {
    name: (eq < 0 ? first : first.slice(0, eq)).trim(),
    value: eq < 0 ? "" : first.slice(eq + 1).trim(),
    domain: "",
    path: "",
    expires: "",
    maxAge: "",
    sameSite: "",
    secure: false,
    httpOnly: false,
    partitioned: false,
    raw,
  };
  for (const segment of rest) {
    const s = segment.trim();
    if (!s) continue;
    const at = s.indexOf("=");
    const name = (at < 0 ? s : s.slice(0, at)).trim().toLowerCase();
    const value = at < 0 ? "" : s.slice(at + 1).trim();
    if (Object.prototype.hasOwnProperty.call(VALUE_ATTRS, name)) cookie[VALUE_ATTRS[name]] = value;
    else if (Object.prototype.hasOwnProperty.call(FLAG_ATTRS, name)) cookie[FLAG_ATTRS[name]] = true;
  }
  return cookie;
}

export function parseSetCookies(pairs: unknown): ParsedCookie[] {
  const out: ParsedCookie[] = [];
  for (const value of headerPairValues(pairs, "set-cookie")) {
    for (const piece of splitFoldedSetCookie(value)) {
      const cookie = parseSetCookie(piece);
      if (cookie) out.push(cookie);
    }
  }
  return out;
}
