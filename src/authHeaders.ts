// Which credential a send uses, how it goes on the wire, and the copy of a send's
// headers that may be stored in the history.
import "./authTexts";
import { t } from "./i18n/t";
import { AUTH_TYPES, createAuthConfig, normalizeCredential } from "./workspace/model";
import type { ActiveIds } from "./workspace/activeIds";

export { createAuthConfig, normalizeCredential };

export const AUTH_MODE_PROJECT = "project";
export const AUTH_MODE_REQUEST = "request";
export const AUTH_MODE_NONE = "none";

export const AUTH_TYPE_OPTIONS: readonly { value: string; labelKey: string }[] = AUTH_TYPES.map((value) => ({
  value,
  labelKey: `auth.types.${value}`,
}));

/** Never translated: it is written into stored history rows. */
export const REDACTED = "[Mirevox] credential not kept in history";

export type Credential = Record<string, unknown>;
type Node = Record<string, unknown> | null | undefined;
type Ids = Pick<ActiveIds, "tokenId"> | null | undefined;
export type HeaderMap = Record<string, string>;

export function normalizeAuthMode(mode: unknown): "project" | "request" | "none" {
  const m = String(mode ?? "").toLowerCase();
  return m === AUTH_MODE_REQUEST || m === AUTH_MODE_NONE ? m : AUTH_MODE_PROJECT;
}

function tokensOf(project: Node): Credential[] {
  const list = project?.tokens;
  return Array.isArray(list) ? (list.filter((c) => c && typeof c === "object") as Credential[]) : [];
}

export function projectAuthOf(project: Node, activeIds: Ids): Credential | null {
  const id = activeIds?.tokenId;
  if (!id) return null;
  return tokensOf(project).find((c) => c.id === id) ?? null;
}

export function projectAuthFor(request: Node, project: Node, activeIds: Ids): Credential | null {
  const own = request?.authTokenId;
  const pinned = own ? tokensOf(project).find((c) => c.id === own) : undefined;
  return pinned ?? projectAuthOf(project, activeIds);
}

export function resolveRequestAuth(request: Node, project: Node, activeIds: Ids): Credential | null {
  switch (normalizeAuthMode(request?.authMode)) {
    case AUTH_MODE_NONE:
      return null;
    case AUTH_MODE_REQUEST: {
      const auth = request?.auth;
      return auth && typeof auth === "object" ? createAuthConfig(auth as Credential) : null;
    }
    default:
      return projectAuthFor(request, project, activeIds);
  }
}

export function authTypeOf(cred: Node): string {
  const type = cred?.authType;
  return type === undefined || type === null ? "bearer" : String(type).toLowerCase();
}

export function authUsesUsername(scheme: unknown): boolean {
  return String(scheme ?? "").toLowerCase() === "basic";
}

export function authTypeLabel(scheme: unknown): string {
  const s = String(scheme ?? "");
  return (AUTH_TYPES as readonly string[]).includes(s.toLowerCase()) ? t(`auth.types.${s.toLowerCase()}`) : s;
}

export function authSecretLabel(scheme: unknown): string {
  const s = String(scheme ?? "").toLowerCase();
  if (s === "basic") return t("auth.secret.password");
  if (s.startsWith("apikey")) return t("auth.secret.apiKey");
  if (s === "oauth_cc") return t("auth.secret.accessToken");
  return t("auth.secret.bearerToken");
}

function text(value: unknown): string {
  return value === undefined || value === null ? "" : String(value);
}

function base64Utf8(value: string): string {
  const bytes = new TextEncoder().encode(value);
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary);
}

/** An allow-list: only basic and bearer produce a header, so no other secret is sent as a bearer token. */
export function buildAuthorizationHeader(cred: Node): string | null {
  if (!cred) return null;
  const scheme = authTypeOf(cred);
  if (scheme === "basic") {
    const user = text(cred.username);
    const password = text(cred.value);
    if (!user && !password) return null;
    return `Basic ${base64Utf8(`${user}:${password}`)}`;
  }
  if (scheme === "bearer") {
    const value = text(cred.value);
    return value ? `Bearer ${value}` : null;
  }
  return null;
}

function findHeader(headers: HeaderMap, name: string): string | undefined {
  const lower = name.toLowerCase();
  return Object.keys(headers).find((k) => k.toLowerCase() === lower);
}

export function applyApiKeyHeader(cred: Node, headers: HeaderMap): HeaderMap {
  if (!cred || authTypeOf(cred) !== "apikey_header") return headers;
  const name = text(cred.apiKeyHeaderName).trim() || "X-Api-Key";
  const key = text(cred.value).trim();
  if (key && findHeader(headers, name) === undefined) headers[name] = key;
  return headers;
}

export function mergeCookieFromToken(cred: Node, headers: HeaderMap): HeaderMap {
  if (!cred || authTypeOf(cred) !== "apikey_cookie") return headers;
  const name = text(cred.apiKeyCookieName).trim() || "api_key";
  const key = text(cred.value).trim();
  if (!key) return headers;
  const pair = `${name}=${key}`;
  const existing = findHeader(headers, "cookie");
  if (existing === undefined) {
    headers.Cookie = pair;
  } else {
    const current = text(headers[existing]).trim();
    headers[existing] = current ? `${current}; ${pair}` : pair;
  }
  return headers;
}

export function tokenQueryParams(cred: Node): Record<string, string> {
  if (!cred || authTypeOf(cred) !== "apikey_query") return {};
  const name = text(cred.apiKeyQueryParam).trim() || "api_key";
  const key = text(cred.value).trim();
  return key ? { [name]: key } : {};
}

const ALWAYS_REDACTED = ["authorization", "proxy-authorization", "cookie"];

/**
 * A copy with credential headers and every value holding a secret replaced by REDACTED.
 * Secrets are compared trimmed as well, since a key is sent trimmed; `extraSecrets` are
 * further values never to store (those of variables marked secret).
 */
export function redactSecretHeaders(headers: unknown, cred: Node, extraSecrets: readonly string[] = []): HeaderMap {
  if (!headers || typeof headers !== "object" || Array.isArray(headers)) return {};
  const secrets = new Set<string>();
  const add = (s: string) => {
    if (!s.trim()) return;
    secrets.add(s);
    secrets.add(s.trim());
  };
  if (cred) {
    const built = buildAuthorizationHeader(cred);
    const afterSpace = built && built.includes(" ") ? built.slice(built.indexOf(" ") + 1) : "";
    for (const s of [text(cred.value), text(cred.oauthClientSecret), afterSpace]) add(s);
  }
  for (const s of extraSecrets) add(text(s));
  const list = [...secrets];
  const out: HeaderMap = {};
  for (const [name, raw] of Object.entries(headers as Record<string, unknown>)) {
    const value = text(raw);
    const hidden = ALWAYS_REDACTED.includes(name.trim().toLowerCase()) || list.some((s) => value.includes(s));
    out[name] = hidden ? REDACTED : value;
  }
  return out;
}
