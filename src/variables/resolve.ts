// The three scopes folded into one lookup, and which fields of a request and of a
// credential are expanded at send time.
import { normalizeVariableList, SCOPE_GLOBAL, SCOPE_PROJECT, SCOPE_REQUEST, type Scope, type Variable } from "./model";
import { interpolate, refsIn, type InterpolateOptions, type Lookup } from "./syntax";

export interface ScopeEntry {
  value: string;
  scope: Scope;
  variable: Variable;
}

/** Name to entry. A Map, so that names such as "constructor" or "__proto__" are ordinary. */
export type ScopeMap = ReadonlyMap<string, ScopeEntry>;

type Owner = Record<string, unknown> | null | undefined;

function listOf(owner: Owner): unknown {
  return owner && typeof owner === "object" ? owner.variables : undefined;
}

export function buildScopeMap(globals: unknown, project: Owner, request: Owner): Map<string, ScopeEntry> {
  const map = new Map<string, ScopeEntry>();
  const layers: [unknown, Scope][] = [
    [globals, SCOPE_GLOBAL],
    [listOf(project), SCOPE_PROJECT],
    [listOf(request), SCOPE_REQUEST],
  ];
  for (const [list, scope] of layers) {
    for (const v of normalizeVariableList(list)) {
      map.set(v.name, { value: v.value, scope, variable: { ...v, scope } });
    }
  }
  return map;
}

export function lookupFrom(scopeMap: ScopeMap | null | undefined): Lookup {
  return (name) => scopeMap?.get(name)?.value ?? null;
}

export function scopeOf(scopeMap: ScopeMap | null | undefined, name: string): Scope | null {
  return scopeMap?.get(name)?.scope ?? null;
}

/** The credential fields that hold typed text; expanded at send time and indexed for usage. */
export const CREDENTIAL_TEXT_FIELDS = [
  "value",
  "username",
  "oauthTokenUrl",
  "oauthClientId",
  "oauthClientSecret",
  "oauthScopes",
  "apiKeyHeaderName",
  "apiKeyQueryParam",
  "apiKeyCookieName",
] as const;

const AUTH_SCANNED = ["value", "username", "oauthTokenUrl", "oauthClientId", "oauthClientSecret", "oauthScopes"] as const;
const ROW_LISTS = ["params", "headers", "urlEncodedFields"] as const;

type Rec = Record<string, unknown>;

function isObject(value: unknown): value is Rec {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function text(value: unknown): string {
  return typeof value === "string" ? value : value === undefined || value === null ? "" : String(value);
}

export function requestTextFields(request: Rec | null | undefined): string[] {
  if (!isObject(request)) return [];
  const out = [text(request.endpoint), text(request.baseUrl), text(request.body), text(request.graphQlQuery)];
  if (typeof request.graphQlVariables === "string") out.push(request.graphQlVariables);
  for (const key of ROW_LISTS) {
    const rows = request[key];
    if (!Array.isArray(rows)) continue;
    for (const row of rows) if (isObject(row)) out.push(text(row.key), text(row.value));
  }
  if (Array.isArray(request.formData)) {
    for (const row of request.formData) {
      if (!isObject(row)) continue;
      out.push(text(row.key));
      if (row.partType !== "file") out.push(text(row.value));
    }
  }
  if (isObject(request.auth)) for (const key of AUTH_SCANNED) out.push(text(request.auth[key]));
  return out;
}

export function missingRefs(request: Rec | null | undefined, scopeMap: ScopeMap | null | undefined): string[] {
  const out: string[] = [];
  const seen = new Set<string>();
  for (const field of requestTextFields(request)) {
    for (const name of refsIn(field)) {
      if (seen.has(name)) continue;
      seen.add(name);
      if (!scopeMap?.has(name)) out.push(name);
    }
  }
  return out;
}

function expandRows(rows: unknown, expand: (s: unknown) => string, skipFileValues: boolean): unknown {
  if (!Array.isArray(rows)) return rows;
  return rows.map((row) => {
    if (!isObject(row)) return row;
    const copy: Rec = { ...row, key: expand(row.key) };
    if (!(skipFileValues && row.partType === "file")) copy.value = expand(row.value);
    return copy;
  });
}

export function interpolateRequest<T extends Rec | null | undefined>(request: T, scopeMap: ScopeMap | null | undefined, options?: InterpolateOptions): T {
  if (!isObject(request)) return request;
  const lookup = lookupFrom(scopeMap);
  const expand = (s: unknown) => interpolate(text(s), lookup, options);
  const out: Rec = {
    ...request,
    endpoint: expand(request.endpoint),
    baseUrl: expand(request.baseUrl),
    body: expand(request.body),
    graphQlQuery: expand(request.graphQlQuery),
  };
  for (const key of ROW_LISTS) if (key in request) out[key] = expandRows(request[key], expand, false);
  if ("formData" in request) out.formData = expandRows(request.formData, expand, true);
  if (typeof request.graphQlVariables === "string") out.graphQlVariables = expand(request.graphQlVariables);
  return out as T;
}

export function interpolateAuth<T extends Rec | null | undefined>(credential: T, scopeMap: ScopeMap | null | undefined, options?: InterpolateOptions): T {
  if (!isObject(credential)) return credential;
  const lookup = lookupFrom(scopeMap);
  const out: Rec = { ...credential };
  for (const key of CREDENTIAL_TEXT_FIELDS) out[key] = interpolate(text(credential[key]), lookup, options);
  return out as T;
}
