import { Fragment, cloneElement, isValidElement, useSyncExternalStore, type ReactNode } from "react";
import { messages } from "./catalog";
import { getLocaleChoice, setLocale, subscribeLocale, currentLocale } from "./store";
import { interpolateNodes, resolve, translate, type Vars } from "./translate";
import type { LocaleChoice, LocaleCode } from "./locales";

export type TranslateFn = (key: string, vars?: Vars | null) => string;

// One function per locale for the life of the page, so it can stand in dependency lists.
const boundByLocale = new Map<LocaleCode, TranslateFn>();

function boundTranslate(locale: LocaleCode): TranslateFn {
  let fn = boundByLocale.get(locale);
  if (!fn) {
    fn = (key, vars) => translate(messages, locale, key, vars);
    boundByLocale.set(locale, fn);
  }
  return fn;
}

export function useLocale(): LocaleCode {
  return useSyncExternalStore(subscribeLocale, currentLocale, currentLocale);
}

export function useLocaleChoice(): [LocaleChoice, (choice: LocaleChoice) => void] {
  const choice = useSyncExternalStore(subscribeLocale, getLocaleChoice, getLocaleChoice);
  return [choice, setLocale];
}

export function useT(): TranslateFn {
  return boundTranslate(useLocale());
}

export interface TProps {
  k: string;
  v?: Vars;
  count?: number;
}

/** A message whose placeholders may hold interface elements; it stays one catalogue entry. */
export function T({ k, v, count }: TProps): ReactNode {
  const locale = useLocale();
  const n = count ?? v?.count;
  const vars = v || count !== undefined ? { ...v, ...(n !== undefined ? { count: n } : {}) } : undefined;
  const pieces = interpolateNodes(resolve(messages, locale, k, n), vars);
  return (
    <>
      {pieces.map((piece, i) =>
        isValidElement(piece) ? cloneElement(piece, { key: i }) : <Fragment key={i}>{String(piece)}</Fragment>,
      )}
    </>
  );
}
