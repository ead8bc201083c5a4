// Postman collections (v2.0 and v2.1) to projects: folders and requests one to one, walked
// without recursion and charged to the import's budget.
import { createAuthConfig, createProject, createRequest, type WorkspaceNode } from "../../../workspace/model";
import { emptyError, malformedError } from "../../errors";
import type { Budget } from "../../limits";
import { warnBodyNotSent, warnFilesNotCarried } from "../../refs";
import { postmanBodyToRequest } from "./body";
import { BASE_URL_ALIASES, SCOPE_VAR, authEntries, fileSource, isObject, isReservedVar, projectBaseUrlVar, text } from "./shared";
import { endpointOf, postmanUrlToEndpoint } from "./url";
import { importId } from "../../ids";

import { VALUE_MAX, named, namedList, shown, type Warn } from "../../warnings";
type Obj = Record<string, unknown>;

export function unwrapCollection(json: unknown): unknown {
  return isObject(json) && isObject(json.collection) ? json.collection : json;
}

const SCHEMA_HOSTS = ["schema.getpostman.com", "schema.postman.com", "getpostman.com"];

function namesPostmanSchema(schema: unknown): boolean {
  const s = text(schema).toLowerCase();
  return SCHEMA_HOSTS.some((h) => s.includes(h)) || /postman[^/\s]*\/json\/collection\/v?2\./.test(s);
}

export function detectPostman(json: unknown): number {
  const root = unwrapCollection(json);
  if (!isObject(root)) return 0;
  const info = root.info;
  if (isObject(info) && namesPostmanSchema(info.schema)) return 1;
  if (isObject(info) && info._postman_id !== undefined && info._postman_id !== null && Array.isArray(root.item)) return 0.95;
  if (isObject(info) && Array.isArray(root.item)) return 0.7;
  if (Array.isArray(root.item) && root.item.some((i) => isObject(i) && ("request" in i || Array.isArray(i.item)))) return 0.5;
  return 0;
}

function defaultToken(): Obj {
  return { id: importId("tk"), name: "Default", authType: "bearer", username: "", value: "" };
}

/** The credential fields of a Postman auth block; null for a type Mirevox has no credential for. */
function authToCredential(auth: Obj): Obj | null {
  const type = text(auth.type).toLowerCase();
  const entries = authEntries(auth, type);
  const get = (key: string) => text(entries.get(key));
  switch (type) {
    case "bearer":
      return { authType: "bearer", username: "", value: get("token") };
    case "basic":
      return { authType: "basic", username: get("username"), value: get("password") };
    case "apikey": {
      const key = get("key");
      const where = get("in").toLowerCase();
      if (where === "query") return { authType: "apikey_query", username: "", apiKeyQueryParam: key || "api_key", value: get("value") };
      // The writer sends a cookie key as a Cookie header holding name=value.
      const cookie = /^([^=;\s]+)=(.*)$/.exec(get("value"));
      if (key.toLowerCase() === "cookie" && cookie) {
        return { authType: "apikey_cookie", username: "", apiKeyCookieName: cookie[1], value: cookie[2] };
      }
      return { authType: "apikey_header", username: "", apiKeyHeaderName: key || "X-Api-Key", value: get("value") };
    }
    case "oauth2": {
      // A token Postman already holds is sent as it stands; getting a new one is left to the user.
      const token = get("accessToken");
      const where = get("addTokenTo").toLowerCase();
      const prefix = get("headerPrefix").trim().toLowerCase();
      if (token === "") return null;
      if ((where === "" || where === "header") && (prefix === "" || prefix === "bearer")) return { authType: "bearer", username: "", value: token };
      if (where === "queryparams") return { authType: "apikey_query", username: "", apiKeyQueryParam: "access_token", value: token };
      return null;
    }
    default:
      return null;
  }
}

/** The project a collection's auth is read for, by its name and id. */
interface ProjectRef {
  name: string;
  id: string;
}

function authToProjectToken(auth: unknown, project: ProjectRef, warn: Warn): Obj {
  if (!isObject(auth)) return defaultToken();
  const type = text(auth.type).toLowerCase();
  if (type === "" || type === "noauth") return defaultToken();
  const fields = authToCredential(auth);
  if (fields) return { ...defaultToken(), ...fields };
  // A workspace export holds one such auth per project: the line names each project.
  warn(`${named(project.name)} has the collection auth type ${named(text(auth.type), VALUE_MAX)}, which is not supported — set auth on the project manually.`, {
    kind: "collection-auth-type",
    subject: project.name,
    item: project.id,
    detail: shown(text(auth.type)),
  });
  return defaultToken();
}

/**
 * The auth a request runs with in Postman (its own, else the nearest folder's) as the
 * request's auth fields: its own credential, or none. Without one it follows the project.
 */
function requestAuthFields(auth: unknown, name: string, id: string, warn: Warn): Obj {
  if (!isObject(auth)) return {};
  const type = text(auth.type).toLowerCase();
  if (type === "") return {};
  if (type === "noauth") return { authMode: "none" };
  const fields = authToCredential(auth);
  if (fields) return { authMode: "request", authTokenId: null, auth: createAuthConfig(fields) };
  warn(`${named(name)} uses Postman auth type ${named(text(auth.type), VALUE_MAX)}, which Mirevox does not support — it is sent without authentication.`, {
    kind: "auth-type",
    subject: name,
    item: id,
    detail: shown(text(auth.type)),
  });
  return { authMode: "none" };
}

interface Walk {
  budget: Budget;
  warn: Warn;
  /** Origins the requests named, in the order met, but for the project's base URL reference. */
  origins: Map<WorkspaceNode, string>;
  /** Lower-cased names of the variables whose reference stands for the project's base URL. */
  base: Set<string>;
  /**
   * The credential made from the collection's own auth, which Postman sends with every
   * request that has none of its own: those requests pin it, since a project's credential
   * is otherwise only sent once the user selects it.
   */
  pin?: string;
  /** The collection's (or workspace project's) own auth block. */
  auth?: Obj;
  /** The requests a pre-request script of their own or of a folder runs before. */
  scripted: { name: string; id: string }[];
}

/** The project credential from a collection's auth, and the pin its requests take when that auth sends something. */
function projectCredential(auth: unknown, project: ProjectRef, warn: Warn): { token: Obj; pin?: string } {
  const token = authToProjectToken(auth, project, warn);
  const sends = isObject(auth) && authToCredential(auth) !== null;
  return sends ? { token, pin: text(token.id) } : { token };
}

const PRUNED_METHODS = new Set(["GET", "COPY", "HEAD", "PURGE", "UNLOCK"]);

/** What a folder passes down to the requests under it. */
interface Inherited {
  /** The nearest folder's auth block, when one set it. */
  auth?: Obj;
  /** Postman sends the body of a GET (and the other pruned methods) only when body pruning is off. */
  sendsGetBody: boolean;
  /** A folder above runs a pre-request script. */
  script?: boolean;
}

/** Whether a collection, folder or request item runs a pre-request script. */
function hasPrerequest(item: Obj): boolean {
  return (Array.isArray(item.event) ? item.event : []).some((e) => {
    if (!isObject(e) || e.disabled === true || text(e.listen).toLowerCase() !== "prerequest" || !isObject(e.script)) return false;
    const exec = e.script.exec;
    return (Array.isArray(exec) ? exec.map(text).join("\n") : text(exec)).trim() !== "";
  });
}

/** Whether Postman signs with a scheme that has no credential here. */
function signsWithout(auth: Obj | undefined): boolean {
  const type = text(auth?.type).toLowerCase();
  return auth !== undefined && type !== "" && type !== "noauth" && authToCredential(auth) === null;
}

/** An auth block that decides something; "inherit" (or none) leaves it to the parent. */
function authBlock(auth: unknown): Obj | undefined {
  return isObject(auth) && text(auth.type).toLowerCase() !== "inherit" ? auth : undefined;
}

function inherit(item: Obj, outer: Inherited): Inherited {
  const behavior = isObject(item.protocolProfileBehavior) ? item.protocolProfileBehavior : {};
  return {
    auth: authBlock(item.auth) ?? outer.auth,
    sendsGetBody: typeof behavior.disableBodyPruning === "boolean" ? behavior.disableBodyPruning : outer.sendsGetBody,
    script: outer.script || hasPrerequest(item),
  };
}

function contentTypeOf(headers: readonly { key: string; value: string; enabled: boolean }[]): string {
  return headers.find((h) => h.enabled && h.key.trim().toLowerCase() === "content-type")?.value.trim() ?? "";
}

function toRequest(item: Obj, walk: Walk, outer: Inherited): WorkspaceNode {
  const name = text(item.name).trim() || "Request";
  // Allocated first: warnings name the request by it, as two requests may share a name.
  const id = importId("rq");
  const request = item.request;
  const own = inherit(item, outer);
  const postmanAuth = authBlock(isObject(request) ? request.auth : undefined) ?? own.auth;
  const auth = requestAuthFields(postmanAuth, name, id, walk.warn);
  if (!("authMode" in auth) && walk.pin) auth.authTokenId = walk.pin;
  if (own.script) walk.scripted.push({ name, id });
  if (typeof request === "string") {
    const ep = postmanUrlToEndpoint(request);
    const node = createRequest({
      id,
      name,
      method: "GET",
      endpoint: endpointOf(ep),
      params: rowsWithIds(ep.rows),
      ...auth,
    });
    noteOrigin(node, ep.origin, walk);
    return node;
  }
  const req: Obj = isObject(request) ? request : {};
  const ep = postmanUrlToEndpoint(req.url);
  // Postman replaces an Authorization row with what its scheme signs; where that scheme is
  // sent without a credential here, the row is stale and goes out turned off.
  const stale = signsWithout(postmanAuth ?? walk.auth);
  const headers = (Array.isArray(req.header) ? req.header : []).filter(isObject).map((h) => ({
    id: importId("r"),
    key: text(h.key),
    value: text(h.value),
    enabled: h.disabled !== true && !(stale && text(h.key).trim().toLowerCase() === "authorization"),
  }));
  const node = createRequest({
    id,
    name,
    method: text(req.method).trim().toUpperCase() || "GET",
    endpoint: endpointOf(ep),
    params: rowsWithIds(ep.rows),
    headers,
    ...postmanBodyToRequest(req.body, contentTypeOf(headers)),
    ...auth,
  });
  // Postman leaves out the body of these methods unless body pruning is off.
  if (own.sendsGetBody || !PRUNED_METHODS.has(text(node.method))) warnBodyNotSent(node, walk.warn);
  // A collection holds a file's path, never its bytes.
  warnFilesNotCarried(node, walk.warn);
  if (isObject(req.body) && req.body.disabled === true) {
    if (text(req.body.mode) !== "") walk.warn(`${named(name)} has its body turned off, so Postman sends none; it was imported without a body.`, { kind: "body-off", subject: name, item: id });
  } else if (isObject(req.body) && text(req.body.mode).toLowerCase() === "file") {
    // A body that names no file goes empty, as the runner sends it: nothing was lost.
    const src = shown((isObject(req.body.file) ? fileSource(req.body.file.src) : "").split(/[\\/]/).pop() ?? "");
    if (src !== "") {
      walk.warn(`${named(name)} sends a file (${src}) as its body; an import carries file names, not contents, so the body is empty — pick the file on the request before sending.`, { kind: "file-body", subject: name, item: id, detail: src });
    }
  } else if (isObject(req.body) && node.bodyType === "form-data") {
    warnTypedTextParts(req.body, name, id, walk.warn);
  }
  noteOrigin(node, ep.origin, walk);
  return node;
}

/** Text parts Postman sends with a Content-Type of their own, which a text part here cannot carry. */
function warnTypedTextParts(body: Obj, name: string, id: string, warn: Warn): void {
  const typed = (Array.isArray(body.formdata) ? body.formdata : []).filter(
    (r): r is Obj => isObject(r) && text(r.type) !== "file" && r.disabled !== true && text(r.contentType).trim() !== "",
  );
  if (typed.length === 0) return;
  const one = typed.length === 1;
  const list = namedList(typed.map((r) => `${shown(text(r.key))} (${shown(text(r.contentType).trim())})`));
  const detail = namedList(typed.map((r) => `${shown(text(r.key))} as ${shown(text(r.contentType).trim())}`));
  warn(`${named(name)} gives its form ${one ? "part" : "parts"} ${list} a Content-Type of ${one ? "its" : "their"} own; Mirevox sends text parts without one.`, { kind: "typed-parts", subject: name, item: id, detail });
}

// A host given as another variable (`{{apiUrl}}/users`) is that variable's URL, not the
// project's: the request keeps it as its own base URL.
function noteOrigin(node: WorkspaceNode, origin: string, walk: Walk): void {
  const ref = /^\{\{\s*([^}]*?)\s*\}\}$/.exec(origin);
  if (origin === "" || (ref && walk.base.has(ref[1].toLowerCase()))) return;
  walk.origins.set(node, origin);
}

function rowsWithIds(rows: readonly { key: string; value: string; enabled: boolean }[]) {
  return rows.map((r) => ({ id: importId("r"), key: r.key, value: r.value, enabled: r.enabled }));
}

/** Depth-first in Postman's order, with an explicit stack. */
export function buildChildren(items: unknown, walk: Walk, outer: Inherited = { sendsGetBody: false }): WorkspaceNode[] {
  const root: WorkspaceNode[] = [];
  const stack: { items: unknown[]; index: number; out: WorkspaceNode[]; depth: number; inherited: Inherited }[] = [];
  if (Array.isArray(items)) stack.push({ items, index: 0, out: root, depth: 0, inherited: outer });
  while (stack.length > 0) {
    const frame = stack[stack.length - 1];
    if (frame.index >= frame.items.length) {
      stack.pop();
      continue;
    }
    const item = frame.items[frame.index++];
    if (!isObject(item)) continue;
    walk.budget.node();
    walk.budget.depth(frame.depth);
    if ("request" in item && item.request !== undefined && item.request !== null) {
      frame.out.push(toRequest(item, walk, frame.inherited));
      continue;
    }
    const folder: WorkspaceNode = { id: importId("fd"), type: "folder", name: text(item.name).trim() || "Folder", children: [] };
    frame.out.push(folder);
    if (Array.isArray(item.item)) {
      stack.push({ items: item.item, index: 0, out: folder.children!, depth: frame.depth + 1, inherited: inherit(item, frame.inherited) });
    }
  }
  return root;
}

/** Postman variables as project variables; disabled ones are not in effect there either. */
function variablesOf(list: unknown, skip: (key: string) => boolean): Obj[] {
  const out: Obj[] = [];
  const seen = new Set<string>();
  for (const v of Array.isArray(list) ? list : []) {
    if (!isObject(v) || v.disabled === true) continue;
    const name = text(v.key).trim();
    if (name === "" || seen.has(name) || skip(name)) continue;
    seen.add(name);
    out.push({ id: importId("vr"), name, value: text(v.value), secret: text(v.type).toLowerCase() === "secret", scope: "project" });
  }
  return out;
}

// A request that named a literal host keeps it: as the project's base URL when the project
// has none, else as the request's own base URL when it differs.
function placeOrigins(project: WorkspaceNode, walk: Walk, adopt = true): void {
  if (walk.origins.size === 0) return;
  const env = (project.baseUrls as Obj[])[0];
  // In a workspace export the project's base URL is the stored one, even when it is missing.
  const literal = [...walk.origins.values()].find((o) => !o.includes("{{"));
  if (adopt && literal && text(env.value).trim() === "") env.value = literal;
  const base = text(env.value).trim().replace(/\/+$/, "");
  for (const [node, origin] of walk.origins) {
    if (origin.replace(/\/+$/, "") === base) continue;
    node.baseUrlMode = "custom";
    node.baseUrlId = null;
    node.baseUrl = origin;
  }
  walk.origins.clear();
}

export function collectionToProject(root: unknown, budget: Budget, warn: Warn): WorkspaceNode {
  if (!isObject(root)) throw malformedError("That Postman collection is not a JSON object.");
  const info = isObject(root.info) ? root.info : {};
  let baseUrl: string | null = null;
  let baseKey = "";
  for (const v of Array.isArray(root.variable) ? root.variable : []) {
    if (!isObject(v)) continue;
    const key = text(v.key).trim();
    if (key === "" || isReservedVar(key)) continue;
    if (baseUrl === null && BASE_URL_ALIASES.includes(key.toLowerCase())) {
      baseUrl = text(v.value).trim();
      baseKey = key;
    }
  }
  const ref = { name: text(info.name).trim() || "Imported collection", id: importId("pj") };
  const { token, pin } = projectCredential(root.auth, ref, warn);
  const walk: Walk = { budget, warn, origins: new Map(), base: new Set([...BASE_URL_ALIASES, baseKey.toLowerCase()]), pin, auth: authBlock(root.auth), scripted: [] };
  const project = createProject({
    id: ref.id,
    name: ref.name,
    baseUrls: [{ id: importId("bu"), name: "Default", value: baseUrl ?? "" }],
    tokens: [token],
    // The base URL variable became the environment; the others resolve as project variables.
    variables: variablesOf(root.variable, (key) => key === baseKey || isReservedVar(key)),
    children: buildChildren(root.item, walk, inherit({ protocolProfileBehavior: root.protocolProfileBehavior }, { sendsGetBody: false })),
  });
  placeOrigins(project, walk);
  warnScripts(root, walk.scripted, warn);
  return project;
}

// Scripts are not run here: what they set (variables, headers) never reaches the request.
function warnScripts(root: Obj, scripted: Walk["scripted"], warn: Warn): void {
  if (hasPrerequest(root)) {
    warn("The collection runs a pre-request script before every request; Mirevox does not run Postman scripts, so what it sets (variables, headers) is not applied.");
    return;
  }
  for (const { name, id } of scripted) {
    warn(`${named(name)} runs a Postman pre-request script, which Mirevox does not run, so what it sets (variables, headers) is not applied.`, { kind: "pre-request-script", subject: name, item: id });
  }
}

export function collectionToWorkspace(root: Obj, budget: Budget, warn: Warn): WorkspaceNode[] {
  const vars = new Map<string, string>();
  for (const v of Array.isArray(root.variable) ? root.variable : []) {
    if (!isObject(v)) continue;
    const key = text(v.key).trim();
    if (!vars.has(key)) vars.set(key, text(v.value));
  }
  const seen = new Set<string>();
  const scripted: Walk["scripted"] = [];
  const projects: WorkspaceNode[] = [];
  const loose: unknown[] = [];
  for (const item of Array.isArray(root.item) ? root.item : []) {
    if (!isObject(item)) continue;
    if (!Array.isArray(item.item)) {
      loose.push(item);
      continue;
    }
    budget.node();
    const name = text(item.name).trim() || "Project";
    const key = projectBaseUrlVar(name, seen);
    const ref = { name, id: importId("pj") };
    if (!vars.has(key)) {
      warn(`No stored base URL was found for ${named(name)} — set it on the project after importing. This happens when a project folder was renamed outside Mirevox.`, {
        kind: "no-stored-base-url",
        subject: name,
        item: ref.id,
      });
    }
    const { token, pin } = projectCredential(item.auth, ref, warn);
    const walk: Walk = { budget, warn, origins: new Map(), base: new Set([...BASE_URL_ALIASES, key.toLowerCase()]), pin, auth: authBlock(item.auth), scripted };
    const project = createProject({
      id: ref.id,
      name,
      baseUrls: [{ id: importId("bu"), name: "Default", value: (vars.get(key) ?? "").trim() }],
      tokens: [token],
      variables: variablesOf(item.variable, isReservedVar),
      children: buildChildren(item.item, walk, inherit({ protocolProfileBehavior: item.protocolProfileBehavior, event: item.event }, { sendsGetBody: false })),
    });
    placeOrigins(project, walk, false);
    projects.push(project);
  }
  if (loose.length > 0) {
    budget.node();
    const walk: Walk = { budget, warn, origins: new Map(), base: new Set(BASE_URL_ALIASES), scripted };
    const project = createProject({ id: importId("pj"), name: "Loose requests", children: buildChildren(loose, walk) });
    placeOrigins(project, walk);
    projects.push(project);
    const n = loose.length;
    warn(`${n} request${n === 1 ? "" : "s"} sat outside any project and landed in a new "Loose requests" project.`);
  }
  if (projects.length === 0) throw emptyError();
  warnScripts(root, scripted, warn);
  return projects;
}

export function readPostman(json: unknown, budget: Budget, warn: Warn): { scope: "project" | "workspace"; nodes: WorkspaceNode[] } {
  const root = unwrapCollection(json);
  const marker = isObject(root) && Array.isArray(root.variable)
    ? root.variable.find((v) => isObject(v) && text(v.key).trim() === SCOPE_VAR)
    : undefined;
  if (isObject(marker) && text(marker.value).trim().toLowerCase() === "workspace") {
    return { scope: "workspace", nodes: collectionToWorkspace(root as Obj, budget, warn) };
  }
  const project = collectionToProject(root, budget, warn);
  budget.node();
  return { scope: "project", nodes: [project] };
}
