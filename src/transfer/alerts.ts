// The warning lines of one alert, and its shorter forms for a screen the full one would not fit.
import { showOwnMessage } from "../desktopBackend";
import { NAME_MAX, isolatesClosed, named, namedList, type WarningItem } from "./warnings";

/** How much of a line's items a form names; the first form names the most. */
export interface AlertForm {
  /** Names given of the items a line's first text is true of as it stands. */
  same: number;
  /** Other details shown, each with the items it is true of; the rest are counted. */
  groups: number;
  /** Names given in each such group. */
  perGroup: number;
  /** Where the names of the other items are cut. */
  nameMax: number;
  /** Where the first item's name is cut in its text. */
  leadMax: number;
}

export const ALERT_FORMS: readonly AlertForm[] = [
  { same: 3, groups: 3, perGroup: 2, nameMax: NAME_MAX, leadMax: NAME_MAX },
  { same: 2, groups: 2, perGroup: 1, nameMax: 40, leadMax: NAME_MAX },
  { same: 1, groups: 1, perGroup: 1, nameMax: 30, leadMax: 30 },
  { same: 1, groups: 0, perGroup: 1, nameMax: 16, leadMax: 16 },
];

/** What the details of a kind are, for the items counted beyond the groups shown. */
const DETAILS: Record<string, string> = {
  "auth-type": "auth types",
  "collection-auth-type": "auth types",
  "body-not-sent": "methods",
  "body-left-out": "methods",
  "file-body": "files",
  "files-not-carried": "files",
  "value-from-file": "files",
  "body-from-file": "files",
  "second-url": "URLs",
  "form-key-not-written": "keys",
  "form-type-not-written": "types",
  "unnamed-file-part": "parts",
  "typed-parts": "typed parts",
  "media-types": "media types",
  "form-not-multipart": "media types",
  "scheme-http": "HTTP schemes",
  "scheme-type": "types",
  "demoted-variables": "numbers of variables",
  "variables-not-exported": "numbers of variables",
  "extra-tokens": "numbers of tokens",
  "shell-credential": "variables",
  "no-password": "users",
  "shell-expansion": "expansions",
};

const detailsOf = (kind: string) => DETAILS[kind] ?? (kind.startsWith("header-left-out") ? "spellings" : "details");

/** A detail's own bound: it is made of values already cut, but several of them. */
const DETAIL_MAX = 90;

function cutDetail(detail: string): string {
  const points = Array.from(detail);
  return points.length <= DETAIL_MAX ? detail : `${isolatesClosed(points.slice(0, DETAIL_MAX - 1).join(""))}…`;
}

/** The first item's text with its name cut at `max`, where the text quotes it as `named` does. */
function leadText({ text, about }: WarningItem, max: number): string {
  if (max >= NAME_MAX) return text;
  const full = named(about.subject);
  return text.includes(full) ? text.replace(full, () => named(about.subject, max)) : text;
}

/** Adds `value` to the list `key` holds, in place: a list copied for each item costs its square. */
function addTo<K, V>(lists: Map<K, V[]>, key: K, value: V): void {
  const list = lists.get(key);
  if (list) list.push(value);
  else lists.set(key, [value]);
}

function names(items: readonly WarningItem[], few: number, max: number): string {
  return namedList(
    items.map((i) => named(i.about.subject, max)),
    few,
  );
}

/**
 * A kind's line: its first warning as it stands, then the other items it touched. Those its text
 * is true of as it stands come first, by name; then each other detail with the items it is true
 * of; details past the form's few are counted with their items, never named bare.
 */
function kindLine(items: readonly WarningItem[], form: AlertForm): string {
  const [first, ...others] = items;
  const lead = leadText(first, form.leadMax);
  if (others.length === 0) return lead;
  const same: WarningItem[] = [];
  const groups = new Map<string, WarningItem[]>();
  for (const item of others) {
    const detail = item.about.detail;
    if (detail === first.about.detail || detail === undefined) same.push(item);
    else addTo(groups, detail, item);
  }
  const parts: string[] = [];
  if (same.length > 0) parts.push(names(same, form.same, form.nameMax));
  const all = [...groups];
  for (const [detail, group] of all.slice(0, form.groups)) {
    parts.push(`${names(group, form.perGroup, form.nameMax)} (${group.length > 1 ? "each " : ""}${cutDetail(detail)})`);
  }
  const counted = all.slice(form.groups).reduce((n, [, group]) => n + group.length, 0);
  if (counted > 0) parts.push(`${parts.length > 0 ? "and " : ""}${counted} more with other ${detailsOf(first.about.kind)}`);
  return `${lead} The same goes for ${parts.join("; ")}.`;
}

/**
 * One line a kind: a long import then gives a short alert that still says every kind of thing
 * it did not keep, and names each item with what is true of it. Texts about no item stand alone.
 */
export function warningLines(warnings: readonly string[], items: readonly WarningItem[] = [], form: AlertForm = ALERT_FORMS[0]): string[] {
  const byKind = new Map<string, WarningItem[]>();
  for (const item of items) addTo(byKind, item.about.kind, item);
  // A kind's line stands where its first text was raised.
  const leading = new Map<string, WarningItem[][]>();
  for (const list of byKind.values()) addTo(leading, list[0].text, list);
  const aboutItems = new Set(items.map((i) => i.text));
  const lines: string[] = [];
  for (const text of warnings) {
    const kinds = leading.get(text);
    if (kinds) for (const list of kinds) lines.push(kindLine(list, form));
    else if (!aboutItems.has(text)) lines.push(text);
  }
  return lines;
}

/**
 * The alert's text in each form, the fullest first: the shell's box shows the fullest that fits
 * the screen whole. `head` and an empty line go first when given.
 */
export function alertForms(head: string | null, warnings: readonly string[], items: readonly WarningItem[] = []): string[] {
  const texts: string[] = [];
  for (const form of ALERT_FORMS) {
    const text = [...(head === null ? [] : [head, ""]), ...warningLines(warnings, items, form)].join("\n");
    if (texts[texts.length - 1] !== text) texts.push(text);
  }
  return texts;
}

/** Shows an alert; `shorter` are the shorter forms of a message of the program's own. */
export type ShowAlert = (text: string, shorter?: readonly string[]) => void;

/** The page's alert; a message of the program's own, given its shorter forms, goes to the shell's box. */
export const showAlert: ShowAlert = (text, shorter) => {
  if (shorter) showOwnMessage(text, shorter);
  else if (typeof window !== "undefined" && typeof window.alert === "function") window.alert(text);
};

/** The alert of an import's or export's warnings, `head` first when given. */
export function alertWarnings(alert: ShowAlert, head: string | null, out: { warnings: readonly string[]; warningItems?: readonly WarningItem[] }): void {
  const [text, ...shorter] = alertForms(head, out.warnings, out.warningItems);
  alert(text, shorter);
}
