// Where each variable name is referenced: in which kinds of field and by how many sources.
// Kept up to date per changed source, so reading a name's tags never scans the workspace.
import { t } from "../i18n/t";
import { CREDENTIAL_TEXT_FIELDS } from "./resolve";
import { refsIn } from "./syntax";
import "./texts";

export const FIELD_URL = "url";
export const FIELD_PARAMS = "params";
export const FIELD_HEADERS = "headers";
export const FIELD_BODY = "body";
export const FIELD_AUTH = "auth";
export const FIELD_VARIABLE = "variable";
export type FieldKind =
  | typeof FIELD_URL
  | typeof FIELD_PARAMS
  | typeof FIELD_HEADERS
  | typeof FIELD_BODY
  | typeof FIELD_AUTH
  | typeof FIELD_VARIABLE;
export const FIELD_ORDER: readonly FieldKind[] = [FIELD_URL, FIELD_PARAMS, FIELD_HEADERS, FIELD_BODY, FIELD_AUTH, FIELD_VARIABLE];

export { CREDENTIAL_TEXT_FIELDS };

/** Name to the kinds of field it is referenced in. */
export type Refs = Map<string, Set<FieldKind>>;

type Rec = Record<string, unknown>;

function isObject(value: unknown): value is Rec {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function scan(into: Refs, text: unknown, kind: FieldKind): void {
  if (typeof text !== "string" || !text.includes("{{")) return;
  for (const name of refsIn(text)) {
    let kinds = into.get(name);
    if (!kinds) into.set(name, (kinds = new Set()));
    kinds.add(kind);
  }
}

function scanRows(into: Refs, rows: unknown, kind: FieldKind, skipFiles = false): void {
  if (!Array.isArray(rows)) return;
  for (const row of rows) {
    if (!isObject(row)) continue;
    scan(into, row.key, kind);
    if (!(skipFiles && row.partType === "file")) scan(into, row.value, kind);
  }
}

function scanCredential(into: Refs, cred: unknown): void {
  if (!isObject(cred)) return;
  for (const key of CREDENTIAL_TEXT_FIELDS) scan(into, cred[key], FIELD_AUTH);
}

export function collectRequestRefs(request: unknown): Refs {
  const out: Refs = new Map();
  if (!isObject(request)) return out;
  scan(out, request.endpoint, FIELD_URL);
  scan(out, request.baseUrl, FIELD_URL);
  scanRows(out, request.params, FIELD_PARAMS);
  scanRows(out, request.headers, FIELD_HEADERS);
  scan(out, request.body, FIELD_BODY);
  scan(out, request.graphQlQuery, FIELD_BODY);
  scan(out, request.graphQlVariables, FIELD_BODY);
  scanRows(out, request.urlEncodedFields, FIELD_BODY);
  scanRows(out, request.formData, FIELD_BODY, true);
  scanCredential(out, request.auth);
  return out;
}

export function collectVariableRefs(list: unknown): Refs {
  const out: Refs = new Map();
  if (!Array.isArray(list)) return out;
  for (const v of list) if (isObject(v)) scan(out, v.value, FIELD_VARIABLE);
  return out;
}

export function collectTokenRefs(credentials: unknown): Refs {
  const out: Refs = new Map();
  if (!Array.isArray(credentials)) return out;
  for (const cred of credentials) scanCredential(out, cred);
  return out;
}

/** A project's base-URL values: sent expanded, so a name used only there still counts. */
export function collectBaseUrlRefs(baseUrls: unknown): Refs {
  const out: Refs = new Map();
  if (!Array.isArray(baseUrls)) return out;
  for (const entry of baseUrls) if (isObject(entry)) scan(out, entry.value, FIELD_URL);
  return out;
}

export interface UsageIndex {
  setSource(sourceId: string, refs: Refs): void;
  removeSource(sourceId: string): void;
  clear(): void;
  tagsOf(name: string): FieldKind[];
  usageCount(name: string): number;
  sourceIdsOf(name: string): string[];
  isUsed(name: string): boolean;
}

const NO_KINDS: ReadonlySet<FieldKind> = new Set();

export function createUsageIndex(): UsageIndex {
  const tally = new Map<string, Map<FieldKind, number>>();
  const sources = new Map<string, Set<string>>();
  const perSource = new Map<string, Refs>();

  function setSource(sourceId: string, refs: Refs): void {
    const old = perSource.get(sourceId);
    if (refs.size > 0) perSource.set(sourceId, refs);
    else perSource.delete(sourceId);
    if (old) {
      for (const [name, oldKinds] of old) {
        const newKinds = refs.get(name) ?? NO_KINDS;
        const counts = tally.get(name);
        if (counts) {
          for (const kind of oldKinds) {
            if (newKinds.has(kind)) continue;
            const n = (counts.get(kind) ?? 0) - 1;
            if (n > 0) counts.set(kind, n);
            else counts.delete(kind);
          }
          if (counts.size === 0) tally.delete(name);
        }
        if (!refs.has(name)) {
          const set = sources.get(name);
          set?.delete(sourceId);
          if (set && set.size === 0) sources.delete(name);
        }
      }
    }
    for (const [name, kinds] of refs) {
      const oldKinds = old?.get(name) ?? NO_KINDS;
      let counts = tally.get(name);
      for (const kind of kinds) {
        if (oldKinds.has(kind)) continue;
        if (!counts) tally.set(name, (counts = new Map()));
        counts.set(kind, (counts.get(kind) ?? 0) + 1);
      }
      let set = sources.get(name);
      if (!set) sources.set(name, (set = new Set()));
      set.add(sourceId);
    }
  }

  return {
    setSource,
    removeSource: (sourceId) => setSource(sourceId, new Map()),
    clear: () => {
      tally.clear();
      sources.clear();
      perSource.clear();
    },
    tagsOf: (name) => {
      const counts = tally.get(name);
      return counts ? FIELD_ORDER.filter((kind) => counts.has(kind)) : [];
    },
    usageCount: (name) => sources.get(name)?.size ?? 0,
    sourceIdsOf: (name) => [...(sources.get(name) ?? [])],
    isUsed: (name) => (sources.get(name)?.size ?? 0) > 0,
  };
}

export function fieldLabel(kind: string): string {
  return t(`variables.field.${kind}`);
}
