// Turns a stored request into the one record the native side sends: variables expanded,
// base URL and credential chosen, headers decided, body mode picked. The stored request
// stays symbolic; only the copy made here for one send is expanded.
import { defaultRequestHeaders, requestDefaults, type RequestDefaults } from "../appSettings";
import {
  applyApiKeyHeader,
  buildAuthorizationHeader,
  mergeCookieFromToken,
  resolveRequestAuth,
  tokenQueryParams,
  type Credential,
  type HeaderMap,
} from "../authHeaders";
import { buildFullUrl, resolveRequestBaseUrl } from "../baseUrls";
import type { ActiveIds } from "../workspace/activeIds";

export type RequestLike = Record<string, unknown>;

export const GRAPHQL_VARIABLES_ERROR = "Invalid GraphQL variables JSON";

const BODY_METHODS = new Set(["POST", "PUT", "PATCH", "DELETE", "OPTIONS"]);

export function methodMaySendEntityBody(method: unknown): boolean {
  return BODY_METHODS.has(String(method ?? "").toUpperCase());
}

function text(value: unknown): string {
  return value === undefined || value === null ? "" : String(value);
}

function hasName(headers: HeaderMap, name: string): boolean {
  const lower = name.toLowerCase();
  return Object.keys(headers).some((k) => k.toLowerCase() === lower);
}

function rowsOf(value: unknown): Record<string, unknown>[] {
  return Array.isArray(value) ? (value.filter((r) => r && typeof r === "object") as Record<string, unknown>[]) : [];
}

// An empty body goes out as no body at all, so it is labelled with no type either; the
// test follows what the native builders skip.
function bodyHasBytes(request: RequestLike, bodyType: string): boolean {
  switch (bodyType) {
    case "graphql":
      return true;
    case "x-www-form-urlencoded":
      return rowsOf(request.urlEncodedFields).some((r) => r.enabled !== false && typeof r.key === "string" && r.key.trim() !== "");
    case "raw":
      if ((text(request.rawMime) || "text/plain") === "application/octet-stream") return text(request.rawBinaryBase64).trim() !== "";
      return text(request.body) !== "";
    default:
      return text(request.body) !== "";
  }
}

export function buildOutboundHeaders(
  request: RequestLike,
  credential: Credential | null,
  method: unknown,
  defaults: HeaderMap = defaultRequestHeaders(),
): HeaderMap {
  const headers: HeaderMap = { ...defaults };
  for (const row of rowsOf(request.headers)) {
    if (row.enabled === false) continue;
    const key = text(row.key).trim();
    if (!key) continue;
    headers[key] = text(row.value);
  }
  const authorization = buildAuthorizationHeader(credential);
  if (authorization && !hasName(headers, "authorization")) headers.Authorization = authorization;
  applyApiKeyHeader(credential, headers);
  mergeCookieFromToken(credential, headers);
  const bodyType = text(request.bodyType) || "json";
  if (methodMaySendEntityBody(method) && !hasName(headers, "content-type") && bodyHasBytes(request, bodyType)) {
    if (bodyType === "json" || bodyType === "graphql") headers["Content-Type"] = "application/json";
    else if (bodyType === "x-www-form-urlencoded") headers["Content-Type"] = "application/x-www-form-urlencoded";
    else if (bodyType === "raw") headers["Content-Type"] = text(request.rawMime) || "text/plain";
  }
  return headers;
}

export type ProxyRecord = Record<string, unknown>;
export type PayloadResult = { ok: true; payload: ProxyRecord } | { ok: false; error: string };

function graphQlBody(request: RequestLike): string | null {
  const raw = request.graphQlVariables;
  let variables: unknown = {};
  if (typeof raw === "string") {
    const trimmed = raw.trim();
    try {
      variables = JSON.parse(trimmed || "{}");
    } catch {
      return null;
    }
  } else if (raw && typeof raw === "object") {
    variables = raw;
  }
  const envelope: Record<string, unknown> = { query: text(request.graphQlQuery), variables };
  const operationName = text(request.graphQlOperationName).trim();
  if (operationName) envelope.operationName = operationName;
  return JSON.stringify(envelope);
}

function timeoutOf(request: RequestLike, defaults: RequestDefaults): number {
  if (request.timeoutEnabled) return Number(request.timeoutMs) || 1000;
  return defaults.timeoutEnabled ? defaults.timeoutMs : 0;
}

function maxResponseBytesOf(request: RequestLike, defaults: RequestDefaults): number {
  let megabytes = 0;
  if (request.maxResponseEnabled) {
    const rounded = Math.round(Number(request.maxResponseMb) || 0);
    megabytes = Number(request.maxResponseMb) ? Math.max(1, rounded) : 256;
  } else if (defaults.maxResponseEnabled) {
    megabytes = defaults.maxResponseMb;
  }
  return megabytes * 1048576;
}

export function buildProxyPayload(
  request: RequestLike,
  fullUrl: string,
  headers: HeaderMap,
  credential: Credential | null,
  defaults: RequestDefaults = requestDefaults(),
): PayloadResult {
  const payload: ProxyRecord = {
    url: fullUrl,
    method: request.method,
    headers,
    params: tokenQueryParams(credential),
    insecureSsl: Boolean(request.insecureSsl),
    timeoutMs: timeoutOf(request, defaults),
    followRedirects: request.followRedirects !== false,
    maxRedirects: request.maxRedirects ?? defaults.maxRedirects,
    enableCookieJar: Boolean(request.enableCookieJar),
    maxResponseBytes: maxResponseBytesOf(request, defaults),
  };
  const body = { bodyMode: "json", body: null as unknown, bodyBase64: null as unknown, formData: null as unknown, urlEncodedFields: null as unknown };
  const bodyType = text(request.bodyType) || "json";
  if (!methodMaySendEntityBody(request.method)) {
    // no body at all
  } else if (bodyType === "form-data") {
    body.bodyMode = "multipart";
    body.formData = Array.isArray(request.formData) ? request.formData : [];
  } else if (bodyType === "x-www-form-urlencoded") {
    body.bodyMode = "urlencoded";
    body.urlEncodedFields = Array.isArray(request.urlEncodedFields) ? request.urlEncodedFields : [];
  } else if (bodyType === "raw") {
    body.bodyMode = "raw";
    if ((text(request.rawMime) || "text/plain") === "application/octet-stream") {
      body.bodyBase64 = text(request.rawBinaryBase64).trim() || null;
    } else {
      body.body = text(request.body);
    }
  } else if (bodyType === "graphql") {
    const envelope = graphQlBody(request);
    if (envelope === null) return { ok: false, error: GRAPHQL_VARIABLES_ERROR };
    body.body = envelope;
  } else {
    body.body = text(request.body);
  }
  return { ok: true, payload: { ...payload, ...body } };
}

/** How a send reads the variables in scope; the variables context supplies the real one. */
export interface SendVariables {
  expandRequest(request: RequestLike): RequestLike;
  expandAuth(credential: Credential | null): Credential | null;
  expandText(value: string): string;
  /** Expanded values of the variables marked secret, with their names. */
  secrets(): { name: string; value: string }[];
  /** True once an expansion of this send reached its size bound and left references as written. */
  limited?(): boolean;
}

export const NO_VARIABLES: SendVariables = {
  expandRequest: (request) => request,
  expandAuth: (credential) => credential,
  expandText: (value) => value,
  secrets: () => [],
};

export interface PreparedSend {
  payload: ProxyRecord;
  fullUrl: string;
  headers: HeaderMap;
  credential: Credential | null;
  /** The base URL's label, else its expanded value. */
  baseUrlLabel: string;
  method: string;
  /** The expanded base URL put in front of the endpoint ("" for none). */
  prefix: string;
  /** The endpoint is a whole URL of its own, so a prefix in front of it makes a broken one. */
  endpointIsUrl: boolean;
  /** Some references were sent as written: an expansion reached its size bound. */
  expansionLimited: boolean;
}

const WHOLE_URL = /^\s*[a-z][a-z0-9+.-]*:\/\//i;

export function prepareSend(
  request: RequestLike,
  project: Record<string, unknown> | null | undefined,
  activeIds: ActiveIds,
  variables: SendVariables = NO_VARIABLES,
): { ok: true; prepared: PreparedSend } | { ok: false; error: string } {
  const expanded = variables.expandRequest(request);
  const base = resolveRequestBaseUrl(expanded, project, activeIds);
  const prefix = variables.expandText(base.value);
  const credential = variables.expandAuth(resolveRequestAuth(expanded, project, activeIds));
  const fullUrl = buildFullUrl(prefix, expanded.endpoint);
  const headers = buildOutboundHeaders(expanded, credential, expanded.method);
  const result = buildProxyPayload(expanded, fullUrl, headers, credential);
  if (!result.ok) return result;
  return {
    ok: true,
    prepared: {
      payload: result.payload,
      fullUrl,
      headers,
      credential,
      baseUrlLabel: base.label ?? prefix,
      method: text(expanded.method),
      prefix,
      endpointIsUrl: WHOLE_URL.test(text(expanded.endpoint)),
      expansionLimited: variables.limited?.() ?? false,
    },
  };
}
