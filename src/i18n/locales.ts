export type LocaleCode = "en" | "fr";
export type LocaleChoice = LocaleCode | "system";

export interface LocaleRow {
  readonly code: LocaleCode;
  readonly tag: string;
  readonly label: string;
  readonly dir: "ltr" | "rtl";
}

export const LOCALES: readonly LocaleRow[] = [
  { code: "en", tag: "en-US", label: "English", dir: "ltr" },
  { code: "fr", tag: "fr-FR", label: "Français", dir: "ltr" },
];

export const DEFAULT_LOCALE: LocaleCode = "en";
export const SYSTEM_LOCALE = "system";

export function isLocaleCode(value: unknown): value is LocaleCode {
  return LOCALES.some((row) => row.code === value);
}

/** The row of a code; a code not in the table gets the default row. */
export function localeRow(code: unknown): LocaleRow {
  return LOCALES.find((row) => row.code === code) ?? LOCALES[0];
}

export function normalizeLocaleChoice(value: unknown): LocaleChoice {
  return isLocaleCode(value) ? value : SYSTEM_LOCALE;
}
