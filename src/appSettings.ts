// The preferences the settings page edits, published as one immutable snapshot,
// plus the values other modules derive from them.
import { useSyncExternalStore } from "react";
import { readPref, removePref, writePref, hasStoredPref, type PrefName, type PrefValue } from "./prefs";

export const APP_SETTING_NAMES = [
  "restoreSession",
  "confirmDelete",
  "defaultMethod",
  "startupWorkspace",
  "sidebarWidth",
  "sidebarCollapsed",
  "plainEditor",
  "accent",
  "reducedMotion",
  "editorFontSize",
  "editorFontFamily",
  "reqTimeoutEnabled",
  "reqTimeoutMs",
  "reqMaxResponseEnabled",
  "reqMaxResponseMb",
  "reqFollowRedirects",
  "reqMaxRedirects",
  "reqCookieJar",
  "reqDefaultHeaders",
  "respDefaultView",
  "respWrap",
  "respLineNumbers",
  "respFormatLimitMb",
  "respCopyLimitMb",
  "historyEnabled",
  "historyMaxEntries",
  "historyBodyKb",
  "historySseLines",
  "historyRetentionDays",
  "warnUnresolved",
  "saveDebounceMs",
  "skeletonThresholdKb",
] as const satisfies readonly PrefName[];

export type AppSettingName = (typeof APP_SETTING_NAMES)[number];
export type AppSettings = { readonly [N in AppSettingName]: PrefValue<N> };

export const REQUEST_METHODS = ["GET", "POST", "PUT", "PATCH", "DELETE", "HEAD", "OPTIONS"] as const;
export const STARTUP_LAST_USED = "last";
export const SIDEBAR_MIN_WIDTH = 180;
export const SIDEBAR_MAX_WIDTH = 520;
export const EDITOR_FONT_SIZES = [11, 12, 13, 14, 15, 16] as const;

export const ACCENTS = [
  { id: "blue", labelKey: "settings.appearance.accents.blue", swatch: "#5b9dff" },
  { id: "violet", labelKey: "settings.appearance.accents.violet", swatch: "#a884f3" },
  { id: "green", labelKey: "settings.appearance.accents.green", swatch: "#4ec98a" },
  { id: "amber", labelKey: "settings.appearance.accents.amber", swatch: "#f0a830" },
  { id: "rose", labelKey: "settings.appearance.accents.rose", swatch: "#f2748c" },
] as const;

export interface EditorFont {
  readonly id: string;
  readonly label: string;
  readonly labelKey?: string;
  readonly stack: string;
}

export const EDITOR_FONTS: readonly EditorFont[] = [
  {
    id: "system",
    label: "System monospace",
    labelKey: "settings.appearance.typeface.system",
    stack: "ui-monospace, 'SFMono-Regular', Menlo, Consolas, monospace",
  },
  { id: "consolas", label: "Consolas", stack: "Consolas, 'Courier New', monospace" },
  { id: "cascadia", label: "Cascadia Code", stack: "'Cascadia Code', Consolas, monospace" },
  { id: "jetbrains", label: "JetBrains Mono", stack: "'JetBrains Mono', Consolas, monospace" },
  { id: "fira", label: "Fira Code", stack: "'Fira Code', Consolas, monospace" },
];

function readSnapshot(): AppSettings {
  const out: Record<string, unknown> = {};
  for (const name of APP_SETTING_NAMES) out[name] = readPref(name);
  return Object.freeze(out) as AppSettings;
}

let snapshot: AppSettings = readSnapshot();
const listeners = new Set<() => void>();

function notify(): void {
  for (const fn of [...listeners]) {
    try {
      fn();
    } catch (err) {
      console.error("mirevox: app-settings subscriber threw", err);
    }
  }
}

export function getAppSettings(): AppSettings {
  return snapshot;
}

export function getAppSetting<N extends AppSettingName>(name: N): AppSettings[N] {
  return snapshot[name];
}

export function subscribeAppSettings(fn: () => void): () => void {
  listeners.add(fn);
  return () => {
    listeners.delete(fn);
  };
}

export function useAppSettings(): AppSettings {
  return useSyncExternalStore(subscribeAppSettings, getAppSettings, getAppSettings);
}

function isSettingName(name: string): name is AppSettingName {
  return (APP_SETTING_NAMES as readonly string[]).includes(name);
}

export function setAppSetting<N extends AppSettingName>(name: N, value: AppSettings[N]): boolean;
export function setAppSetting(name: string, value: unknown): boolean;
export function setAppSetting(name: string, value: unknown): boolean {
  if (!isSettingName(name)) return false;
  if (Object.is(snapshot[name], value)) return true;
  writePref(name, value as never);
  // Rebuilt from storage, so a refused write shows the stored value, not the wished one.
  snapshot = readSnapshot();
  applyAppearance();
  notify();
  return true;
}

export function initAppearance(): void {
  snapshot = readSnapshot();
  applyAppearance();
}

function fontSizeOf(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) ? value : 13;
}

export function editorFontStack(id: unknown = snapshot.editorFontFamily): string {
  const font = EDITOR_FONTS.find((f) => f.id === id) ?? EDITOR_FONTS[0];
  return font.stack;
}

export function editorFontOptions(): { fontFamily: string; fontSize: number } {
  return { fontFamily: editorFontStack(), fontSize: fontSizeOf(snapshot.editorFontSize) };
}

export function applyAppearance(): void {
  if (typeof document === "undefined" || !document.documentElement) return;
  const root = document.documentElement;
  const accent = ACCENTS.some((a) => a.id === snapshot.accent) ? snapshot.accent : "blue";
  root.setAttribute("data-accent", accent);
  if (snapshot.reducedMotion === "always") root.setAttribute("data-motion", "reduce");
  else root.removeAttribute("data-motion");
  root.style.setProperty("--mv-editor-font", editorFontStack());
  root.style.setProperty("--mv-editor-size", `${fontSizeOf(snapshot.editorFontSize)}px`);
}

let startupPinTaken = false;

/** The pinned startup workspace, handed out once per page; null for "last", empty, or any later call. */
export function takeStartupWorkspacePin(): string | null {
  if (startupPinTaken) return null;
  startupPinTaken = true;
  const value = readPref("startupWorkspace");
  return typeof value === "string" && value !== "" && value !== STARTUP_LAST_USED ? value : null;
}

/** Test seam: a fresh page. */
export function __resetStartupPinForTests(): void {
  startupPinTaken = false;
}

const RESET_EXTRA = ["theme", "perfMode", "language"] as const satisfies readonly PrefName[];

// A reset is of the interface: the default headers may hold API keys, and the history
// switch and limits decide what the log keeps, so none of them is the reset's to undo.
export const RESET_KEEPS = [
  "reqDefaultHeaders",
  "historyEnabled",
  "historyMaxEntries",
  "historyBodyKb",
  "historySseLines",
  "historyRetentionDays",
] as const satisfies readonly AppSettingName[];

/** The keys a reset removes; removed rather than overwritten, so they follow later defaults. */
export function resetKeys(): PrefName[] {
  const kept = new Set<string>(RESET_KEEPS);
  return [...APP_SETTING_NAMES.filter((name) => !kept.has(name)), ...RESET_EXTRA];
}

export function resetSettingsToDefaults(): PrefName[] {
  const removed: PrefName[] = [];
  for (const name of resetKeys()) {
    const present = hasStoredPref(name);
    if (removePref(name) && present) removed.push(name);
  }
  snapshot = readSnapshot();
  applyAppearance();
  notify();
  return removed;
}

// "or": a non-number or 0 takes the fallback; the floor applies afterwards.
function orNum(value: unknown, fallback: number, floor: number): number {
  const n = typeof value === "number" && Number.isFinite(value) && value !== 0 ? value : fallback;
  return Math.max(floor, n);
}

export interface RequestDefaults {
  timeoutEnabled: boolean;
  timeoutMs: number;
  maxResponseEnabled: boolean;
  maxResponseMb: number;
  followRedirects: boolean;
  maxRedirects: number;
  enableCookieJar: boolean;
}

export function requestDefaults(): RequestDefaults {
  const s = snapshot;
  return {
    timeoutEnabled: Boolean(s.reqTimeoutEnabled),
    timeoutMs: orNum(s.reqTimeoutMs, 30000, 1),
    maxResponseEnabled: Boolean(s.reqMaxResponseEnabled),
    maxResponseMb: orNum(s.reqMaxResponseMb, 256, 1),
    followRedirects: s.reqFollowRedirects !== false,
    maxRedirects: orNum(s.reqMaxRedirects, 10, 1),
    enableCookieJar: Boolean(s.reqCookieJar),
  };
}

export function newRequestDefaults(): {
  method: string;
  followRedirects: boolean;
  maxRedirects: number;
  enableCookieJar: boolean;
} {
  const d = requestDefaults();
  return {
    method: snapshot.defaultMethod || "GET",
    followRedirects: d.followRedirects,
    maxRedirects: d.maxRedirects,
    enableCookieJar: d.enableCookieJar,
  };
}

export function defaultRequestHeaders(): Record<string, string> {
  const rows = snapshot.reqDefaultHeaders;
  const out = new Map<string, string>();
  if (!Array.isArray(rows)) return {};
  for (const row of rows) {
    if (!row || typeof row !== "object") continue;
    const r = row as { key?: unknown; value?: unknown; enabled?: unknown };
    const name = typeof r.key === "string" ? r.key.trim() : "";
    if (!name || r.enabled === false) continue;
    out.set(name, r.value === undefined || r.value === null ? "" : String(r.value));
  }
  return Object.fromEntries(out);
}

export function responseLimits(): { formatChars: number; copyChars: number; skeletonChars: number } {
  const s = snapshot;
  return {
    formatChars: orNum(s.respFormatLimitMb, 2, 1) * 1048576,
    copyChars: orNum(s.respCopyLimitMb, 16, 1) * 1048576,
    skeletonChars: orNum(s.skeletonThresholdKb, 512, 1) * 1024,
  };
}

export interface HistoryLimits {
  enabled: boolean;
  maxEntries: number;
  bodyChars: number;
  sseLines: number;
  retentionDays: number;
}

export function historyLimits(): HistoryLimits {
  const s = snapshot;
  return {
    enabled: s.historyEnabled !== false,
    maxEntries: orNum(s.historyMaxEntries, 500, 1),
    bodyChars: orNum(s.historyBodyKb, 64, 1) * 1024,
    sseLines: orNum(s.historySseLines, 200, 1),
    retentionDays: orNum(s.historyRetentionDays, 0, 0),
  };
}
