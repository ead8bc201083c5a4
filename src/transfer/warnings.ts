// Warnings of one import or export: each text once, in the order raised. A warning that can
// come once per item (a request, a project, a reference) says which kind it is and which item,
// so that an alert can give the kind one line however many items it touched.

export interface WarningAbout {
  /** One of the program's own kinds, never a value from the file: an alert has a line a kind. */
  kind: string;
  /** The item, as the text names it. */
  subject: string;
  /**
   * What the text says of this item beyond its name and kind (a count, a type, a file), when
   * it says anything: a line that joins the kind names each item with its own.
   */
  detail?: string;
}

/** A warning's text → what it is about; texts not in it stand alone. */
export type WarningKinds = Record<string, WarningAbout>;

export type Warn = (text: string, about?: WarningAbout) => void;

export interface WarningList {
  list: string[];
  kinds: WarningKinds;
  warn: Warn;
}

/** How many of a list a warning names before it counts the rest. */
const NAMED_FEW = 3;

/** "a, b and c", or the first few and "and N more": a text that no file can make long. */
export function namedList(items: readonly string[]): string {
  const named = items.slice(0, NAMED_FEW);
  const rest = items.length - named.length;
  if (rest > 0) return `${named.join(", ")} and ${rest} more`;
  return named.length <= 1 ? (named[0] ?? "") : `${named.slice(0, -1).join(", ")} and ${named[named.length - 1]}`;
}

/** A list to add to, starting from the warnings given. */
export function collectWarnings(from?: { warnings: readonly string[]; warningKinds?: WarningKinds }): WarningList {
  const list = [...(from?.warnings ?? [])];
  const seen = new Set(list);
  const kinds: WarningKinds = { ...from?.warningKinds };
  return {
    list,
    kinds,
    warn(text, about) {
      if (typeof text !== "string" || text === "" || seen.has(text)) return;
      seen.add(text);
      list.push(text);
      if (about) kinds[text] = about;
    },
  };
}
