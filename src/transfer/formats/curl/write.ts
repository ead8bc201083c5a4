// Requests to runnable curl commands. No secret is ever written: credentials are shell
// variables named in a preamble, and every value is one quoted argument that curl reads
// literally (no file reads, no globbing, no option injection).
import type { Scope } from "../../limits";
import { REF_PATTERN } from "../../../variables/syntax";
import { encodeUrlText, hasBodyContent, methodSendsBody } from "../../refs";
import { curlEscape, sayAbout, type Say } from "./body";
import { concatQuoted, quote } from "./shell";

import { named, namedList, shown, type Warn } from "../../warnings";

type Obj = Record<string, unknown>;

export const SECRET_VAR: Record<string, string> = {
  basic: "MIREVOX_PASSWORD",
  bearer: "MIREVOX_TOKEN",
  oauth_cc: "MIREVOX_TOKEN",
  apikey_header: "MIREVOX_API_KEY",
  apikey_query: "MIREVOX_API_KEY",
  apikey_cookie: "MIREVOX_API_KEY",
};

const SECRET_HEADERS = new Set(["authorization", "proxy-authorization"]);

const isObject = (v: unknown): v is Obj => typeof v === "object" && v !== null && !Array.isArray(v);
const text = (v: unknown) => (v === undefined || v === null ? "" : String(v));
const listOf = (v: unknown): Obj[] => (Array.isArray(v) ? v.filter(isObject) : []);

/** Each request with the project that owns it, depth first in tree order. */
export function collectRequests(node: unknown, scope: Scope, project: Obj | null): { request: Obj; project: Obj | null }[] {
  const out: { request: Obj; project: Obj | null }[] = [];
  const roots: { node: Obj; project: Obj | null }[] =
    scope === "workspace"
      ? listOf(node).map((p) => ({ node: p, project: p }))
      : isObject(node)
        ? [{ node, project: node.type === "project" ? node : project }]
        : [];
  const stack = roots.reverse();
  while (stack.length > 0) {
    const { node: n, project: owner } = stack.pop()!;
    const p = n.type === "project" ? n : owner;
    if (n.type === "request") {
      out.push({ request: n, project: p });
      continue;
    }
    const children = listOf(n.children);
    for (let i = children.length - 1; i >= 0; i--) stack.push({ node: children[i], project: p });
  }
  return out;
}

export function credentialFor(request: Obj, project: Obj | null): Obj | null {
  const mode = text(request.authMode).toLowerCase();
  if (mode === "none") return null;
  if (mode === "request") return isObject(request.auth) ? request.auth : null;
  const tokens = listOf(project?.tokens);
  return tokens.find((t) => t.id === request.authTokenId && request.authTokenId) ?? tokens[0] ?? null;
}

function baseFor(request: Obj, project: Obj | null): string | null {
  if (text(request.baseUrlMode) === "custom") return text(request.baseUrl).trim();
  const envs = listOf(project?.baseUrls);
  const env = envs.find((e) => e.id === request.baseUrlId && request.baseUrlId) ?? envs[0];
  return env ? text(env.value).trim() : null;
}

/** A form field name as Mirevox's sender writes it; curl passes a --data-urlencode name through as it is. */
function formEncode(text: string): string {
  return encodeURIComponent(text)
    .replace(/[!'()~]/g, (c) => `%${c.charCodeAt(0).toString(16).toUpperCase()}`)
    .replace(/%20/g, "+");
}

// A file part names a file next to the script, never a path the workspace chose. curl drops
// blanks at the end of the name, so there are none.
function safeFileName(name: string): string {
  const base = name.split(/[\\/]/).pop() ?? "";
  const cleaned = base.replace(/[^A-Za-z0-9._ -]/g, "_").replace(/^[.\s-]+/, "").replace(/ +$/, "");
  return cleaned || "FILE";
}

// The sender trims a part's key of Unicode White_Space.
const WHITE = "[\\t-\\r \\u0085\\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000]";
const TRIM_WHITE = new RegExp(`^${WHITE}+|${WHITE}+$`, "g");

// A type the sender puts on a file part: "type/subtype" and parameters; it refuses others.
const TOKEN = "[!#$%&'*+.^_`|~0-9A-Za-z-]+";
const QUOTED = '"(?:[^"\\\\\\x00-\\x08\\x0a-\\x1f\\x7f]|\\\\[\\s\\S])*"';
const MEDIA_TYPE = new RegExp(`^${TOKEN}/${TOKEN}(?:[ \\t]*;[ \\t]*${TOKEN}=(?:${TOKEN}|${QUOTED}))*[ \\t]*$`);

/**
 * Whether curl's -F sends the type as written after ";type=": it takes a parameter named
 * filename, headers or encoder as its own, trims blanks at the end, refuses a main type
 * longer than 127 characters, and after "@file" reads what follows a "," as another file.
 */
function curlSendsType(type: string, fromFile: boolean): boolean {
  return !/;[ \t]*(?:filename|headers|encoder)=/i.test(type) && !/[ \t]$/.test(type) && type.indexOf("/") <= 127 && !(fromFile && type.includes(","));
}

/** A -F parameter word in curl's double quotes, where "\\" escapes only '"' and itself. */
const formWord = (value: string) => `"${value.replace(/[\\"]/g, "\\$&")}"`;

interface FormParts {
  args: string[];
  /** Keys -F and --form-string cannot name: curl ends a part's name at the first "=". */
  unnamed: string[];
  /** Parts whose type curl would not send as written, with that type. */
  untyped: string[];
  /** Parts holding bytes without a file name, and the file the command reads each from. */
  unnamedFiles: { key: string; file: string }[];
}

/**
 * The form's parts as -F and --form-string arguments that make curl send the parts the
 * program sends: the key, the file name and the type of each, with the bytes read from a
 * file next to the script. What curl cannot write is left out and listed.
 */
function formArgs(parts: Obj[]): FormParts {
  const out: FormParts = { args: [], unnamed: [], untyped: [], unnamedFiles: [] };
  for (const part of parts) {
    const key = text(part.key).replace(TRIM_WHITE, "");
    if (part.enabled === false || key === "") continue;
    if (key.includes("=")) {
      out.unnamed.push(named(key));
      continue;
    }
    if (part.partType !== "file") {
      // --form-string: a value starting with "@" or "<" stays text.
      out.args.push(`--form-string ${quote(`${key}=${text(part.value)}`)}`);
      continue;
    }
    // Without a type or a file name of its own, the sender gives the part these.
    const mime = typeof part.fileMime === "string" ? part.fileMime : "application/octet-stream";
    const fileName = typeof part.fileName === "string" ? part.fileName : "file";
    let content: string;
    if (fileName !== "") {
      const local = safeFileName(fileName);
      content = `@${local}${local === fileName ? "" : `;filename=${formWord(fileName)}`}`;
    } else if (text(part.fileData) !== "") {
      // Bytes without a name: curl reads them from a file, and sends the name as empty.
      const local = out.unnamedFiles.length === 0 ? "FILE" : `FILE${out.unnamedFiles.length + 1}`;
      out.unnamedFiles.push({ key, file: local });
      content = `@${local};filename=`;
    } else {
      // A part whose file was never picked goes as an empty part named "", as the program
      // sends it: there is no file for curl to read.
      content = ";filename=";
    }
    let type = "";
    if (MEDIA_TYPE.test(mime)) {
      if (curlSendsType(mime, content.startsWith("@"))) type = `;type=${mime}`;
      else out.untyped.push(`${named(key)} (${shown(mime)})`);
    }
    out.args.push(`-F ${quote(`${key}=${content}${type}`)}`);
  }
  return out;
}

// Where the program's URL parser percent-encodes what curl sends as written: "{", "}" and
// "`" in a path, "'" in an http(s) query. References stay for the user to replace.
const PATH_ENCODED = new RegExp(`(${REF_PATTERN.source})|[{}\`]`, "gu");
const QUERY_ENCODED = new RegExp(`(${REF_PATTERN.source})|'`, "gu");

function encodedAsSent(url: string): string {
  const escape = (part: string, re: RegExp) =>
    part.replace(re, (c, ref: string | undefined) => (ref !== undefined ? c : `%${c.charCodeAt(0).toString(16).toUpperCase()}`));
  const origin = /^[a-z][a-z0-9+.-]*:\/\/[^/?#]*/i.exec(url)?.[0] ?? "";
  const rest = url.slice(origin.length);
  const q = rest.search(/[?#]/);
  const path = q < 0 ? rest : rest.slice(0, q);
  let tail = q < 0 ? "" : rest.slice(q);
  const http = /^https?:/i.test(url) || !/^[a-z][a-z0-9+.-]*:/i.test(url);
  if (tail.startsWith("?") && http) {
    const hash = tail.indexOf("#");
    const query = hash < 0 ? tail : tail.slice(0, hash);
    tail = escape(query, QUERY_ENCODED) + (hash < 0 ? "" : tail.slice(hash));
  }
  return origin + escape(path, PATH_ENCODED) + tail;
}

const many = (list: readonly unknown[], one: string, several: string) => (list.length === 1 ? one : several);

/** What the form's command does not send as the program does, a kind a line. */
function warnFormParts({ unnamed, untyped, unnamedFiles: files }: FormParts, say: Say): void {
  if (unnamed.length > 0) {
    const list = namedList(unnamed);
    say(`has ${many(unnamed, "a form part named", "form parts named")} ${list}, which curl cannot send under ${many(unnamed, "that name", "those names")} (it ends a name at "=") — the command leaves ${many(unnamed, "it", "them")} out.`, "form-key-not-written", list);
  }
  if (untyped.length > 0) {
    const list = namedList(untyped);
    say(`gives ${many(untyped, "its form part", "its form parts")} ${list} ${many(untyped, "a type", "types")} curl cannot send as written — the command leaves ${many(untyped, "it", "them")} out.`, "form-type-not-written", list);
  }
  if (files.length > 0) {
    const keys = namedList(files.map((f) => named(f.key)));
    const names = namedList(files.map((f) => f.file));
    const detail = namedList(files.map((f) => `${named(f.key)} from ${f.file}`));
    say(`holds the bytes of ${many(files, "its form part", "its form parts")} ${keys} but no file ${many(files, "name", "names")} — the command reads them from ${many(files, "a file", "files")} named ${names}, which you must supply next to the script.`, "unnamed-file-part", detail);
  }
}

export function commandFor(request: Obj, project: Obj | null, used: string[], warn: Warn): string {
  const name = text(request.name) || "Request";
  const method = text(request.method).toUpperCase() || "GET";
  // Two requests of one name are two items of a warning.
  const say = sayAbout(name, text(request.id), warn);
  const args: string[] = [];
  if (method !== "GET") args.push(`-X ${quote(method)}`);

  // Stored headers: a later row of the same name replaces the earlier one's value.
  const headers: { key: string; value: string }[] = [];
  for (const row of listOf(request.headers)) {
    const key = text(row.key).trim();
    if (row.enabled === false || key === "") continue;
    const same = headers.find((h) => h.key === key);
    if (same) same.value = text(row.value);
    else headers.push({ key, value: text(row.value) });
  }
  const use = (variable: string) => {
    if (!used.includes(variable)) used.push(variable);
  };
  const drop = (keyLower: string) => {
    for (let i = headers.length - 1; i >= 0; i--) if (headers[i].key.toLowerCase() === keyLower) headers.splice(i, 1);
  };

  const cred = credentialFor(request, project);
  let queryKey: string | null = null;
  let authArg: string | null = null;
  const credType = text(cred?.authType || (cred ? "bearer" : "")).toLowerCase();
  const variable = SECRET_VAR[credType];
  if (cred && variable && (text(cred.value) !== "" || text(cred.username) !== "")) {
    use(variable);
    if (credType === "basic") authArg = `-u ${concatQuoted(`${text(cred.username)}:`, variable)}`;
    else if (credType === "bearer" || credType === "oauth_cc") {
      drop("authorization");
      authArg = `-H ${concatQuoted("Authorization: Bearer ", variable)}`;
    } else if (credType === "apikey_header") {
      const header = text(cred.apiKeyHeaderName) || "X-Api-Key";
      drop(header.toLowerCase());
      authArg = `-H ${concatQuoted(`${header}: `, variable)}`;
    } else if (credType === "apikey_cookie") {
      authArg = `-H ${concatQuoted(`Cookie: ${text(cred.apiKeyCookieName) || "api_key"}=`, variable)}`;
    } else if (credType === "apikey_query") {
      queryKey = text(cred.apiKeyQueryParam) || "api_key";
    }
  }

  // A secret typed into a stored header is not written either.
  const headerArgs = headers.map((h) => {
    // curl reads "Name:" as leaving the header out; "Name;" sends it empty, as the program does.
    if (h.value === "") return `-H ${quote(`${h.key};`)}`;
    if (!SECRET_HEADERS.has(h.key.toLowerCase())) return `-H ${quote(`${h.key}: ${h.value}`)}`;
    use("MIREVOX_TOKEN");
    const scheme = /^(\S+)\s+\S/.exec(h.value.trim())?.[1];
    return `-H ${concatQuoted(`${h.key}: ${scheme ? `${scheme} ` : ""}`, "MIREVOX_TOKEN")}`;
  });

  const base = baseFor(request, project);
  const endpoint = text(request.endpoint);
  if (!base && !/^http/i.test(endpoint)) {
    say("has no base URL to resolve against — the command has a relative URL and will not run as written.", "no-base-url");
  }
  // What curl would misread or refuse in a URL (a space) is written as the program sends it.
  const url = encodedAsSent(encodeUrlText(`${base ?? ""}${endpoint}`, false));
  const urlArg = quote(url);

  const bodyArgs: string[] = [];
  const hasContentType = () => headers.some((h) => h.key.toLowerCase() === "content-type");
  // curl labels data a form by itself: no header, and the import reads the command back the same.
  const contentType = (type: string) => {
    if (!hasContentType() && type !== "application/x-www-form-urlencoded") bodyArgs.push(`-H ${quote(`Content-Type: ${type}`)}`);
  };
  const bodyType = text(request.bodyType) || "json";
  if (!methodSendsBody(method)) {
    // The program sends this method without a body; given data, curl would send one.
    if (hasBodyContent(request)) say(`is a ${shown(method)} request with a body, which Mirevox does not send — the command leaves it out too.`, "body-left-out", shown(method));
  } else if (text(request.rawBinaryBase64) !== "") {
    bodyArgs.push("--data-binary @FILE");
    say("has a binary body. A command cannot carry bytes, so it was written as --data-binary @FILE for you to point at the file.", "binary-body");
  } else if (bodyType === "form-data") {
    const form = formArgs(listOf(request.formData));
    bodyArgs.push(...form.args);
    warnFormParts(form, say);
  } else if (bodyType === "x-www-form-urlencoded") {
    for (const row of listOf(request.urlEncodedFields)) {
      const key = text(row.key).trim();
      if (row.enabled === false || key === "") continue;
      const value = text(row.value);
      // curl's escaping differs from the sender's in a few characters ("~", "*"): where it
      // would, the row goes as the sender's own bytes.
      const sent = new URLSearchParams([[key, value]]).toString();
      const readable = `${formEncode(key)}=${value}`;
      bodyArgs.push(sent === `${formEncode(key)}=${curlEscape(value)}` ? `--data-urlencode ${quote(readable)}` : `--data-raw ${quote(sent)}`);
    }
  } else if (bodyType === "graphql") {
    const query = text(request.graphQlQuery);
    if (query !== "") {
      let variables: unknown = {};
      try {
        variables = JSON.parse(text(request.graphQlVariables) || "{}") ?? {};
      } catch {
        variables = {};
      }
      const op = text(request.graphQlOperationName);
      contentType("application/json");
      bodyArgs.push(`--data-raw ${quote(JSON.stringify({ query, variables, ...(op.trim() ? { operationName: op } : {}) }))}`);
    }
  } else {
    const body = text(request.body);
    if (body !== "") {
      contentType(bodyType === "json" ? "application/json" : text(request.rawMime) || "text/plain");
      // --data-raw: a body starting with "@" is text, not a file to read.
      bodyArgs.push(`--data-raw ${quote(body)}`);
    }
  }

  // Braces and brackets are text in a request URL, not curl's globbing.
  if (/[{}[\]]/.test(url)) args.unshift("-g");
  if (authArg) args.push(authArg);
  args.push(...headerArgs, ...bodyArgs);
  // The key is URL-encoded by curl, as the program encodes it; without a body -G carries it
  // (any curl), else --url-query (curl 7.87 and later).
  if (queryKey) {
    const keyArg = concatQuoted(`${formEncode(queryKey)}=`, "MIREVOX_API_KEY");
    args.push(bodyArgs.length === 0 ? `-G --data-urlencode ${keyArg}` : `--url-query ${keyArg}`);
  }
  // The program always asks for a compressed response and decodes it.
  args.push("--compressed");
  if (request.followRedirects !== false) args.push("-L");
  if (request.insecureSsl === true) args.push("-k");
  const ms = Number(request.timeoutMs);
  if (request.timeoutEnabled === true && Number.isFinite(ms) && ms > 0) args.push(`--max-time ${Math.max(1, Math.round(ms / 1000))}`);

  // A URL that begins with "-" would be read as an option.
  const head = url.startsWith("-") ? `curl --url ${urlArg}` : `curl ${urlArg}`;
  return args.length === 0 ? head : `${head} \\\n${args.map((a) => `  ${a}`).join(" \\\n")}`;
}

export function writeCurl(node: unknown, scope: Scope, project: Obj | null, warn: Warn): { name: string; text: string; mime: string } {
  const name = scope === "workspace" ? "workspace" : text(isObject(node) ? node.name : "");
  const requests = collectRequests(node, scope, project);
  const mime = "text/x-shellscript;charset=utf-8";
  if (requests.length === 0) return { name, text: "# Nothing to export — this selection holds no requests.\n", mime };
  const used: string[] = [];
  const blocks = requests.map(({ request, project: p }) => {
    const title = (text(request.name) || "Request").replace(/[\r\n]+/g, " ");
    return `# ${title}\n${commandFor(request, p, used, warn)}\n`;
  });
  const preamble =
    used.length > 0
      ? [
          "# This command reads its credential from the environment rather than",
          "# carrying it, so nothing secret is written to disk or the clipboard.",
          ...used.map((v) => `#   export ${v}=…`),
          "",
          "",
        ].join("\n")
      : "";
  return { name, text: preamble + blocks.join("\n"), mime };
}
