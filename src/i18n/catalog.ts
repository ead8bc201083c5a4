// The compiled-in catalogues. Namespaces are filled by the modules that own their
// texts, each calling registerMessages when it loads; the index at the top of the web
// side (src/messages.ts) imports every contributor so the whole catalogue exists before
// the first render.
import type { LocaleCode } from "./locales";

export type PluralCategory = "zero" | "one" | "two" | "few" | "many" | "other";
export type PluralMap = Partial<Record<PluralCategory, string>>;
export interface MessageSection {
  [key: string]: string | PluralMap | MessageSection;
}
export type Catalogs = Record<string, MessageSection | undefined>;

export const NAMESPACES = [
  "app",
  "auth",
  "common",
  "data",
  "dialogs",
  "footer",
  "help",
  "history",
  "main",
  "onboarding",
  "response",
  "settings",
  "sidebar",
  "titlebar",
  "tour",
  "transfer",
  "variables",
  "workspaces",
] as const;

export type NamespaceName = (typeof NAMESPACES)[number];

export interface NamespaceTexts {
  en: MessageSection;
  fr: MessageSection;
}

function emptyCatalog(): Record<NamespaceName, MessageSection> {
  const out = {} as Record<NamespaceName, MessageSection>;
  for (const ns of NAMESPACES) out[ns] = {};
  return out;
}

export const messages: Record<LocaleCode, Record<NamespaceName, MessageSection>> = {
  en: emptyCatalog(),
  fr: emptyCatalog(),
};

function isPlainObject(value: unknown): value is MessageSection {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function mergeInto(target: MessageSection, source: MessageSection, path: string): void {
  for (const [key, value] of Object.entries(source)) {
    const existing = target[key];
    if (isPlainObject(value) && isPlainObject(existing)) {
      mergeInto(existing, value, `${path}.${key}`);
    } else {
      if (existing !== undefined && import.meta.env?.DEV && existing !== value) {
        console.warn(`[i18n] ${path}.${key} registered twice`);
      }
      target[key] = isPlainObject(value) ? structuredClone(value) : value;
    }
  }
}

/** Adds one contributor's keys to a namespace of both catalogues (deep merge). */
export function registerMessages(namespace: NamespaceName, texts: NamespaceTexts): void {
  mergeInto(messages.en[namespace], texts.en, namespace);
  mergeInto(messages.fr[namespace], texts.fr, namespace);
}
