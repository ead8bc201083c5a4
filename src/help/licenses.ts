// The licence notices documents the build writes into the web assets, and what the viewer
// derives from them.

export interface NativeNotices {
  generated: boolean;
  libraryCount: number;
  missingCount: number;
  text: string;
}

export interface WebPackage {
  name: string;
  version: string;
  license: string;
  author: string;
  homepage: string;
  copyleft: boolean;
  text: string;
}

export interface LicenseDocs {
  native: NativeNotices;
  web: WebPackage[];
}

export const NOT_GENERATED: NativeNotices = Object.freeze({ generated: false, libraryCount: 0, missingCount: 0, text: "" });

export const nativeMissing = (doc: NativeNotices): boolean => !doc.generated || doc.text === "";

/** The distinct licence identifiers of the packages, sorted. */
export function licenseIds(packages: readonly WebPackage[]): string[] {
  return [...new Set(packages.map((p) => p.license).filter(Boolean))].sort();
}

/** Entries whose name, licence or author contains the query, trimmed and lower-cased. */
export function filterPackages(packages: readonly WebPackage[], query: string): WebPackage[] {
  const q = query.trim().toLowerCase();
  if (!q) return [...packages];
  return packages.filter((p) => [p.name, p.license, p.author].some((field) => (field ?? "").toLowerCase().includes(q)));
}

/**
 * Cuts a long text into pieces of about `size` characters at line ends, so the window lays
 * out only the pieces in view. Joined, the pieces are the text unchanged.
 */
export function splitText(text: string, size = 8192): string[] {
  const out: string[] = [];
  let start = 0;
  while (start < text.length) {
    let end = start + size;
    if (end >= text.length) end = text.length;
    else {
      const nl = text.indexOf("\n", end);
      end = nl === -1 ? text.length : nl + 1;
    }
    out.push(text.slice(start, end));
    start = end;
  }
  return out;
}

function asNative(value: unknown): NativeNotices {
  const v = (value ?? {}) as Partial<NativeNotices>;
  return {
    generated: v.generated === true,
    libraryCount: Number.isInteger(v.libraryCount) ? (v.libraryCount as number) : 0,
    missingCount: Number.isInteger(v.missingCount) ? (v.missingCount as number) : 0,
    text: typeof v.text === "string" ? v.text : "",
  };
}

function asWeb(value: unknown): WebPackage[] {
  if (!Array.isArray(value)) return [];
  const s = (x: unknown) => (typeof x === "string" ? x : "");
  return value
    .filter((e) => e && typeof e === "object" && typeof e.name === "string")
    .map((e) => ({ name: e.name, version: s(e.version), license: s(e.license), author: s(e.author), homepage: s(e.homepage), copyleft: e.copyleft === true, text: s(e.text) }));
}

async function fetchJson(path: string): Promise<unknown> {
  try {
    const res = await fetch(path);
    return res.ok ? await res.json() : null;
  } catch {
    return null;
  }
}

let cached: Promise<LicenseDocs> | null = null;

/** Both documents from the page's own assets, fetched on first use. A missing native
 *  document reads as notices never generated. */
export function loadLicenseDocs(): Promise<LicenseDocs> {
  cached ??= Promise.all([fetchJson("/licenses/native.json"), fetchJson("/licenses/web.json")]).then(([native, web]) => {
    if (web === null) cached = null; // try again on the next opening
    return { native: asNative(native), web: asWeb(web) };
  });
  return cached;
}
