// The only code that touches the webview's local storage. Every preference is
// declared once here; reads fall back to the default on any trouble and no
// operation throws.

type Kind = "json" | "text" | "number" | "boolean";

interface PrefDef {
  readonly key: string;
  readonly kind: Kind;
  readonly fallback: unknown;
}

function json(key: string, fallback: unknown) {
  return { key: `mirevox.${key}`, kind: "json", fallback } as const;
}
function text(key: string, fallback: string) {
  return { key: `mirevox.${key}`, kind: "text", fallback } as const;
}
function num(key: string, fallback: number) {
  return { key: `mirevox.${key}`, kind: "number", fallback } as const;
}
function bool(key: string, fallback: boolean) {
  return { key: `mirevox.${key}`, kind: "boolean", fallback } as const;
}

export const PREF_DEFS = {
  connection: json("connection", null),
  hosts: json("hosts", []),
  localWorkspace: text("localWorkspace", ""),
  sidebarWidth: num("sidebarWidth", 280),
  sidebarCollapsed: bool("sidebarCollapsed", false),
  theme: text("theme", "dark"),
  globalsFallback: json("globals", []),
  globalsFallbackWorkspace: text("globalsWorkspace", ""),
  highlightLimit: text("highlightLimit", "8m"),
  perfMode: bool("perfMode", false),
  language: text("language", "system"),
  acceptedTerms: text("acceptedTerms", ""),
  toursSeen: json("toursSeen", {}),
  restoreSession: bool("restoreSession", true),
  startupWorkspace: text("startupWorkspace", "last"),
  confirmDelete: bool("confirmDelete", true),
  defaultMethod: text("defaultMethod", "GET"),
  plainEditor: bool("plainEditor", false),
  accent: text("accent", "blue"),
  reducedMotion: text("reducedMotion", "auto"),
  editorFontSize: num("editorFontSize", 13),
  editorFontFamily: text("editorFontFamily", "system"),
  reqTimeoutEnabled: bool("req.timeoutEnabled", false),
  reqTimeoutMs: num("req.timeoutMs", 30000),
  reqMaxResponseEnabled: bool("req.maxResponseEnabled", false),
  reqMaxResponseMb: num("req.maxResponseMb", 256),
  reqFollowRedirects: bool("req.followRedirects", true),
  reqMaxRedirects: num("req.maxRedirects", 10),
  reqCookieJar: bool("req.cookieJar", false),
  reqDefaultHeaders: json("req.defaultHeaders", []),
  respDefaultView: text("resp.defaultView", "pretty"),
  respWrap: bool("resp.wrap", false),
  respLineNumbers: bool("resp.lineNumbers", true),
  respFormatLimitMb: num("resp.formatLimitMb", 2),
  respCopyLimitMb: num("resp.copyLimitMb", 16),
  historyEnabled: bool("history.enabled", true),
  historyMaxEntries: num("history.maxEntries", 500),
  historyBodyKb: num("history.bodyKb", 64),
  historySseLines: num("history.sseLines", 200),
  historyRetentionDays: num("history.retentionDays", 0),
  warnUnresolved: bool("warnUnresolved", true),
  saveDebounceMs: num("saveDebounceMs", 400),
  skeletonThresholdKb: num("skeletonThresholdKb", 512),
} as const satisfies Record<string, PrefDef>;

export type PrefName = keyof typeof PREF_DEFS;

type JsonPrefs = "connection" | "hosts" | "globalsFallback" | "toursSeen" | "reqDefaultHeaders";
type ValueOf<D> = D extends { kind: "number" } ? number : D extends { kind: "boolean" } ? boolean : string;

/** Decoded type of each preference; JSON preferences are whatever was stored, so callers check them. */
export type PrefValue<N extends PrefName> = N extends JsonPrefs ? unknown : ValueOf<(typeof PREF_DEFS)[N]>;

function defOf(name: string): PrefDef | null {
  return Object.prototype.hasOwnProperty.call(PREF_DEFS, name) ? (PREF_DEFS as Record<string, PrefDef>)[name] : null;
}

function storage(): Storage | null {
  try {
    return typeof window !== "undefined" && window.localStorage ? window.localStorage : null;
  } catch {
    return null;
  }
}

function fallbackOf(def: PrefDef): unknown {
  // A fresh copy, so a caller that changes the list it got cannot change the default.
  return def.kind === "json" && def.fallback !== null ? structuredClone(def.fallback) : def.fallback;
}

export function decodePref(def: PrefDef, raw: string | null): unknown {
  if (raw === null) return fallbackOf(def);
  switch (def.kind) {
    case "json": {
      try {
        const value: unknown = JSON.parse(raw);
        return value === null ? fallbackOf(def) : value;
      } catch {
        return fallbackOf(def);
      }
    }
    case "number": {
      if (raw.trim() === "") return def.fallback;
      const n = Number(raw);
      return Number.isFinite(n) ? n : def.fallback;
    }
    case "boolean":
      return raw === "1" || raw === "true";
    default:
      return raw;
  }
}

function encode(def: PrefDef, value: unknown): string | undefined {
  switch (def.kind) {
    case "json":
      return JSON.stringify(value);
    case "boolean":
      return value ? "1" : "0";
    default:
      return String(value);
  }
}

function warnUnknown(name: string): void {
  if (import.meta.env?.DEV) console.warn(`[prefs] unregistered preference "${name}"`);
}

export function readPref<N extends PrefName>(name: N): PrefValue<N>;
export function readPref(name: string): unknown;
export function readPref(name: string): unknown {
  const def = defOf(name);
  if (!def) {
    warnUnknown(name);
    return undefined;
  }
  const store = storage();
  if (!store) return fallbackOf(def);
  try {
    return decodePref(def, store.getItem(def.key));
  } catch {
    return fallbackOf(def);
  }
}

export function writePref<N extends PrefName>(name: N, value: PrefValue<N>): boolean;
export function writePref(name: string, value: unknown): boolean;
export function writePref(name: string, value: unknown): boolean {
  const def = defOf(name);
  if (!def) {
    warnUnknown(name);
    return false;
  }
  const store = storage();
  if (!store) return false;
  try {
    const text = encode(def, value);
    if (text === undefined) return false;
    store.setItem(def.key, text);
    return true;
  } catch {
    return false;
  }
}

export function removePref(name: PrefName | string): boolean {
  const def = defOf(name);
  if (!def) {
    warnUnknown(name);
    return false;
  }
  const store = storage();
  if (!store) return false;
  try {
    store.removeItem(def.key);
    return true;
  } catch {
    return false;
  }
}

/** Whether a value is stored for the preference (false when storage cannot be read). */
export function hasStoredPref(name: PrefName): boolean {
  const def = defOf(name);
  const store = storage();
  if (!def || !store) return false;
  try {
    return store.getItem(def.key) !== null;
  } catch {
    return false;
  }
}

/**
 * Raw access to one key outside the registry, for the legacy request-history log that
 * a browser build kept under its own key. Only the history store uses it.
 */
export function readLegacyStorage(key: string): string | null {
  const store = storage();
  if (!store) return null;
  try {
    return store.getItem(key);
  } catch {
    return null;
  }
}

export function removeLegacyStorage(key: string): boolean {
  const store = storage();
  if (!store) return false;
  try {
    store.removeItem(key);
    return true;
  } catch {
    return false;
  }
}
