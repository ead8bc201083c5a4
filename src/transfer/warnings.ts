// Warnings of one import or export: each text once, in the order raised. A warning that can
// come once per item (a request, a project, a reference) says which kind it is and which item,
// so that an alert can give the kind one line however many items it touched.

export interface WarningAbout {
  /** Warnings of one kind say the same of different items. */
  kind: string;
  /** The item, as the text names it. */
  subject: string;
}

/** A warning's text → what it is about; texts not in it stand alone. */
export type WarningKinds = Record<string, WarningAbout>;

export type Warn = (text: string, about?: WarningAbout) => void;

export interface WarningList {
  list: string[];
  kinds: WarningKinds;
  warn: Warn;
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
