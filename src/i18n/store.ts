// The language in force: the stored choice, resolved against the browser's languages.
import { readPref, writePref } from "../prefs";
import {
  DEFAULT_LOCALE,
  SYSTEM_LOCALE,
  isLocaleCode,
  localeRow,
  normalizeLocaleChoice,
  type LocaleChoice,
  type LocaleCode,
} from "./locales";

// Set only when storing the choice failed, so the choice still holds for this page.
let unstoredChoice: LocaleChoice | null = null;
let snapshot: LocaleCode = DEFAULT_LOCALE;
let initialised = false;
const listeners = new Set<() => void>();

export function getLocaleChoice(): LocaleChoice {
  return unstoredChoice ?? normalizeLocaleChoice(readPref("language"));
}

export function systemLocale(): LocaleCode {
  try {
    if (typeof navigator === "undefined" || !navigator) return DEFAULT_LOCALE;
    const list = navigator.languages;
    const entries: unknown[] = list && list.length > 0 ? Array.from(list) : [navigator.language];
    for (const entry of entries) {
      if (typeof entry !== "string") continue;
      const primary = entry.split("-")[0].toLowerCase();
      if (isLocaleCode(primary)) return primary;
    }
  } catch {
    // A navigator that throws counts as one that offers nothing.
  }
  return DEFAULT_LOCALE;
}

export function resolveLocale(choice: unknown): LocaleCode {
  const normalized = normalizeLocaleChoice(choice);
  return normalized === SYSTEM_LOCALE ? systemLocale() : normalized;
}

export function getLocale(): LocaleCode {
  return resolveLocale(getLocaleChoice());
}

/** The locale in force as last published; cheap, for lookups. */
export function currentLocale(): LocaleCode {
  return snapshot;
}

export function applyLocale(choice: unknown): LocaleCode {
  const code = resolveLocale(choice);
  if (typeof document !== "undefined" && document.documentElement) {
    document.documentElement.setAttribute("lang", code);
    document.documentElement.setAttribute("dir", localeRow(code).dir);
  }
  return code;
}

function notify(): void {
  for (const fn of [...listeners]) {
    try {
      fn();
    } catch (err) {
      console.error("mirevox: locale subscriber threw", err);
    }
  }
}

export function setLocale(choice: unknown): void {
  const normalized = normalizeLocaleChoice(choice);
  if (normalized === getLocaleChoice()) return;
  unstoredChoice = writePref("language", normalized) ? null : normalized;
  snapshot = applyLocale(normalized);
  notify();
}

/** Takes the stored choice in again (after a reset removed it) and tells every subscriber. */
export function reloadLocale(): void {
  unstoredChoice = null;
  snapshot = applyLocale(getLocaleChoice());
  notify();
}

export function subscribeLocale(fn: () => void): () => void {
  listeners.add(fn);
  return () => {
    listeners.delete(fn);
  };
}

function onLanguageChange(): void {
  if (getLocaleChoice() !== SYSTEM_LOCALE) return;
  if (systemLocale() === snapshot) return;
  snapshot = applyLocale(SYSTEM_LOCALE);
  notify();
}

export function initLocale(): void {
  snapshot = applyLocale(getLocaleChoice());
  if (initialised) return;
  initialised = true;
  if (typeof window !== "undefined" && typeof window.addEventListener === "function") {
    window.addEventListener("languagechange", onLanguageChange);
  }
}

snapshot = getLocale();
