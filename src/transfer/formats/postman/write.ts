// Any scope to one Postman Collection v2.1 file; a workspace becomes one collection whose
// top-level folders are the projects, marked so that the reader takes it back as a workspace.
import { malformedError } from "../../errors";
import { encodeComponentPreservingRefs } from "../../../variables/syntax";
import type { Scope } from "../../limits";
import { requestToPostmanBody } from "./body";
import { BASE_URL_VAR, SCHEMA_V21, SCOPE_VAR, isObject, projectBaseUrlVar, text } from "./shared";

type Obj = Record<string, unknown>;
import { named, type Warn } from "../../warnings";

function uuid(): string {
  const c = globalThis.crypto as Crypto | undefined;
  if (c && typeof c.randomUUID === "function") return c.randomUUID();
  const bytes = new Uint8Array(16);
  if (c && typeof c.getRandomValues === "function") c.getRandomValues(bytes);
  else for (let i = 0; i < 16; i++) bytes[i] = Math.floor(Math.random() * 256);
  bytes[6] = (bytes[6] & 0x0f) | 0x40;
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  const hex = [...bytes].map((b) => b.toString(16).padStart(2, "0")).join("");
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

function info(name: string): Obj {
  return { _postman_id: uuid(), name, schema: SCHEMA_V21, _exporter_id: "mirevox" };
}

const listOf = (value: unknown): Obj[] => (Array.isArray(value) ? value.filter(isObject) : []);
const off = (row: Obj) => (row.enabled === false ? { disabled: true } : {});

// Postman sends a query's text as written, so `query` holds the endpoint's own text (what
// Mirevox sends) and a disabled row the encoded form of its value, in the rows' order.
function queryRows(query: string | null, params: Obj[]): Obj[] {
  const pieces = (query ?? "").split("&").filter((p) => p !== "").map((p) => {
    const eq = p.indexOf("=");
    return eq < 0 ? { key: p, value: null } : { key: p.slice(0, eq), value: p.slice(eq + 1) };
  });
  const out: Obj[] = [];
  let next = 0;
  for (const row of params) {
    if (row.enabled === false) {
      if (text(row.key) !== "") {
        out.push({ key: encodeComponentPreservingRefs(text(row.key)), value: encodeComponentPreservingRefs(text(row.value)), disabled: true });
      }
    } else if (next < pieces.length) {
      out.push(pieces[next++]);
    }
  }
  while (next < pieces.length) out.push(pieces[next++]);
  return out;
}

function urlObject(req: Obj, hostRef: string): Obj {
  // The query is what lies between the first "?" and the next one, as the editor reads it.
  const [head] = text(req.endpoint).split("#");
  const q = head.indexOf("?");
  const query = q < 0 ? null : head.slice(q + 1).split("?")[0];
  let path = q < 0 ? head : head.slice(0, q);
  // A request with its own base URL keeps pointing there, not at the collection's.
  const own = text(req.baseUrlMode) === "custom" ? text(req.baseUrl).trim().replace(/\/+$/, "") : "";
  const absolute = /^https?:\/\//i.test(path);
  const host = absolute ? "" : own || hostRef;
  if (path !== "" && !path.startsWith("/") && !absolute) path = `/${path}`;
  const rows = queryRows(query, listOf(req.params));
  // Segments as Postman keeps them: an empty last one is a trailing slash.
  const segments = (absolute ? path.replace(/^https?:\/\/[^/]*/i, "") : path).replace(/^\//, "").split("/").map((s) => s.trim());
  const out: Obj = {
    raw: `${host}${path}${query ? `?${query}` : ""}`,
    path: segments.length === 1 && segments[0] === "" ? [] : segments,
    host: [host],
  };
  if (absolute || own) {
    const origin = absolute ? /^https?:\/\/[^/]*/i.exec(path)![0] : own;
    const m = /^([A-Za-z][A-Za-z0-9+.-]*):\/\/([^/:]*)(?::(\d+))?/.exec(origin);
    if (m) {
      out.protocol = m[1];
      out.host = m[2].split(".");
      if (m[3]) out.port = m[3];
    }
  }
  if (rows.length > 0) out.query = rows;
  return out;
}

/** A request's own auth choice: its own credential, or none; nothing when it follows the project. */
function requestAuth(req: Obj): Obj | null {
  const mode = text(req.authMode).toLowerCase();
  if (mode === "none") return { type: "noauth" };
  if (mode !== "request" || !isObject(req.auth)) return null;
  return credentialToAuth(req.auth, true);
}

function requestItem(req: Obj, hostRef: string, warn: Warn): Obj {
  const name = text(req.name).trim() || "Request";
  const item = text(req.id) || undefined;
  if (text(req.rawBinaryBase64) !== "") {
    warn(`${named(name)} has a binary body, which Postman collections cannot carry — it was omitted.`, { kind: "binary-body", subject: name, item });
  }
  const vars = listOf(req.variables);
  if (vars.length > 0) warnVariables(name, item, vars.length, warn);
  const header = listOf(req.headers)
    .filter((h) => text(h.key) !== "")
    .map((h) => ({ key: text(h.key), value: text(h.value), type: "text", ...off(h) }));
  const request: Obj = { method: text(req.method).toUpperCase() || "GET", header, url: urlObject(req, hostRef) };
  const body = text(req.rawBinaryBase64) !== "" ? null : requestToPostmanBody(req);
  if (body) request.body = body;
  if (body?.mode === "formdata" && listOf(req.formData).some((r) => r.partType === "file" && text(r.fileData) !== "")) {
    warn(`${named(name)} has a file part whose contents a Postman collection cannot carry — only the file name was exported.`, { kind: "file-part", subject: name, item });
  }
  const auth = requestAuth(req);
  if (auth) request.auth = auth;
  return { name, request, response: [] };
}

function warnVariables(name: string, item: string | undefined, n: number, warn: Warn): void {
  warn(`${named(name)} has ${n} variable${n === 1 ? "" : "s"}, which ${n === 1 ? "was" : "were"} not exported — Postman collections here carry only base URLs and auth.`, { kind: "variables-not-exported", subject: name, item, detail: `${n} variable${n === 1 ? "" : "s"}` });
}

/** Depth-first with an explicit stack, children in order. */
function itemsOf(children: unknown, hostRef: string, warn: Warn): Obj[] {
  const root: Obj[] = [];
  const stack: { list: Obj[]; index: number; out: Obj[] }[] = [{ list: listOf(children), index: 0, out: root }];
  while (stack.length > 0) {
    const frame = stack[stack.length - 1];
    if (frame.index >= frame.list.length) {
      stack.pop();
      continue;
    }
    const node = frame.list[frame.index++];
    if (node.type === "request") {
      frame.out.push(requestItem(node, hostRef, warn));
      continue;
    }
    const folder: Obj = { name: text(node.name).trim() || "Folder", item: [] };
    frame.out.push(folder);
    stack.push({ list: listOf(node.children), index: 0, out: folder.item as Obj[] });
  }
  return root;
}

/** One credential as Postman auth; an empty bearer token is no auth at all unless `keepEmpty`. */
function credentialToAuth(tok: Obj, keepEmpty = false): Obj | null {
  const secret = text(tok.value);
  const user = text(tok.username);
  const entry = (key: string, value: string) => ({ key, value, type: "string" });
  switch (text(tok.authType || "bearer").toLowerCase()) {
    case "basic":
      return { type: "basic", basic: [entry("username", user), entry("password", secret)] };
    case "apikey_header":
      return { type: "apikey", apikey: [entry("key", text(tok.apiKeyHeaderName) || "X-Api-Key"), entry("value", secret), entry("in", "header")] };
    case "apikey_query":
      return { type: "apikey", apikey: [entry("key", text(tok.apiKeyQueryParam) || "api_key"), entry("value", secret), entry("in", "query")] };
    case "apikey_cookie":
      // Postman has no cookie placement: the same bytes go as a Cookie header.
      return {
        type: "apikey",
        apikey: [entry("key", "Cookie"), entry("value", `${text(tok.apiKeyCookieName) || "api_key"}=${secret}`), entry("in", "header")],
      };
    default:
      return secret === "" && !keepEmpty ? null : { type: "bearer", bearer: [entry("token", secret)] };
  }
}

export function tokenToAuth(project: Obj, warn: Warn): Obj | null {
  const tokens = listOf(project.tokens);
  if (tokens.length === 0) return null;
  if (tokens.length > 1) {
    const name = text(project.name).trim() || "Project";
    const n = tokens.length;
    warn(`Only the first of the ${n} tokens of ${named(name)} was exported — Postman collections hold one auth config.`, { kind: "extra-tokens", subject: name, item: text(project.id) || undefined, detail: `${n} tokens` });
  }
  return credentialToAuth(tokens[0]);
}

/** Project variables as Postman variables: they resolve the same `{{name}}` references there. */
function variablesOut(project: Obj): Obj[] {
  return listOf(project.variables)
    .filter((v) => text(v.name).trim() !== "")
    .map((v) => ({ key: text(v.name).trim(), value: text(v.value), type: v.secret === true ? "secret" : "string" }));
}

export function workspaceToCollection(projects: unknown, warn: Warn): Obj {
  const list = listOf(projects);
  if (list.length === 0) throw malformedError("There are no projects to export.");
  const seen = new Set<string>();
  const variable: Obj[] = [{ key: SCOPE_VAR, value: "workspace", type: "string" }];
  const item: Obj[] = [];
  for (const project of list) {
    const key = projectBaseUrlVar(text(project.name).trim() || "Project", seen);
    const first = listOf(project.baseUrls)[0];
    variable.push({ key, value: first ? text(first.value) : "", type: "string" });
    const folder: Obj = { name: text(project.name).trim() || "Project", item: itemsOf(project.children, `{{${key}}}`, warn) };
    const auth = tokenToAuth(project, warn);
    if (auth) folder.auth = auth;
    const own = variablesOut(project);
    if (own.length > 0) folder.variable = own;
    item.push(folder);
  }
  return { info: info("Mirevox workspace"), item, variable };
}

export function writePostman(node: unknown, scope: Scope, warn: Warn): { name?: string; data: Obj } {
  if (scope === "workspace") return { name: "workspace", data: workspaceToCollection(node, warn) };
  const n: Obj = isObject(node) ? node : {};
  const hostRef = `{{${BASE_URL_VAR}}}`;
  const collection: Obj = {
    info: info(text(n.name).trim() || "Mirevox export"),
    item: n.type === "request" ? [requestItem(n, hostRef, warn)] : itemsOf(n.children, hostRef, warn),
  };
  if (n.type === "project") {
    const first = listOf(n.baseUrls)[0];
    collection.variable = [
      { key: BASE_URL_VAR, value: first ? text(first.value) : "", type: "string" },
      ...variablesOut(n).filter((v) => v.key !== BASE_URL_VAR),
    ];
    const auth = tokenToAuth(n, warn);
    if (auth) collection.auth = auth;
  }
  return { name: text(n.name), data: collection };
}
