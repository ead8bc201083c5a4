// The version-2 workspace tree: node kinds, factories, ids, the normaliser for stored
// and imported trees, demotion, and the canonical comparison forms of a request.

export const SCHEMA_VERSION = 2;
export const NODE_PROJECT = "project";
export const NODE_FOLDER = "folder";
export const NODE_REQUEST = "request";
export const CONTAINER_TYPES: readonly string[] = [NODE_PROJECT, NODE_FOLDER];

/** Any node of the tree. Unknown keys are kept, so the record is open. */
export interface WorkspaceNode {
  id: string;
  type: string;
  name?: unknown;
  children?: WorkspaceNode[];
  [key: string]: unknown;
}

export type Row = Record<string, unknown>;

export const REQUEST_FIELDS = [
  "name",
  "method",
  "endpoint",
  "body",
  "bodyType",
  "params",
  "headers",
  "formData",
  "urlEncodedFields",
  "rawMime",
  "rawBinaryBase64",
  "graphQlQuery",
  "graphQlVariables",
  "graphQlOperationName",
  "timeoutEnabled",
  "timeoutMs",
  "followRedirects",
  "maxRedirects",
  "enableCookieJar",
  "insecureSsl",
  "maxResponseEnabled",
  "maxResponseMb",
  "authMode",
  "authTokenId",
  "auth",
  "baseUrlMode",
  "baseUrlId",
  "baseUrl",
  "variables",
] as const;

export const AUTH_TYPES = ["bearer", "basic", "apikey_header", "apikey_query", "apikey_cookie", "oauth_cc"] as const;

const LEGACY_LISTS = ["collections", "folders", "requests"] as const;

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

const hasOwn = (obj: object, key: string) => Object.prototype.hasOwnProperty.call(obj, key);

export function newId(prefix = "n"): string {
  const c = typeof globalThis !== "undefined" ? (globalThis.crypto as Crypto | undefined) : undefined;
  if (c && typeof c.randomUUID === "function") {
    return `${prefix}-${c.randomUUID().replace(/-/g, "").slice(0, 20)}`;
  }
  return `${prefix}-${Date.now().toString(36)}${Math.random().toString(36).slice(2, 10)}`;
}

// ---------------------------------------------------------------- credentials

function authDefaults(): Record<string, unknown> {
  return {
    authType: "bearer",
    username: "",
    value: "",
    apiKeyHeaderName: "X-Api-Key",
    apiKeyQueryParam: "api_key",
    apiKeyCookieName: "api_key",
    oauthTokenUrl: "",
    oauthClientId: "",
    oauthClientSecret: "",
    oauthScopes: "",
    oauthBodyFormat: "form",
    oauthInsecureSsl: false,
  };
}

export function isKnownAuthType(authType: unknown): boolean {
  const scheme = authType === undefined || authType === null ? "bearer" : String(authType).toLowerCase();
  return (AUTH_TYPES as readonly string[]).includes(scheme);
}

/**
 * The scheme check for a credential that is about to be used: a scheme this build does not
 * know becomes an empty bearer credential, so its secret is never sent as a bearer token.
 */
export function normalizeCredential<T extends Record<string, unknown>>(cred: T): T {
  if (isKnownAuthType(cred.authType)) return cred;
  return { ...cred, authType: "bearer", username: "", value: "" };
}

/** Every credential key present, the overrides laid over them, then the scheme check. */
export function createAuthConfig(overrides: Record<string, unknown> = {}): Record<string, unknown> {
  return normalizeCredential({ ...authDefaults(), ...overrides });
}

// ---------------------------------------------------------------- factories

export function createProject(overrides: Record<string, unknown> = {}): WorkspaceNode {
  return {
    id: newId("pj"),
    type: NODE_PROJECT,
    name: "New Project",
    baseUrls: [{ id: newId("bu"), name: "Default", value: "" }],
    tokens: [{ id: newId("tk"), name: "Default", authType: "bearer", username: "", value: "" }],
    variables: [],
    children: [],
    ...overrides,
  } as WorkspaceNode;
}

export function createFolder(overrides: Record<string, unknown> = {}): WorkspaceNode {
  return { id: newId("fd"), type: NODE_FOLDER, name: "New Folder", children: [], ...overrides } as WorkspaceNode;
}

// A new request record in one literal, id first: an import makes ten thousand of them, and
// a spread of its defaults cost several times the literal.
function requestRecord(id: unknown): WorkspaceNode {
  return {
    id,
    type: NODE_REQUEST,
    name: "New Request",
    method: "GET",
    endpoint: "",
    body: "",
    bodyType: "json",
    params: [],
    headers: [],
    formData: [],
    urlEncodedFields: [],
    rawMime: "text/plain",
    rawBinaryBase64: "",
    graphQlQuery: "",
    graphQlVariables: "{}",
    graphQlOperationName: "",
    timeoutEnabled: false,
    timeoutMs: 1000,
    followRedirects: true,
    maxRedirects: 10,
    enableCookieJar: false,
    insecureSsl: false,
    maxResponseEnabled: false,
    maxResponseMb: 256,
    authMode: "project",
    authTokenId: null,
    auth: null,
    baseUrlMode: "project",
    baseUrlId: null,
    baseUrl: "",
    variables: [],
  } as WorkspaceNode;
}

export function normalizeBaseUrlFields(node: Record<string, unknown>): {
  baseUrlMode: string;
  baseUrlId: unknown;
  baseUrl: unknown;
} {
  const stored = String(node.baseUrlMode ?? "").toLowerCase();
  const custom = stored === "custom" || stored === "none";
  return {
    baseUrlMode: custom ? "custom" : "project",
    baseUrlId: custom ? null : node.baseUrlId === "" || node.baseUrlId === undefined ? null : node.baseUrlId,
    baseUrl: custom && stored !== "none" ? (node.baseUrl ?? "") : "",
  };
}

function applyBaseUrlMigration(node: WorkspaceNode): WorkspaceNode {
  const base = normalizeBaseUrlFields(node);
  node.baseUrlMode = base.baseUrlMode;
  node.baseUrlId = base.baseUrlId;
  node.baseUrl = base.baseUrl;
  return node;
}

export function createRequest(overrides: Record<string, unknown> = {}): WorkspaceNode {
  const id = "id" in overrides ? overrides.id : newId("rq");
  // Only a spread takes an own "__proto__" key as a field.
  const node = hasOwn(overrides, "__proto__") ? { ...requestRecord(id), ...overrides } : Object.assign(requestRecord(id), overrides);
  return applyBaseUrlMigration(node);
}

export function isContainer(node: unknown): boolean {
  return isObject(node) && CONTAINER_TYPES.includes(node.type as string);
}
export function isRequest(node: unknown): boolean {
  return isObject(node) && node.type === NODE_REQUEST;
}
export function isProject(node: unknown): boolean {
  return isObject(node) && node.type === NODE_PROJECT;
}

// ---------------------------------------------------------------- normalising

function storedId(value: unknown): string | null {
  if (typeof value === "string" && value !== "") return value;
  if (typeof value === "number" && Number.isFinite(value)) return String(value);
  return null;
}

function withoutKeys(obj: Record<string, unknown>, keys: readonly string[]): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const key of Object.keys(obj)) if (!keys.includes(key)) out[key] = obj[key];
  return out;
}

const NOT_ON_REQUESTS = new Set<string>([...LEGACY_LISTS, "children"]);

// The load path runs this for every request of the workspace, so it copies once.
const REQUEST_DEFAULT_KEYS = Object.keys(requestRecord("")).filter((key) => key !== "id");

// `type` stays on every record: it is what makes one a request without its other fields.
const FIRST_VALUES = Object.entries(requestRecord("")).filter(([key]) => key !== "type" && key !== "id");
// What JSON.stringify writes of an object's member.
const written = (v: unknown) => v !== undefined && typeof v !== "function" && typeof v !== "symbol";

/**
 * The first values of the request fields that every one of `records` writes, or null: a
 * record may then leave out a field at that value, as the native side reads a field a
 * request record lacks as the value under its key. A field some record does not write
 * stays on every record, so that its absence stays an absence.
 */
export function sharedFirstValues(records: readonly Record<string, unknown>[]): Record<string, unknown> | null {
  if (records.length === 0) return null;
  const kept = FIRST_VALUES.filter(([key]) => records.every((r) => written(r[key])));
  return kept.length > 0 ? Object.fromEntries(kept) : null;
}

/** `record` without the fields that hold their values in `defaults`. */
export function withoutFirstValues(record: Record<string, unknown>, defaults: Record<string, unknown>): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  // Records are plain objects: for-in sees their own fields only, and is the fastest here.
  for (const key in record) {
    const v = record[key];
    if (!hasOwn(defaults, key)) {
      out[key] = v;
      continue;
    }
    const first = defaults[key];
    if (v !== first && !(Array.isArray(first) && Array.isArray(v) && v.length === 0)) out[key] = v;
  }
  return out;
}

// Every request field present from the start: records of one fixed shape copy and compare
// far faster than records grown key by key.
function requestShape(): WorkspaceNode {
  return {
    id: "",
    type: NODE_REQUEST,
    name: undefined,
    method: undefined,
    endpoint: undefined,
    body: undefined,
    bodyType: undefined,
    params: undefined,
    headers: undefined,
    formData: undefined,
    urlEncodedFields: undefined,
    rawMime: undefined,
    rawBinaryBase64: undefined,
    graphQlQuery: undefined,
    graphQlVariables: undefined,
    graphQlOperationName: undefined,
    timeoutEnabled: undefined,
    timeoutMs: undefined,
    followRedirects: undefined,
    maxRedirects: undefined,
    enableCookieJar: undefined,
    insecureSsl: undefined,
    maxResponseEnabled: undefined,
    maxResponseMb: undefined,
    authMode: undefined,
    authTokenId: undefined,
    auth: undefined,
    baseUrlMode: undefined,
    baseUrlId: undefined,
    baseUrl: undefined,
    variables: undefined,
  };
}

function normalizeRequest(value: Record<string, unknown>): WorkspaceNode {
  const node = requestShape();
  let defaults: Record<string, unknown> | null = null;
  for (const key of REQUEST_DEFAULT_KEYS) {
    if (hasOwn(value, key)) node[key] = value[key];
    else node[key] = (defaults ??= requestRecord(""))[key];
  }
  for (const key in value) {
    if (!NOT_ON_REQUESTS.has(key) && !hasOwn(node, key) && hasOwn(value, key)) node[key] = value[key];
  }
  node.id = storedId(value.id) ?? newId("rq");
  node.type = NODE_REQUEST;
  return applyBaseUrlMigration(node);
}

function typeOf(obj: Record<string, unknown>, fallbackType: string): string {
  const declared = obj.type;
  if (declared === "collection") return NODE_FOLDER;
  if (declared === NODE_FOLDER || declared === NODE_REQUEST || declared === NODE_PROJECT) return declared;
  if (typeof obj.method === "string" || typeof obj.endpoint === "string" || typeof obj.bodyType === "string") {
    return NODE_REQUEST;
  }
  return fallbackType;
}

function normalizeChildren(obj: Record<string, unknown>): WorkspaceNode[] {
  const out: WorkspaceNode[] = [];
  const push = (list: unknown, fallback: string) => {
    if (!Array.isArray(list)) return;
    for (const item of list) {
      const node = normalizeNode(item, fallback);
      if (node) out.push(node);
    }
  };
  if (Array.isArray(obj.children)) {
    push(obj.children, NODE_FOLDER);
  } else {
    push(obj.collections, NODE_FOLDER);
    push(obj.folders, NODE_FOLDER);
    push(obj.requests, NODE_REQUEST);
  }
  return out;
}

/** A canonical node, or null for anything that is not an object. */
export function normalizeNode(value: unknown, fallbackType: string = NODE_FOLDER): WorkspaceNode | null {
  if (!isObject(value)) return null;
  const type = typeOf(value, fallbackType);
  if (type === NODE_REQUEST) {
    return normalizeRequest(value);
  }
  const children = normalizeChildren(value);
  const rest = withoutKeys(value, LEGACY_LISTS);
  if (type === NODE_PROJECT) {
    const baseUrls =
      Array.isArray(value.baseUrls) && value.baseUrls.length > 0
        ? value.baseUrls
        : [{ id: newId("bu"), name: "Default", value: typeof value.baseUrl === "string" ? value.baseUrl : "" }];
    // Credentials are kept as stored, whatever their scheme: the send path sends only the
    // schemes it knows, and blanking an unknown one here would erase its secret on the next save.
    const tokens = Array.isArray(value.tokens) ? value.tokens : [];
    const id = storedId(value.id) ?? newId("pj");
    return Object.assign({ id, name: "New Project", variables: [] }, rest, {
      id,
      type: NODE_PROJECT,
      baseUrls,
      tokens,
      children,
    }) as WorkspaceNode;
  }
  const id = storedId(value.id) ?? newId("fd");
  return Object.assign({ id, name: "New Folder" }, rest, { id, type: NODE_FOLDER, children }) as WorkspaceNode;
}

/** A list of canonical projects; anything at the top that is not a project is wrapped in one. */
export function normalizeWorkspace(value: unknown): WorkspaceNode[] {
  if (!Array.isArray(value)) return [];
  const out: WorkspaceNode[] = [];
  for (const item of value) {
    const node = normalizeNode(item, NODE_PROJECT);
    if (!node) continue;
    out.push(node.type === NODE_PROJECT ? node : createProject({ children: [node] }));
  }
  return out;
}

export function toFolder(node: WorkspaceNode): WorkspaceNode {
  if (node.type === NODE_FOLDER) return node;
  if (node.type === NODE_REQUEST) {
    const name = typeof node.name === "string" && node.name !== "" ? node.name : "Imported";
    return createFolder({ name, children: [node] });
  }
  const rest = withoutKeys(node, ["baseUrls", "tokens", "baseUrl"]);
  return { ...rest, type: NODE_FOLDER } as WorkspaceNode;
}

function blank(value: unknown): boolean {
  return value === undefined || value === null || String(value).trim() === "";
}

export function hasProjectSettings(node: WorkspaceNode): boolean {
  const urls = Array.isArray(node.baseUrls) ? node.baseUrls : [];
  const tokens = Array.isArray(node.tokens) ? node.tokens : [];
  return (
    urls.some((u) => isObject(u) && !blank(u.value)) ||
    tokens.some((t) => isObject(t) && (!blank(t.value) || !blank(t.username)))
  );
}

// ---------------------------------------------------------------- canonical forms

function normalizeAuthModeValue(mode: unknown): string {
  const m = String(mode ?? "").toLowerCase();
  return m === "request" || m === "none" ? m : "project";
}

function formRowsWithoutFiles(rows: unknown): unknown[] {
  if (!Array.isArray(rows)) return [];
  return rows.map((row) => {
    if (!isObject(row) || !("fileData" in row)) return row;
    const { fileData: _drop, ...rest } = row;
    return rest;
  });
}

/** Comparison text of everything a save keeps of a request but file bytes. */
export function canonicalRequestPayload(req: Record<string, unknown>): string {
  const base = normalizeBaseUrlFields(req);
  // The credential is completed with the defaults but keeps its own scheme and secret, so an
  // edit of a credential of a scheme this build does not know still counts as an edit.
  const auth = isObject(req.auth) ? { ...authDefaults(), ...req.auth } : null;
  return JSON.stringify({
    name: req.name ?? "",
    method: req.method ?? "GET",
    endpoint: req.endpoint ?? "",
    body: req.body ?? "",
    bodyType: req.bodyType || "json",
    params: req.params || [],
    headers: req.headers || [],
    formData: formRowsWithoutFiles(req.formData),
    urlEncodedFields: req.urlEncodedFields || [],
    rawMime: req.rawMime || "text/plain",
    graphQlQuery: req.graphQlQuery || "",
    graphQlVariables: req.graphQlVariables ?? "{}",
    graphQlOperationName: req.graphQlOperationName || "",
    timeoutEnabled: Boolean(req.timeoutEnabled),
    timeoutMs: req.timeoutMs || 1000,
    followRedirects: req.followRedirects !== false,
    maxRedirects: req.maxRedirects ?? 10,
    enableCookieJar: Boolean(req.enableCookieJar),
    insecureSsl: Boolean(req.insecureSsl),
    maxResponseEnabled: Boolean(req.maxResponseEnabled),
    maxResponseMb: req.maxResponseMb || 256,
    authMode: normalizeAuthModeValue(req.authMode),
    authTokenId: req.authTokenId || null,
    auth,
    baseUrlMode: base.baseUrlMode,
    baseUrlId: base.baseUrlId,
    baseUrl: base.baseUrl,
    variables: req.variables || [],
  });
}

/** Comparison text of the file bytes alone. */
export function canonicalBinaryPayload(req: Record<string, unknown>): string {
  const rows = Array.isArray(req.formData) ? req.formData : [];
  return JSON.stringify({
    rawBinaryBase64: req.rawBinaryBase64 || "",
    fileData: rows.map((row) => (isObject(row) ? [row.id ?? null, row.fileData || ""] : [null, ""])),
  });
}

/** The saved request fields, file bytes included, from the two comparison texts. */
export function mergeCanonicalPayload(first: string, second?: string | null): Record<string, unknown> {
  const fields = JSON.parse(first) as Record<string, unknown>;
  let binary: { rawBinaryBase64?: unknown; fileData?: unknown } | null = null;
  if (typeof second === "string") {
    try {
      binary = JSON.parse(second);
    } catch {
      binary = null;
    }
  }
  const pairs: unknown[] = binary && Array.isArray(binary.fileData) ? binary.fileData : [];
  const byId = new Map<unknown, unknown>();
  for (const p of pairs) if (Array.isArray(p) && !byId.has(p[0])) byId.set(p[0], p[1]);
  fields.rawBinaryBase64 = binary && typeof binary.rawBinaryBase64 === "string" ? binary.rawBinaryBase64 : "";
  if (Array.isArray(fields.formData)) {
    fields.formData = fields.formData.map((row, i) => {
      if (!isObject(row)) return row;
      const atIndex = pairs[i];
      const data = Array.isArray(atIndex) && atIndex[0] === (row.id ?? null) ? atIndex[1] : byId.get(row.id ?? null);
      return { ...row, fileData: typeof data === "string" ? data : "" };
    });
  }
  return fields;
}

// ---------------------------------------------------------------- re-identification

const ROW_LISTS = ["params", "headers", "formData", "urlEncodedFields", "baseUrls", "tokens"] as const;

function freshRows(node: Record<string, unknown>): void {
  for (const key of ROW_LISTS) {
    const list = node[key];
    if (Array.isArray(list)) node[key] = list.map((row) => (isObject(row) ? { ...row, id: newId("r") } : row));
  }
}

function reidentify(node: WorkspaceNode): void {
  node.id = newId(node.type === NODE_PROJECT ? "pj" : node.type === NODE_REQUEST ? "rq" : "fd");
  freshRows(node);
  if (Array.isArray(node.children)) for (const child of node.children) if (isObject(child)) reidentify(child);
}

function idsOf(list: unknown): unknown[] {
  return Array.isArray(list) ? list.map((row) => (isObject(row) ? row.id : undefined)) : [];
}

function repoint(node: WorkspaceNode, urlMap: Map<unknown, unknown>, tokenMap: Map<unknown, unknown>): void {
  if (urlMap.has(node.baseUrlId)) node.baseUrlId = urlMap.get(node.baseUrlId);
  if (tokenMap.has(node.authTokenId)) node.authTokenId = tokenMap.get(node.authTokenId);
  if (Array.isArray(node.children)) for (const child of node.children) if (isObject(child)) repoint(child, urlMap, tokenMap);
}

function pairIds(before: unknown[], after: unknown[]): Map<unknown, unknown> {
  const map = new Map<unknown, unknown>();
  before.forEach((id, i) => {
    if (id !== undefined && id !== null && id !== "" && after[i] !== undefined) map.set(id, after[i]);
  });
  return map;
}

/** A deep copy of a node and its subtree with fresh ids; a copied project's requests follow its environments and credentials. */
export function withFreshIds(node: WorkspaceNode): WorkspaceNode {
  const copy = structuredClone(node);
  const oldUrls = idsOf(copy.baseUrls);
  const oldTokens = idsOf(copy.tokens);
  reidentify(copy);
  if (copy.type === NODE_PROJECT && Array.isArray(copy.children)) {
    const urlMap = pairIds(oldUrls, idsOf(copy.baseUrls));
    const tokenMap = pairIds(oldTokens, idsOf(copy.tokens));
    for (const child of copy.children) if (isObject(child)) repoint(child, urlMap, tokenMap);
  }
  return copy;
}
