// Variable references inside the code editor, as plain text logic: columns are 1-based
// numbers and ranges plain objects; the editor glue converts them to the editor's types.
import { t } from "../i18n/t";
import { SECRET_MASK, scopeLabel, scopedVariableLabel } from "./model";
import { rankVariables } from "./ranking";
import { openRefAt, refPattern, wrap } from "./syntax";

export const REF_CLASS = "mv-mono-ref";
export const REF_CLASS_UNDEFINED = "mv-mono-ref-undefined";

export interface RefRange {
  name: string;
  startColumn: number;
  endColumn: number;
}

export interface Decoration {
  lineNumber: number;
  startColumn: number;
  endColumn: number;
  inlineClassName: string;
  /** Never grows when typing at its edges, like a badge. */
  stickiness: "never-grows";
}

export interface Suggestion {
  label: string;
  insertText: string;
  detail: string;
  documentation: string;
  sortText: string;
  filterText: string;
}

export interface Hover {
  startColumn: number;
  endColumn: number;
  markdown: string;
}

export interface DescribedVariable {
  name: string;
  value?: unknown;
  scope?: string | null;
  secret?: boolean;
}

export function refRangesInLine(line: string): RefRange[] {
  if (typeof line !== "string" || !line.includes("{{")) return [];
  const out: RefRange[] = [];
  for (const m of line.matchAll(refPattern())) out.push({ name: m[1], startColumn: m.index + 1, endColumn: m.index + m[0].length + 1 });
  return out;
}

export function refAtColumn(line: string, column: number): RefRange | null {
  for (const r of refRangesInLine(line)) if (r.startColumn <= column && column <= r.endColumn) return r;
  return null;
}

export function decorationsFor(
  lines: readonly { lineNumber: number; text: string }[],
  scopeOf: (name: string) => string | null | undefined,
): Decoration[] {
  const out: Decoration[] = [];
  for (const { lineNumber, text } of lines) {
    for (const r of refRangesInLine(text)) {
      const scope = scopeOf(r.name);
      out.push({
        lineNumber,
        startColumn: r.startColumn,
        endColumn: r.endColumn,
        inlineClassName: scope ? `${REF_CLASS} ${REF_CLASS}-${scope}` : `${REF_CLASS} ${REF_CLASS_UNDEFINED}`,
        stickiness: "never-grows",
      });
    }
  }
  return out;
}

export function completionRangeAt(line: string, column: number): { startColumn: number; endColumn: number; query: string } | null {
  const caret = Math.max(0, Math.min(column - 1, line.length));
  const open = openRefAt(line, caret);
  if (!open) return null;
  const end = line.startsWith("}}", caret) ? caret + 1 + 2 : caret + 1;
  return { startColumn: open.start + 1, endColumn: end, query: open.query };
}

export function describeVariable(v: DescribedVariable): { scopeLabel: string; scope: string | null; value: string } {
  const scope = v.scope ?? null;
  return {
    scopeLabel: scope ? scopeLabel(scope) : "",
    scope,
    value: v.secret ? SECRET_MASK : v.value === undefined || v.value === null ? "" : String(v.value),
  };
}

function oneLine(value: string): string {
  const flat = value.replace(/\s+/g, " ");
  return flat.length > 60 ? `${flat.slice(0, 59)}…` : flat;
}

export function markdownFor(v: DescribedVariable): string {
  const d = describeVariable(v);
  const label = d.scope ? scopedVariableLabel(d.scope, true) : "";
  const value = d.value === "" ? `_${t("variables.page.empty")}_` : `\`${d.value}\``;
  return `**{{${v.name}}}** — ${label}\n\n${value}`;
}

export function suggestionsFor(
  variables: readonly DescribedVariable[],
  query: string,
  contextField?: string | null | { contextField?: string | null; tagsOf?: (name: string) => readonly string[] },
  tagsOf?: ((name: string) => readonly string[]) | null,
): Suggestion[] {
  // Also accepts the options form { contextField, tagsOf }.
  let field = contextField as string | null | undefined;
  if (contextField && typeof contextField === "object") {
    field = contextField.contextField;
    tagsOf = contextField.tagsOf ?? tagsOf;
  }
  const named = variables.filter((v) => v && v.name) as (DescribedVariable & { scope: string })[];
  const ranked = rankVariables(
    named.map((v) => ({ ...v, scope: v.scope ?? "" })) as never[],
    query,
    field,
    tagsOf,
  ) as (DescribedVariable & { scope: string })[];
  return ranked.map((v, i) => {
    const d = describeVariable(v);
    const shown = d.value === "" ? t("variables.page.empty") : oneLine(d.value);
    return {
      label: v.name,
      insertText: wrap(v.name),
      detail: `${d.scopeLabel} · ${shown}`,
      documentation: markdownFor(v),
      sortText: String(i).padStart(4, "0"),
      filterText: v.name,
    };
  });
}

export function hoverAt(line: string, column: number, lookup: (name: string) => DescribedVariable | null | undefined): Hover | null {
  const r = refAtColumn(line, column);
  if (!r) return null;
  const v = lookup(r.name);
  const markdown = v
    ? markdownFor({ ...v, name: r.name })
    : `**{{${r.name}}}** — not defined in any scope\n\nIt will be sent as literal text.`;
  return { startColumn: r.startColumn, endColumn: r.endColumn, markdown };
}

/** The reference styles, matching the badges; !important beats the editor's token colours. */
export const MONACO_REF_CSS = `
.${REF_CLASS} { color: var(--mv-accent-hover) !important; background: var(--mv-accent-soft); border-radius: 3px; font-weight: 600; }
.${REF_CLASS}-project { color: var(--mv-warn) !important; background: rgba(240,168,48,0.14); }
.${REF_CLASS}-request { color: var(--mv-success) !important; background: rgba(78,201,138,0.14); }
.${REF_CLASS_UNDEFINED} { color: var(--mv-danger) !important; background: var(--mv-danger-soft); text-decoration: underline wavy var(--mv-danger) 1px; text-underline-offset: 2px; }
`;
