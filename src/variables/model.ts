// The variable record, its three scopes and the one way a stored or imported list is read.
import { t } from "../i18n/t";
import { newId } from "../workspace/model";
import "./texts";

export const SCOPE_REQUEST = "request";
export const SCOPE_PROJECT = "project";
export const SCOPE_GLOBAL = "global";
export type Scope = typeof SCOPE_REQUEST | typeof SCOPE_PROJECT | typeof SCOPE_GLOBAL;
/** Narrowest first; also the precedence when one name is defined in several scopes. */
export const SCOPE_ORDER: readonly Scope[] = [SCOPE_REQUEST, SCOPE_PROJECT, SCOPE_GLOBAL];

/** Six bullets whatever the value's length, so the mask never gives a length away. */
export const SECRET_MASK = "\u2022\u2022\u2022\u2022\u2022\u2022";

export const NAME_PATTERN = /^[A-Za-z0-9_.-]+$/;

export interface Variable {
  id: string;
  name: string;
  value: string;
  secret: boolean;
  scope: Scope;
  /** Set on the flat list only: the request's or project's id, null for a global. */
  ownerId?: string | null;
}

export function normalizeScope(scope: unknown): Scope {
  const lower = typeof scope === "string" ? scope.toLowerCase() : "";
  return lower === SCOPE_REQUEST || lower === SCOPE_PROJECT ? lower : SCOPE_GLOBAL;
}

export function isValidName(name: unknown): boolean {
  const text = name === undefined || name === null ? "" : String(name).trim();
  return NAME_PATTERN.test(text);
}

export function suggestName(text: unknown): string {
  let s = typeof text === "string" ? text.trim() : "";
  if (s.startsWith("http://")) s = s.slice(7);
  else if (s.startsWith("https://")) s = s.slice(8);
  s = s
    .replace(/[^A-Za-z0-9_.-]+/g, "_")
    .replace(/^_+|_+$/g, "")
    .slice(0, 32);
  return s || "new_variable";
}

export function createVariable(fields: Partial<Variable> & Record<string, unknown> = {}): Variable {
  return {
    id: newId("vr"),
    name: "",
    value: "",
    secret: false,
    ...fields,
    scope: normalizeScope(fields.scope),
  } as Variable;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null;
}

export function normalizeVariableList(list: unknown): Variable[] {
  if (!Array.isArray(list)) return [];
  const seen = new Set<string>();
  const out: Variable[] = [];
  for (const item of list) {
    if (!isObject(item) || Array.isArray(item)) continue;
    const name = typeof item.name === "string" ? item.name.trim() : item.name == null ? "" : String(item.name).trim();
    if (!name || seen.has(name)) continue;
    seen.add(name);
    const id = typeof item.id === "string" && item.id !== "" ? item.id : newId("vr");
    out.push({
      id,
      name,
      value: item.value === undefined || item.value === null ? "" : String(item.value),
      scope: normalizeScope(item.scope),
      secret: !!item.secret,
    });
  }
  return out;
}

export function scopeLabel(scope: unknown): string {
  return t(`variables.scope.${normalizeScope(scope)}`);
}

export function scopeLabelLower(scope: unknown): string {
  return t(`variables.scopeLower.${normalizeScope(scope)}`);
}

export function scopeHint(scope: unknown): string {
  return t(`variables.scopeHint.${normalizeScope(scope)}`);
}

export function scopedVariableLabel(scope: unknown, lower = false): string {
  return t(`variables.${lower ? "scopedVariableLower" : "scopedVariable"}.${normalizeScope(scope)}`);
}
