// Which base URL prefixes a request's endpoint, and what the chip beside it shows.
import "./baseUrlsTexts";
import type { ActiveIds } from "./workspace/activeIds";

export const BASE_URL_MODE_PROJECT = "project";
export const BASE_URL_MODE_CUSTOM = "custom";
export const LEGACY_BASE_URL_MODE_PINNED = "pinned";
export const LEGACY_BASE_URL_MODE_NONE = "none";

export interface BaseUrlRecord {
  id: string;
  name?: string;
  value?: string;
  [key: string]: unknown;
}

type Node = Record<string, unknown> | null | undefined;
type Ids = Pick<ActiveIds, "urlId"> | null | undefined;

export function normalizeBaseUrlMode(mode: unknown): "project" | "custom" {
  const m = String(mode ?? "").toLowerCase();
  return m === BASE_URL_MODE_CUSTOM || m === LEGACY_BASE_URL_MODE_NONE ? BASE_URL_MODE_CUSTOM : BASE_URL_MODE_PROJECT;
}

function envsOf(project: Node): BaseUrlRecord[] {
  const list = project?.baseUrls;
  return Array.isArray(list) ? (list.filter((e) => e && typeof e === "object") as BaseUrlRecord[]) : [];
}

export function projectBaseUrlOf(project: Node, activeIds: Ids): BaseUrlRecord | null {
  const envs = envsOf(project);
  const urlId = activeIds?.urlId;
  return (urlId ? envs.find((e) => e.id === urlId) : undefined) ?? envs[0] ?? null;
}

export function requestBaseUrlOf(project: Node, request: Node): BaseUrlRecord | null {
  const id = request?.baseUrlId;
  if (!id) return null;
  return envsOf(project).find((e) => e.id === id) ?? null;
}

export interface ResolvedBaseUrl {
  value: string;
  mode: "project" | "custom";
  envId: string | null;
  label: string | null;
  labelKey: string | null;
  titleKey: string;
  titleVars: Record<string, unknown>;
  isOverride: boolean;
  missing: boolean;
}

function text(value: unknown): string {
  return value === undefined || value === null ? "" : String(value);
}

export function resolveRequestBaseUrl(request: Node, project: Node, activeIds: Ids): ResolvedBaseUrl {
  if (normalizeBaseUrlMode(request?.baseUrlMode) === BASE_URL_MODE_CUSTOM) {
    const retired = String(request?.baseUrlMode ?? "").toLowerCase() === LEGACY_BASE_URL_MODE_NONE;
    const value = retired ? "" : text(request?.baseUrl).trim();
    return {
      value,
      mode: BASE_URL_MODE_CUSTOM,
      envId: null,
      label: value || null,
      labelKey: value ? null : "main.baseUrl.custom.none",
      titleKey: value ? "main.baseUrl.custom.title" : "main.baseUrl.custom.noneTitle",
      titleVars: value ? { value } : {},
      isOverride: true,
      missing: false,
    };
  }
  const own = requestBaseUrlOf(project, request);
  const selected = projectBaseUrlOf(project, activeIds);
  const env = own ?? selected;
  if (!env) {
    return {
      value: "",
      mode: BASE_URL_MODE_PROJECT,
      envId: null,
      label: null,
      labelKey: "main.baseUrl.noEnvironment",
      titleKey: "main.baseUrl.noEnvironmentTitle",
      titleVars: {},
      isOverride: false,
      missing: true,
    };
  }
  const value = text(env.value);
  const name = text(env.name);
  const label = name || value || null;
  return {
    value,
    mode: BASE_URL_MODE_PROJECT,
    envId: env.id ?? null,
    label,
    labelKey: label ? null : "main.baseUrl.unnamed",
    titleKey: own ? "main.baseUrl.using" : "main.baseUrl.following",
    titleVars: { name: name || null, url: value || null },
    isOverride: !!own && own.id !== selected?.id,
    missing: value === "",
  };
}

/** The base followed by the endpoint. Spaces at either end of either part cannot be meant, and
 * between the two they would break the URL ("http://h:8080  /a" reads as a bad port): they go. */
export function buildFullUrl(base: unknown, endpoint: unknown): string {
  return text(base).trim() + text(endpoint).trim();
}
