// Warnings of one import or export, in the order raised. A warning that can come once per item
// (a request, a project, a reference) says which kind it is and which item, so that an alert
// can give the kind one line however many items it touched.

export interface WarningAbout {
  /** One of the program's own kinds, never a value from the file: an alert has a line a kind. */
  kind: string;
  /** The item's name as the tree shows it, uncut: the alert quotes and cuts it itself. */
  subject: string;
  /**
   * Which item, when two may share a name (a node's id): each is counted, and the same item
   * warned twice of one kind counts once. Without it the name is the item.
   */
  item?: string;
  /**
   * What the text says of this item beyond its name and kind (a count, a type, a file), when
   * it says anything, written with `shown` values: a line that joins the kind names each item
   * with its own.
   */
  detail?: string;
}

/** One item a warning touched: a text may touch several items of one name. */
export interface WarningItem {
  text: string;
  about: WarningAbout;
}

export type Warn = (text: string, about?: WarningAbout) => void;

export interface WarningList {
  /** Each text once, in the order raised. */
  list: string[];
  /** Each item of a kind once, in the order raised. */
  items: WarningItem[];
  warn: Warn;
}

/** How long a name from a file runs in a message before it is cut. */
export const NAME_MAX = 60;
/** How long any other value from a file (a type, a method, a file, a key) runs in a message. */
export const VALUE_MAX = 40;

// Runs of white space and controls read as one space, as the tree's one-line rows show a name:
// a line break in a name must not start a line of the message. Marks that reorder or set the
// direction of the text around them go, so a name cannot turn its line around.
const SPACES = /[\s\u0000-\u001f\u007f-\u009f]+/g;
const DIRECTION_MARKS = /[\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]/g;

// Letters of the right-to-left scripts, and Arabic digits: the only characters that reorder
// what stands next to them in a left-to-right line. Any other value is left as it is.
const RIGHT_TO_LEFT = /[\u0590-\u08ff\ufb1d-\ufdff\ufe70-\ufefc\u{10800}-\u{10fff}\u{1e800}-\u{1efff}]/u;
const ISOLATE = "\u2068";
const END_ISOLATE = "\u2069";

/**
 * A value from a file as a message shows it outside quotes of its own: on one line, cut at `max`
 * characters, and a value in a right-to-left script isolated, so that it reads right to left
 * within itself without reordering the names and words beside it.
 */
export function shown(value: unknown, max = VALUE_MAX): string {
  const line = String(value ?? "").replace(DIRECTION_MARKS, "").replace(SPACES, " ");
  // Whole code points: a cut never splits a pair. Only a long text pays for the array.
  let cut = line;
  if (line.length > max) {
    const points = Array.from(line.slice(0, max * 2 + 2));
    if (points.length > max) cut = `${points.slice(0, max - 1).join("").trimEnd()}…`;
  }
  return RIGHT_TO_LEFT.test(cut) ? `${ISOLATE}${cut}${END_ISOLATE}` : cut;
}

/** A text made of `shown` values, cut where it may stand inside one: the isolates it opened are closed. */
export function isolatesClosed(text: string): string {
  let open = 0;
  for (const c of text) open += c === ISOLATE ? 1 : c === END_ISOLATE ? -1 : 0;
  return open > 0 ? text + END_ISOLATE.repeat(open) : text;
}

/**
 * A value from a file as `shown` shows it, to stand inside the message's own quotes: its double
 * quotes escaped, so that they cannot close one.
 */
export function quoted(value: unknown, max = VALUE_MAX): string {
  return shown(value, max).replace(/\\/g, "\\\\").replace(/"/g, '\\"');
}

/** A name from a file in the message's own quotes: `"name"`. */
export function named(name: unknown, max = NAME_MAX): string {
  return `"${quoted(name, max)}"`;
}

/** How many of a list a message names before it counts the rest. */
export const NAMED_FEW = 3;

/** "a, b and c", or the first few and "and N more": a text that no file can make long. */
export function namedList(items: readonly string[], few = NAMED_FEW): string {
  const names = items.slice(0, few);
  const rest = items.length - names.length;
  if (rest > 0) return `${names.join(", ")} and ${rest} more`;
  return names.length <= 1 ? (names[0] ?? "") : `${names.slice(0, -1).join(", ")} and ${names[names.length - 1]}`;
}

/** A list to add to, starting from the warnings given. */
export function collectWarnings(from?: { warnings: readonly string[]; warningItems?: readonly WarningItem[] }): WarningList {
  const list = [...(from?.warnings ?? [])];
  const items = [...(from?.warningItems ?? [])];
  const texts = new Set(list);
  const key = (about: WarningAbout) => `${about.kind}\u0000${about.item ?? about.subject}`;
  const touched = new Set(items.map((i) => key(i.about)));
  return {
    list,
    items,
    warn(text, about) {
      if (typeof text !== "string" || text === "") return;
      if (about) {
        if (touched.has(key(about))) return;
        touched.add(key(about));
        items.push({ text, about });
      }
      if (texts.has(text)) return;
      texts.add(text);
      list.push(text);
    },
  };
}
