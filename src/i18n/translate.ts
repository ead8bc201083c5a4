// Pure lookup: every function takes the catalogues as an argument.
import { DEFAULT_LOCALE, localeRow } from "./locales";

export type Vars = Record<string, unknown>;
type Catalogs = Record<string, unknown>;

const TOKEN = /\{([A-Za-z0-9_]+)\}/g;
const NO_ENTRY = Symbol("no entry");

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function walk(root: unknown, segments: string[]): unknown {
  let node: unknown = root;
  for (const segment of segments) {
    if (!isObject(node) || !Object.prototype.hasOwnProperty.call(node, segment)) return NO_ENTRY;
    node = node[segment];
  }
  return node === undefined ? NO_ENTRY : node;
}

function isPluralMap(value: unknown): value is Record<string, unknown> {
  return isObject(value) && (typeof value.other === "string" || typeof value.one === "string");
}

const pluralRulesCache = new Map<string, Intl.PluralRules | null>();

function pluralRules(locale: string): Intl.PluralRules | null {
  const tag = localeRow(locale).tag;
  if (!pluralRulesCache.has(tag)) {
    try {
      pluralRulesCache.set(tag, typeof Intl !== "undefined" && Intl.PluralRules ? new Intl.PluralRules(tag) : null);
    } catch {
      pluralRulesCache.set(tag, null);
    }
  }
  return pluralRulesCache.get(tag) ?? null;
}

function str(map: Record<string, unknown>, category: string): string | undefined {
  const value = map[category];
  return typeof value === "string" ? value : undefined;
}

function pickPlural(map: Record<string, unknown>, count: unknown, locale: string): string {
  if (typeof count !== "number" || !Number.isFinite(count)) return str(map, "other") ?? str(map, "one") ?? "";
  if (count === 0 && str(map, "zero") !== undefined) return str(map, "zero")!;
  const rules = pluralRules(locale);
  if (rules) {
    const chosen = str(map, rules.select(count));
    if (chosen !== undefined) return chosen;
  }
  return str(map, "other") ?? str(map, "one") ?? "";
}

/** The message text before substitution; the key itself when nothing usable is found. */
export function resolve(catalogs: Catalogs, locale: string, key: unknown, count?: unknown): string {
  if (typeof key !== "string" || key === "") return String(key ?? "");
  const segments = key.split(".");
  let entry = walk(catalogs[locale], segments);
  if (entry === NO_ENTRY && locale !== DEFAULT_LOCALE) entry = walk(catalogs[DEFAULT_LOCALE], segments);
  if (entry === NO_ENTRY) return key;
  if (typeof entry === "string") return entry;
  if (isPluralMap(entry)) return pickPlural(entry, count, locale);
  return key;
}

function present(vars: Vars, name: string): boolean {
  return Object.prototype.hasOwnProperty.call(vars, name) && vars[name] !== undefined && vars[name] !== null;
}

export function interpolate(template: string, vars?: Vars | null): string {
  if (vars === undefined || vars === null) return template;
  return template.replace(TOKEN, (token, name: string) => (present(vars, name) ? String(vars[name]) : token));
}

/** The same substitution, keeping values as they are (numbers, interface elements). */
export function interpolateNodes(template: string, vars?: Vars | null): unknown[] {
  const pieces: unknown[] = [];
  let last = 0;
  let first = true;
  for (const match of template.matchAll(TOKEN)) {
    const before = template.slice(last, match.index);
    if (!first || before !== "") pieces.push(before);
    first = false;
    const name = match[1];
    pieces.push(vars && present(vars, name) ? vars[name] : match[0]);
    last = match.index + match[0].length;
  }
  const after = template.slice(last);
  if (after !== "") pieces.push(after);
  return pieces;
}

export function translate(catalogs: Catalogs, locale: string, key: string, vars?: Vars | null): string {
  return interpolate(resolve(catalogs, locale, key, vars?.count), vars);
}
