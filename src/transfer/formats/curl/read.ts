// cURL commands to requests. The text is never run: words are read against the option
// table, and each request keeps the command's origin as its own base URL.
import { createAuthConfig, createRequest, type WorkspaceNode } from "../../../workspace/model";
import { importId } from "../../ids";
import { malformedError } from "../../errors";
import type { Budget } from "../../limits";
import { encodeUrlText, rowsOfQuery, warnBodyNotSent, warnFilesNotCarried } from "../../refs";
import { bodyFromCurl, dataUrlencode, sayAbout, type DataEntry, type FormEntry, type Say } from "./body";
import { FLAGS, IGNORED_FLAGS, isSwitch, takesValue } from "./flags";
import { curlIndex, splitCommands, splitCommandsWithExpansions } from "./shell";
import { named, namedList, quoted, shown, type Warn } from "../../warnings";

const QUICK = /(?:^|[\s;&|])(?:\S*\/)?curl(?:\.exe)?(?:\s|$)/i;

export function detectCurl(text: string): number {
  if (typeof text !== "string" || text.trim() === "") return 0;
  if (!QUICK.test(text)) return 0;
  return splitCommands(text).some((words) => curlIndex(words) >= 0) ? 0.95 : 0;
}

export interface SplitUrl {
  origin: string;
  path: string;
  /** The query as curl sends it, without "?"; "" when there is none. */
  query: string;
  rows: { key: string; value: string; enabled: boolean }[];
}

export function splitUrl(url: string): SplitUrl {
  let rest = url.trim();
  if (rest === "") return { origin: "", path: "/", query: "", rows: [] };
  const hash = rest.indexOf("#");
  if (hash >= 0) rest = rest.slice(0, hash);
  let origin = "";
  const scheme = /^[A-Za-z][A-Za-z0-9+.-]*:\/\//.exec(rest);
  const hostEnd = (from: number) => {
    const m = /[/?]/.exec(rest.slice(from));
    return m ? from + m.index : rest.length;
  };
  if (scheme) {
    const end = hostEnd(scheme[0].length);
    origin = rest.slice(0, end);
    rest = rest.slice(end);
  } else {
    const end = hostEnd(0);
    const host = rest.slice(0, end);
    if (/[.:]/.test(host)) {
      origin = `http://${host}`;
      rest = rest.slice(end);
    }
  }
  // curl sends the path and query as written; the rows are what a server reads from them.
  const q = rest.indexOf("?");
  const path = encodeUrlText((q >= 0 ? rest.slice(0, q) : rest) || "/");
  const query = q >= 0 ? encodeUrlText(rest.slice(q + 1)) : "";
  return { origin, path, query, rows: rowsOfQuery(query) };
}

const isFlag = (word: string) => word.length > 1 && word.startsWith("-");

interface Acc {
  url: string | null;
  method: string;
  headers: { key: string; value: string }[];
  data: DataEntry[];
  /** --url-query pieces, as curl appends them to the query. */
  urlQuery: DataEntry[];
  form: FormEntry[];
  get: boolean;
  head: boolean;
  location: boolean;
  insecure: boolean;
  timeoutMs: number;
  user: string | null;
  /** The shell expansions in -u's word: the credential is not in the command. */
  userExpansions: string[];
  /** An authentication scheme other than Basic asked for (--digest and the like). */
  authScheme: string | null;
  /** Headers removed with "Name:". */
  removed: string[];
}

// The headers the program puts on every request (a body's type with the body), which a
// stored request cannot leave out.
const ALWAYS_SENT = ["accept", "accept-encoding", "host"];

function warnRemoved(acc: Acc, hasData: boolean, say: Say): void {
  const kept = acc.removed.filter((h) => ALWAYS_SENT.includes(h.toLowerCase()) || (hasData && h.toLowerCase() === "content-type"));
  for (const h of new Set(kept)) {
    // The kind is one of the few names above, whatever the command's spelling.
    const option = `-H "${quoted(h)}:"`;
    say(`leaves out the ${shown(h)} header (${option}), which Mirevox always sends — it goes out with Mirevox's own.`, `header-left-out ${h.toLowerCase()}`, option);
  }
}

function hasHeader(acc: Acc, name: string): boolean {
  return acc.headers.some((h) => h.key.toLowerCase() === name.toLowerCase());
}

function apply(acc: Acc, name: string, value: string): void {
  const spec = FLAGS[name];
  switch (spec.effect) {
    case "method":
      acc.method = value.trim().toUpperCase();
      break;
    case "header": {
      // "Name:" with nothing after it removes the header; "Name;" sends it empty.
      const colon = value.indexOf(":");
      const key = colon >= 0 ? value.slice(0, colon).trim() : value.replace(/;$/, "").trim();
      const text = colon >= 0 ? value.slice(colon + 1).trim() : "";
      if (colon >= 0 && text === "") acc.removed.push(key);
      else acc.headers.push({ key, value: text });
      break;
    }
    case "data":
      acc.data.push(value.startsWith("@") ? { text: "", file: value.slice(1) } : { text: value, file: "" });
      break;
    case "dataRaw":
      acc.data.push({ text: value, file: "" });
      break;
    case "json":
      acc.data.push(value.startsWith("@") ? { text: "", file: value.slice(1) } : { text: value, file: "" });
      if (!hasHeader(acc, "content-type")) acc.headers.push({ key: "Content-Type", value: "application/json" });
      if (!hasHeader(acc, "accept")) acc.headers.push({ key: "Accept", value: "application/json" });
      break;
    case "dataUrlencode":
      acc.data.push(dataUrlencode(value));
      break;
    case "urlQuery":
      // A leading "+" sends the rest as it is; otherwise it is encoded like --data-urlencode.
      acc.urlQuery.push(value.startsWith("+") ? { text: value.slice(1), file: "" } : dataUrlencode(value));
      break;
    case "form":
      acc.form.push({ text: value, literal: false });
      break;
    case "formString":
      acc.form.push({ text: value, literal: true });
      break;
    case "user":
      acc.user = value;
      break;
    case "authScheme":
      acc.authScheme = name;
      break;
    case "basicScheme":
      acc.authScheme = null;
      break;
    case "url":
      acc.url ??= value;
      break;
    case "cookie":
      acc.headers.push({ key: "Cookie", value });
      break;
    case "userAgent":
      acc.headers.push({ key: "User-Agent", value });
      break;
    case "referer":
      acc.headers.push({ key: "Referer", value });
      break;
    case "oauth2Bearer":
      acc.headers.push({ key: "Authorization", value: `Bearer ${value}` });
      break;
    case "get":
      acc.get = true;
      break;
    case "head":
      acc.head = true;
      break;
    case "location":
      acc.location = true;
      break;
    case "insecure":
      acc.insecure = true;
      break;
    case "maxTime": {
      const seconds = Number(value.trim());
      acc.timeoutMs = Number.isFinite(seconds) && seconds > 0 && value.trim() !== "" ? Math.round(seconds * 1000) : 0;
      break;
    }
    default:
      break;
  }
}

/**
 * The request's auth fields from -u: the command's own Basic credential, else none at all,
 * since a command names every credential it sends. Nothing is guessed: a user without a
 * password (curl would prompt), shell variables and other schemes are reported instead.
 */
function authFromUser(acc: Acc, say: Say): Record<string, unknown> {
  const none = { authMode: "none" };
  if (acc.user === null || hasHeader(acc, "authorization")) return none;
  const user = acc.user;
  if (acc.authScheme) {
    // The scheme is an option of the table, never the command's own text.
    say(`asks curl for ${acc.authScheme.replace(/^--/, "")} authentication, which Mirevox does not support — no credential was imported; set one on the request.`, `auth-scheme ${acc.authScheme}`);
    return none;
  }
  // Only what the shell expands: text in single quotes is the credential itself.
  if (acc.userExpansions.length > 0) {
    const list = namedList([...new Set(acc.userExpansions)].map((e) => shown(e)));
    say(`takes its credential from shell variables (${list}), which an import cannot read — no credential was imported; set one on the request.`, "shell-credential", list);
    return none;
  }
  const colon = user.indexOf(":");
  if (colon < 0) {
    say(`gives the user ${named(user)} without a password, which curl would ask for — no credential was imported; set one on the request.`, "no-password", `user ${named(user)}`);
    return none;
  }
  return { authMode: "request", authTokenId: null, auth: createAuthConfig({ authType: "basic", username: user.slice(0, colon), value: user.slice(colon + 1) }) };
}

/**
 * What the command reads from files, which the import cannot: a field's value (--data-urlencode
 * name@file, --url-query) and data (-d @file). Each names the request; the detail names the
 * files, so that two commands of one name that read different files are told apart.
 */
function warnFileReads(acc: Acc, say: Say): void {
  const reads = [...acc.data, ...acc.urlQuery].filter((d) => d.file !== "");
  const values = reads.filter((d) => d.name !== undefined);
  const pieces = [...new Set(values.map(({ name, file }) => `${name ? named(name) : "a value"} from ${shown(file)}`))];
  if (pieces.length === 1) {
    const [{ name, file }] = values;
    const detail = name ? `${named(name)} from ${shown(file)}` : `from ${shown(file)}`;
    say(`reads ${name ? `the value of ${named(name)}` : "a value"} from the file ${shown(file)}, which was not imported.`, "value-from-file", detail);
  } else if (pieces.length > 1) {
    const list = namedList(pieces);
    say(`reads values from files, which were not imported: ${list}.`, "value-from-file", list);
  }
  const data = [...new Set(reads.filter((d) => d.name === undefined).map((d) => shown(d.file)))];
  if (data.length > 0) {
    const list = namedList(data);
    say(`reads data from the ${data.length === 1 ? "file" : "files"} ${list}, which ${data.length === 1 ? "was" : "were"} not imported — that data was left out.`, "body-from-file", list);
  }
}

export function commandToRequest(words: readonly string[], warn: Warn, expansions: readonly string[][] = []): WorkspaceNode {
  const acc: Acc = {
    url: null,
    method: "",
    headers: [],
    data: [],
    urlQuery: [],
    form: [],
    get: false,
    head: false,
    location: false,
    insecure: false,
    timeoutMs: 0,
    user: null,
    userExpansions: [],
    authScheme: null,
    removed: [],
  };
  const start = curlIndex(words);
  const unknown = (option: string) => {
    if (!IGNORED_FLAGS.has(option)) warn(`curl option ${named(option)} has no Mirevox equivalent and was ignored.`, { kind: "ignored-option", subject: option });
  };
  const secondUrls: string[] = [];
  // The words the request is made of, whose shell expansions an import cannot make.
  const expanded = new Set<number>();
  for (let i = start + 1; i < words.length; i++) {
    const word = words[i];
    if (!isFlag(word)) {
      if (acc.url === null) {
        acc.url = word;
        expanded.add(i);
      } else secondUrls.push(word);
      continue;
    }
    // Split into option name and inline value.
    let names: string[];
    let inline: string | null = null;
    if (word.startsWith("--")) {
      const eq = word.indexOf("=");
      names = [eq > 2 ? word.slice(0, eq) : word];
      if (eq > 2) inline = word.slice(eq + 1);
    } else {
      // Short options glue: switches run on until one that takes a value, which takes the rest.
      names = [];
      let j = 1;
      while (j < word.length) {
        const name = `-${word[j]}`;
        names.push(name);
        j += 1;
        if (!isSwitch(name)) {
          if (j < word.length) inline = word.slice(j);
          break;
        }
      }
    }
    for (let k = 0; k < names.length; k++) {
      const name = names[k];
      const last = k === names.length - 1;
      const known = FLAGS[name];
      let value: string | null = last ? inline : null;
      const wantsValue = takesValue(name);
      if (wantsValue && value === null) {
        // A value-taking option always takes the next word, so it is never read as the URL.
        if (i + 1 < words.length) value = words[++i];
        else value = "";
      } else if (!wantsValue && !known && last && value === null && acc.url !== null && i + 1 < words.length && !isFlag(words[i + 1])) {
        // An unknown option of unknown arity: after the URL, its next word is its value.
        i += 1;
      }
      // The word that held the value (-u's has a warning of its own).
      if (known && value !== null && FLAGS[name].effect === "user") acc.userExpansions = [...(expansions[i] ?? [])];
      else if (known && value !== null) expanded.add(i);
      if (known) apply(acc, name, value ?? "");
      else unknown(name);
    }
  }
  if (acc.url === null) throw malformedError("That curl command has no URL in it.");
  const url = splitUrl(acc.url);
  const hasData = acc.data.length > 0 || acc.form.length > 0;
  const method = acc.method || (acc.head ? "HEAD" : hasData && !acc.get ? "POST" : "GET");
  const segments = url.path.split("/").filter((s) => s !== "");
  const name = `${method} ${segments.length > 0 ? `/${segments[segments.length - 1]}` : url.path || "/"}`;
  // Two commands may make requests of one name: each is an item of its own.
  const id = importId("rq");
  const say = sayAbout(name, id, warn);
  if (secondUrls.length > 0) {
    const list = namedList(secondUrls.map((u) => shown(u)));
    say(`has a second URL (${list}), which was ignored.`, "second-url", list);
  }
  const contentType = acc.headers.find((h) => h.key.toLowerCase() === "content-type")?.value ?? null;
  const body = bodyFromCurl({ ...acc, contentType }, say);
  warnFileReads(acc, say);
  // With -G curl appends the data to the query as it stands; --url-query pieces follow.
  const query = [url.query, body.query, ...acc.urlQuery.map((q) => q.text)].filter((q) => q !== "").join("&");
  const node = createRequest({
    id,
    name,
    method,
    endpoint: query ? `${url.path}?${query}` : url.path,
    params: rowsOfQuery(query).map((r) => ({ id: importId("r"), ...r })),
    headers: acc.headers.map((h) => ({ id: importId("r"), key: h.key, value: h.value, enabled: true })),
    baseUrlMode: "custom",
    baseUrl: url.origin,
    followRedirects: acc.location,
    insecureSsl: acc.insecure,
    ...(acc.timeoutMs > 0 ? { timeoutEnabled: true, timeoutMs: acc.timeoutMs } : {}),
    ...body.fields,
    ...authFromUser(acc, say),
  });
  const names = [...new Set([...expanded].flatMap((i) => expansions[i] ?? []))];
  if (names.length > 0) {
    const list = namedList(names.map((n) => shown(n)));
    say(`uses ${list}, which a shell expands and an import cannot read — kept as written; replace ${names.length === 1 ? "it" : "them"} on the request before sending.`, "shell-expansion", list);
  }
  warnRemoved(acc, hasData && !acc.get, say);
  warnBodyNotSent(node, warn);
  warnFilesNotCarried(node, warn);
  return node;
}

export function readCurl(text: string, budget: Budget, warn: Warn): { scope: "request" | "folder"; nodes: WorkspaceNode[] } {
  const commands = splitCommandsWithExpansions(text).filter((c) => curlIndex(c.words) >= 0);
  if (commands.length === 0) throw malformedError("That curl command has no URL in it.");
  if (commands.length === 1) {
    budget.node();
    return { scope: "request", nodes: [commandToRequest(commands[0].words, warn, commands[0].expansions)] };
  }
  budget.node();
  const children: WorkspaceNode[] = [];
  for (const c of commands) {
    budget.node();
    children.push(commandToRequest(c.words, warn, c.expansions));
  }
  return { scope: "folder", nodes: [{ id: importId("fd"), type: "folder", name: "Imported requests", children }] };
}
