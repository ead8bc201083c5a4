// OpenAPI 3.x (and folded Swagger 2.0) to one project: servers become environments,
// security schemes credentials without secrets, operations requests grouped into folders.
import { createProject, createRequest, type WorkspaceNode } from "../../../workspace/model";
import { emptyError, malformedError } from "../../errors";
import type { Budget } from "../../limits";
import { FORM_DECLARED, foldSwagger } from "./normalize";
import { createResolver, isObject, type Resolver } from "./refs";
import { boundedCopy, createSampleLimits, sampleFromSchema, type SampleLimits } from "./sample";
import { importId } from "../../ids";
import { warnBodyNotSent } from "../../refs";

type Obj = Record<string, unknown>;
import { VALUE_MAX, named, shown, type Warn } from "../../warnings";

export const METHODS = ["get", "put", "post", "delete", "options", "head", "patch", "trace"];
/** Steps all sampling of one import may take: the work is bounded by size, never by the clock. */
export const SAMPLING_BUDGET_STEPS = 1_000_000;
/** Text all sampled bodies of one import may reach. */
export const SAMPLING_BUDGET_CHARS = 2 * 1024 * 1024;

const text = (v: unknown) => (v === undefined || v === null ? "" : String(v));

export function detectOpenApi(doc: unknown): number {
  if (!isObject(doc)) return 0;
  if (text(doc.openapi).startsWith("3")) return 1;
  if (text(doc.swagger).startsWith("2")) return 1;
  if (isObject(doc.paths) && Object.keys(doc.paths).some((k) => k.startsWith("/"))) return 0.6;
  return 0;
}

interface Operation {
  path: string;
  method: string;
  op: Obj;
  params: unknown[];
  tag: string;
}

function collectOperations(doc: Obj, resolver: Resolver, budget: Budget): Operation[] {
  const out: Operation[] = [];
  const paths = isObject(doc.paths) ? doc.paths : {};
  for (const path of Object.keys(paths)) {
    const item = resolver.object(paths[path]).value;
    const shared = Array.isArray(item.parameters) ? item.parameters : [];
    for (const method of METHODS) {
      const op = resolver.resolve(item[method]).value;
      if (!isObject(op)) continue;
      budget.node();
      const own = Array.isArray(op.parameters) ? op.parameters : [];
      const tags = Array.isArray(op.tags) ? op.tags : [];
      out.push({ path, method, op, params: [...shared, ...own], tag: text(tags[0]).trim() });
    }
  }
  return out;
}

/** A value as the text of a row: objects as compact JSON, nothing as empty. */
function asText(value: unknown, limits: SampleLimits): string {
  if (value === undefined || value === null) return "";
  if (typeof value === "object") return JSON.stringify(boundedCopy(value, limits)) ?? "";
  return String(value);
}

/** The value of the first named example ({name: {value}}), resolved; undefined without one. */
function firstNamedExample(examples: unknown, resolver: Resolver): unknown {
  if (!isObject(examples)) return undefined;
  const first = Object.keys(examples)[0];
  if (first === undefined) return undefined;
  const entry = resolver.resolve(examples[first]).value;
  return isObject(entry) ? entry.value : undefined;
}

function sampleParameter(p: Obj, resolver: Resolver, limits: SampleLimits): unknown {
  if (p.example !== undefined) return p.example;
  if (isObject(p.examples) && Object.keys(p.examples).length > 0) return firstNamedExample(p.examples, resolver);
  return sampleFromSchema(p.schema !== undefined ? p.schema : p, resolver, limits);
}

export function sampleParameterValue(p: Obj, resolver: Resolver, limits: SampleLimits): string {
  const value = sampleParameter(p, resolver, limits);
  if (typeof value === "object" && value !== null) return "";
  return asText(value, limits);
}

/**
 * A named value as form fields by its declared style and explode (form, exploded, unless
 * declared): deepObject gives name[key]=… (name[]=… for list items), an exploded form
 * object one field per property, an exploded list one field per item, and unexploded
 * values are joined with ",", " " or "|".
 */
export function serializeField(name: string, value: unknown, style: string, explode: boolean, limits: SampleLimits): [string, string][] {
  // An empty list or object still shows the field, empty, rather than dropping it.
  if ((Array.isArray(value) && value.length === 0) || (isObject(value) && Object.keys(value).length === 0)) return [[name, ""]];
  if (style === "deepobject") {
    const out: [string, string][] = [];
    const walk = (key: string, v: unknown) => {
      if (Array.isArray(v)) v.forEach((item, i) => walk(isObject(item) || Array.isArray(item) ? `${key}[${i}]` : `${key}[]`, item));
      else if (isObject(v)) for (const k of Object.keys(v)) walk(`${key}[${k}]`, v[k]);
      else out.push([key, asText(v, limits)]);
    };
    walk(name, value);
    return out;
  }
  const sep = style === "spacedelimited" ? " " : style === "pipedelimited" ? "|" : ",";
  if (Array.isArray(value)) {
    if (explode) return value.map((item) => [name, asText(item, limits)]);
    return [[name, value.map((item) => asText(item, limits)).join(sep)]];
  }
  if (isObject(value) && style === "form") {
    if (explode) return Object.keys(value).map((k) => [k, asText(value[k], limits)]);
    return [[name, Object.keys(value).flatMap((k) => [k, asText(value[k], limits)]).join(",")]];
  }
  return [[name, asText(value, limits)]];
}

/** Style and explode of a parameter or an encoding entry: form, exploded, unless declared. */
function styleOf(spec: Obj): { style: string; explode: boolean } {
  const style = text(spec.style).toLowerCase() || "form";
  return { style, explode: typeof spec.explode === "boolean" ? spec.explode : style === "form" };
}

const JSON_TYPE = /^application\/(?:json|[^;]*\+json)(?:;|$)/i;

interface Sampling {
  resolver: Resolver;
  warn: Warn;
  spent: boolean;
  chars: number;
  steps: number;
}

/** `name` and `id`: the request's, as the tree shows it, for its warnings. */
function bodyFor(op: Obj, name: string, id: string, s: Sampling): { fields: Obj; headers: Obj[] } | null {
  const rb = s.resolver.object(op.requestBody).value;
  if (!isObject(rb.content)) return null;
  const types = Object.keys(rb.content);
  if (types.length === 0) return null;
  const chosen =
    types.find((t) => JSON_TYPE.test(t)) ??
    types.find((t) => t.toLowerCase().includes("x-www-form-urlencoded")) ??
    types.find((t) => t.toLowerCase().includes("multipart/form-data")) ??
    types[0];
  if (types.length > 1) {
    const detail = `${types.length} media types; ${shown(chosen)} was imported`;
    s.warn(`${named(name)} accepts ${detail}.`, { kind: "media-types", subject: name, item: id, detail });
  }
  const media = s.resolver.object(rb.content[chosen]).value;
  if (s.chars > SAMPLING_BUDGET_CHARS || s.steps > SAMPLING_BUDGET_STEPS) {
    s.spent = true;
    return { fields: { bodyType: JSON_TYPE.test(chosen) ? "json" : "raw", body: "" }, headers: [] };
  }
  const limits = createSampleLimits();
  const namedExample = media.example === undefined ? firstNamedExample(media.examples, s.resolver) : undefined;
  const sample =
    media.example !== undefined
      ? boundedCopy(media.example, limits)
      : namedExample !== undefined
        ? boundedCopy(namedExample, limits)
        : sampleFromSchema(media.schema, s.resolver, limits);
  s.chars += limits.chars;
  s.steps += limits.steps;
  if (limits.truncated) {
    s.warn(`${named(name)} has a schema or example too large to sample in full — its example body was cut short.`, { kind: "sample-cut", subject: name, item: id });
  }
  const lower = chosen.toLowerCase();
  if (lower.includes("x-www-form-urlencoded")) {
    const encoding = isObject(media.encoding) ? media.encoding : {};
    const rows = isObject(sample)
      ? Object.keys(sample).flatMap((k) => {
          const { style, explode } = styleOf(s.resolver.object(encoding[k]).value);
          return serializeField(k, sample[k], style, explode, limits).map(([key, value]) => ({ id: importId("r"), key, value, enabled: true }));
        })
      : [];
    return { fields: { bodyType: "x-www-form-urlencoded", body: "", urlEncodedFields: rows }, headers: [] };
  }
  if (lower.includes("multipart/form-data")) {
    const schema = s.resolver.object(media.schema).value;
    const props = isObject(schema.properties) ? schema.properties : {};
    const parts = Object.keys(props).map((k) => {
      const prop = s.resolver.object(props[k]).value;
      if (prop.format === "binary") {
        return { id: importId("r"), key: k, value: "", partType: "file", fileName: "", fileMime: "", fileData: "", enabled: true };
      }
      const value = isObject(sample) ? sample[k] : undefined;
      return { id: importId("r"), key: k, value: asText(value, limits), partType: "text", enabled: true };
    });
    return { fields: { bodyType: "form-data", body: "", formData: parts }, headers: [] };
  }
  const pretty = (v: unknown) => (v === undefined ? "" : (JSON.stringify(v, null, 2) ?? ""));
  if (JSON_TYPE.test(chosen)) return { fields: { bodyType: "json", body: pretty(sample) }, headers: [] };
  return {
    fields: { bodyType: "raw", rawMime: chosen, body: typeof sample === "string" ? sample : pretty(sample) },
    headers: [{ key: "Content-Type", value: chosen }],
  };
}

const SKIPPED_HEADERS = new Set(["accept", "content-type", "authorization"]);

function operationToRequest(o: Operation, s: Sampling): WorkspaceNode {
  const name =
    text(o.op.summary).trim().slice(0, 80) || text(o.op.operationId).trim().slice(0, 80) || `${o.method.toUpperCase()} ${o.path}`;
  const params: Obj[] = [];
  const headers: Obj[] = [];
  const limits = createSampleLimits();
  for (const raw of o.params) {
    const p = s.resolver.object(raw).value;
    const pname = text(p.name).trim();
    if (!pname) continue;
    const where = text(p.in).toLowerCase();
    if (where === "query") {
      const { style, explode } = styleOf(p);
      for (const [key, value] of serializeField(pname, sampleParameter(p, s.resolver, limits), style, explode, limits)) {
        params.push({ id: importId("r"), key, value, enabled: p.required === true });
      }
    } else if (where === "header" && !SKIPPED_HEADERS.has(pname.toLowerCase())) {
      headers.push({ id: importId("r"), key: pname, value: sampleParameterValue(p, s.resolver, limits), enabled: p.required === true });
    }
  }
  // Allocated first: warnings name the request by it, as two requests may share a name.
  const id = importId("rq");
  const declared = (o.op as { [FORM_DECLARED]?: string })[FORM_DECLARED];
  if (declared !== undefined) {
    const type = shown(declared);
    s.warn(`${named(name)} uploads a file in a form declared as ${type}; it was imported as multipart.`, { kind: "form-not-multipart", subject: name, item: id, detail: type });
  }
  const body = bodyFor(o.op, name, id, s);
  for (const h of body?.headers ?? []) {
    if (!headers.some((x) => text(x.key).toLowerCase() === "content-type")) headers.push({ id: importId("r"), ...h, enabled: true });
  }
  const query = params
    .filter((p) => p.enabled && p.key)
    .map((p) => `${encodeURIComponent(text(p.key))}=${encodeURIComponent(text(p.value))}`)
    .join("&");
  const node = createRequest({
    id,
    name,
    method: o.method.toUpperCase(),
    endpoint: query ? `${o.path}?${query}` : o.path,
    params,
    headers,
    ...(body?.fields ?? {}),
  });
  warnBodyNotSent(node, s.warn);
  return node;
}

/** Segments every path begins with (an API under /v1 and nothing else); empty when they differ. */
export function sharedPrefix(paths: readonly string[]): string[] {
  let prefix: string[] | null = null;
  for (const path of paths) {
    const segs = path.split("/").filter((x) => x !== "");
    if (prefix === null) prefix = segs;
    else {
      let n = 0;
      while (n < prefix.length && n < segs.length && prefix[n] === segs[n]) n += 1;
      prefix = prefix.slice(0, n);
    }
    if (prefix.length === 0) break;
  }
  return prefix ?? [];
}

/** A request's folder: its tag, else the first path segment after the shared prefix that is not a template. */
function groupOf(o: Operation, prefixLength: number): string {
  if (o.tag) return o.tag;
  const segs = o.path.split("/").filter((x) => x !== "");
  const plain = (x: string) => !x.startsWith("{");
  return segs.slice(prefixLength).find(plain) ?? segs.find(plain) ?? "Requests";
}

export function serversToBaseUrls(servers: unknown, warn: Warn): Obj[] {
  const out: Obj[] = [];
  for (const server of Array.isArray(servers) ? servers : []) {
    const entry: Obj = typeof server === "string" ? { url: server } : isObject(server) ? server : {};
    let url = text(entry.url).trim().replace(/\/+$/, "");
    const vars = isObject(entry.variables) ? entry.variables : {};
    for (const [name, def] of Object.entries(vars)) {
      const d = isObject(def) ? def : {};
      const value = d.default !== undefined ? text(d.default) : Array.isArray(d.enum) && d.enum.length > 0 ? text(d.enum[0]) : null;
      if (value === null) {
        warn(`Server variable ${named(name)} has no default and was left in the URL.`, { kind: "server-variable", subject: name });
        continue;
      }
      url = url.split(`{${name}}`).join(value);
    }
    if (!url) continue;
    const description = text(entry.description).trim().slice(0, 40);
    out.push({ id: importId("bu"), name: description || (out.length === 0 ? "Default" : `Server ${out.length + 1}`), value: url });
  }
  return out.length > 0 ? out : [{ id: importId("bu"), name: "Default", value: "" }];
}

export function securityToTokens(schemes: unknown, resolver: Resolver, warn: Warn): Obj[] {
  const out: Obj[] = [];
  const all = isObject(schemes) ? schemes : {};
  for (const key of Object.keys(all)) {
    const s = resolver.object(all[key]).value;
    const base = { id: importId("tk"), name: key.slice(0, 40), username: "", value: "" };
    const type = text(s.type);
    if (type === "http") {
      const scheme = text(s.scheme).toLowerCase();
      if (scheme === "basic") out.push({ ...base, authType: "basic" });
      else if (scheme === "bearer") out.push({ ...base, authType: "bearer" });
      else {
        const detail = `HTTP ${shown(text(s.scheme))}`;
        warn(`Security scheme ${named(key)} uses ${detail}, which has no Mirevox equivalent.`, { kind: "scheme-http", subject: key, detail });
      }
    } else if (type === "apiKey") {
      const where = text(s.in).toLowerCase();
      if (where === "header") out.push({ ...base, authType: "apikey_header", apiKeyHeaderName: text(s.name) || "X-Api-Key" });
      else if (where === "query") out.push({ ...base, authType: "apikey_query", apiKeyQueryParam: text(s.name) || "api_key" });
      else if (where === "cookie") out.push({ ...base, authType: "apikey_cookie", apiKeyCookieName: text(s.name) || "api_key" });
    } else if (type === "oauth2") {
      const flows = isObject(s.flows) ? s.flows : {};
      const cc = isObject(flows.clientCredentials) ? flows.clientCredentials : null;
      if (cc) {
        const scopes = isObject(cc.scopes) ? Object.keys(cc.scopes).join(" ") : "";
        out.push({ ...base, authType: "oauth_cc", oauthTokenUrl: text(cc.tokenUrl), oauthScopes: scopes });
      } else {
        warn(`Security scheme ${named(key)} uses an OAuth flow that needs a browser redirect, which Mirevox does not support yet.`, { kind: "scheme-oauth", subject: key });
      }
    } else {
      const detail = `type ${named(type, VALUE_MAX)}`;
      warn(`Security scheme ${named(key)} has ${detail}, which was not imported.`, { kind: "scheme-type", subject: key, detail });
    }
  }
  return out.length > 0 ? out : [{ id: importId("tk"), name: "Default", authType: "bearer", username: "", value: "" }];
}

export function readOpenApi(input: unknown, budget: Budget, warn: Warn): { scope: "project"; nodes: WorkspaceNode[] } {
  if (!isObject(input)) throw malformedError("That does not look like an OpenAPI document.");
  const resolver = createResolver(input, warn);
  const doc = foldSwagger(input, resolver);
  const operations = collectOperations(doc, resolver, budget);
  if (operations.length === 0) throw emptyError();
  const sampling: Sampling = { resolver, warn, spent: false, chars: 0, steps: 0 };
  const folders = new Map<string, WorkspaceNode>();
  const prefixLength = sharedPrefix(operations.map((o) => o.path)).length;
  for (const o of operations) {
    const key = groupOf(o, prefixLength);
    let folder = folders.get(key);
    if (!folder) {
      budget.node();
      folder = { id: importId("fd"), type: "folder", name: key, children: [] };
      folders.set(key, folder);
    }
    folder.children!.push(operationToRequest(o, sampling));
  }
  if (sampling.spent) {
    warn("Example bodies reached the size allowed for one import, so the remaining request bodies were left empty.");
  }
  const info = isObject(doc.info) ? doc.info : {};
  const components = resolver.object(doc.components).value;
  const groups = [...folders.values()];
  const project = createProject({
    id: importId("pj"),
    name: text(info.title).trim() || "Imported API",
    baseUrls: serversToBaseUrls(doc.servers, warn),
    tokens: securityToTokens(components.securitySchemes, resolver, warn),
    children: groups.length === 1 ? groups[0].children : groups,
  });
  budget.node();
  return { scope: "project", nodes: [project] };
}
