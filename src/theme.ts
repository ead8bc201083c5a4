// The theme store: the stored choice (dark, light or system) resolved to the palette on
// the root element. Component styles key on `data-theme`, never on the choice.
import { useSyncExternalStore } from "react";
import { readPref, writePref } from "./prefs";

export const THEME_CHOICES = ["dark", "light", "system"] as const;
export type ThemeChoice = (typeof THEME_CHOICES)[number];
export type Theme = "dark" | "light";

type Listener = (theme: Theme, choice: ThemeChoice) => void;

const listeners = new Set<Listener>();
const LIGHT_QUERY = "(prefers-color-scheme: light)";

function normalizeChoice(value: unknown): ThemeChoice {
  return value === "light" || value === "system" ? value : "dark";
}

function lightQuery(): MediaQueryList | undefined {
  try {
    if (typeof window === "undefined" || typeof window.matchMedia !== "function") return undefined;
    return window.matchMedia(LIGHT_QUERY) ?? undefined;
  } catch {
    return undefined;
  }
}

export function systemTheme(): Theme {
  try {
    return lightQuery()?.matches ? "light" : "dark";
  } catch {
    return "dark";
  }
}

export function resolveTheme(choice: unknown): Theme {
  const normalized = normalizeChoice(choice);
  return normalized === "system" ? systemTheme() : normalized;
}

export function getThemeChoice(): ThemeChoice {
  return normalizeChoice(readPref("theme"));
}

export function getTheme(): Theme {
  return resolveTheme(getThemeChoice());
}

export function applyTheme(choice: unknown): Theme {
  const theme = resolveTheme(choice);
  if (typeof document !== "undefined") {
    const root = document.documentElement;
    root.setAttribute("data-theme", theme);
    root.style.colorScheme = theme;
  }
  return theme;
}

function notify(theme: Theme, choice: ThemeChoice): void {
  shownTheme = theme;
  shownChoice = choice;
  for (const fn of [...listeners]) {
    try {
      fn(theme, choice);
    } catch (error) {
      console.error("mirevox: theme subscriber threw", error);
    }
  }
}

// Always notifies, also when nothing changed: the settings control re-reads the choice.
export function setTheme(choice: unknown): Theme {
  const normalized = normalizeChoice(choice);
  writePref("theme", normalized);
  const theme = applyTheme(normalized);
  notify(theme, normalized);
  return theme;
}

// Stores the opposite of what is on screen, so a "system" choice becomes explicit.
export function toggleTheme(): Theme {
  return setTheme(readTheme() === "dark" ? "light" : "dark");
}

export function subscribeTheme(fn: Listener): () => void {
  listeners.add(fn);
  return () => {
    listeners.delete(fn);
  };
}

export function initTheme(): Theme {
  const choice = getThemeChoice();
  const theme = applyTheme(choice);
  // Also run after a settings reset: hooks must see the reset choice.
  if (shownTheme !== undefined && (shownTheme !== theme || shownChoice !== choice)) notify(theme, choice);
  shownTheme = theme;
  shownChoice = choice;
  const query = lightQuery();
  const onChange = () => {
    if (getThemeChoice() !== "system") return;
    if (shownChoice !== undefined && shownChoice !== "system") return;
    notify(applyTheme("system"), "system");
  };
  try {
    if (query && typeof query.addEventListener === "function") query.addEventListener("change", onChange);
    else if (query && typeof query.addListener === "function") query.addListener(onChange);
  } catch {
    // No media-query events: "system" stays at its boot value.
  }
  return theme;
}

// What is on screen, for the hooks: kept in memory so a refused storage write still shows
// the look that was applied for this page.
let shownTheme: Theme | undefined;
let shownChoice: ThemeChoice | undefined;

function subscribeHook(fn: () => void): () => void {
  return subscribeTheme(() => fn());
}

function readTheme(): Theme {
  if (shownTheme === undefined) shownTheme = getTheme();
  return shownTheme;
}

function readChoice(): ThemeChoice {
  if (shownChoice === undefined) shownChoice = getThemeChoice();
  return shownChoice;
}

export function useTheme(): [Theme, (choice: ThemeChoice) => Theme, () => Theme] {
  const theme = useSyncExternalStore(subscribeHook, readTheme, readTheme);
  return [theme, setTheme, toggleTheme];
}

export function useThemeChoice(): [ThemeChoice, (choice: ThemeChoice) => Theme] {
  const choice = useSyncExternalStore(subscribeHook, readChoice, readChoice);
  return [choice, setTheme];
}
