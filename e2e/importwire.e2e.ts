// Imported requests on the wire: small files shaped like the ones people hold (a Postman
// collection, an OpenAPI document, cURL commands as docs and browsers write them) go in
// through the Data menu, each request is sent from the program, and what a loopback server
// receives is compared with what the real curl sends for the same request. Then the cURL
// export of those requests, run by curl, must send what the program sent.
import { spawn } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createServer, type IncomingHttpHeaders, type Server } from "node:http";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startApp, waitFor, type RunningApp } from "./support/app";
import { acceptBox, findBox } from "./support/box";
import { choose, click as clickOn, dataMenu as pickDataMenu, dialog as openDialog, exists as isThere } from "./support/ui";

interface Arrival {
  method: string;
  url: string;
  headers: IncomingHttpHeaders;
  body: string;
}

let app: RunningApp;
let server: Server;
let base = "";
let port = 0;
let files = "";
const arrivals: Arrival[] = [];

const js = (value: unknown) => JSON.stringify(value);
const exists = (css: string) => isThere(app, css);
const click = (css: string) => clickOn(app, css);
const dataMenu = (label: string) => pickDataMenu(app, label);
const dialog = (title: string) => openDialog(app, title);

interface TreeNode {
  id: string;
  type: string;
  name: string;
  children?: TreeNode[];
}

async function savedTree(): Promise<TreeNode[]> {
  const res = await app.session.evaluate<TreeNode[]>(
    "window.__MIREVOX__.core.invoke('local_data_get', { workspaceId: null }).then((v) => Array.isArray(v) ? v : v.projects)",
  );
  expect(res.ok).toBe(true);
  return res.value!;
}

/** The ids from the top of the tree down to the request of that name inside the named container. */
function pathTo(tree: TreeNode[], container: string, name: string): string[] {
  const walk = (node: TreeNode, path: string[], inside: boolean): string[] | null => {
    const here = [...path, node.id];
    if (inside && node.type === "request" && node.name === name) return here;
    for (const child of node.children ?? []) {
      const found = walk(child, here, inside || node.name === container);
      if (found) return found;
    }
    return null;
  };
  for (const p of tree) {
    const found = walk(p, [], false);
    if (found) return found;
  }
  throw new Error(`no request ${name} in ${container}`);
}

/** Imports a file through the Data menu; answers what the outcome's message box said, if one showed. */
async function importFile(name: string, text: string, project: string): Promise<string> {
  const path = join(files, name);
  writeFileSync(path, text);
  await dataMenu("Import file");
  choose(await dialog("Open File"), path, true);
  await waitFor(async () => {
    const found = (await savedTree()).some((p) => p.name === project || JSON.stringify(p).includes(`"name":${js(project)}`));
    if (!found) await new Promise((r) => setTimeout(r, 250));
    return found;
  }, 30000);
  // The Data menu takes imports again once this one has ended and told its outcome.
  await waitFor(() => app.session.execute<boolean>("return !document.querySelector('[data-testid=titlebar-data]').disabled"));
  const box = await findBox(app);
  if (!box) return "";
  await acceptBox(app, box);
  return box.text;
}

/** Scrolls the tree, whose rows are mounted only in view, until the node's row is there. */
async function reveal(id: string): Promise<void> {
  await waitFor(() =>
    app.session.execute<boolean>(`
      const row = document.querySelector(${js(`[data-tree-id=${js(id)}]`)});
      if (row) return row.scrollIntoView({ block: "center" }), true;
      const area = document.querySelector("[data-testid=tree-area]");
      if (!area) return false; // the tree comes after the frame
      area.scrollTop = area.scrollTop + area.clientHeight >= area.scrollHeight ? 0 : area.scrollTop + area.clientHeight / 2;
      return false;`),
  );
}

/** Opens a request by clicking down the tree, as a person does, and sends it. */
async function sendFromApp(project: string, name: string): Promise<Arrival> {
  const path = pathTo(await savedTree(), project, name);
  for (let i = 0; i < path.length - 1; i++) {
    await reveal(path[i]);
    if (!(await exists(`[data-tree-id=${js(path[i + 1])}]`))) await click(`[data-tree-id=${js(path[i])}]`);
  }
  const id = path[path.length - 1];
  await reveal(id);
  await click(`[data-tree-id=${js(id)}]`);
  await waitFor(async () => (await app.session.execute<string | null>(
    "const p = document.querySelector('[data-testid=request-pane]'); return p ? p.getAttribute('data-request-id') : null",
  )) === id);
  const before = arrivals.length;
  await click("[data-testid=send-button]");
  await waitFor(async () => arrivals.length > before, 15000);
  // Let the response settle before the next request is opened.
  await waitFor(async () => /^\d{3} · /.test((await app.session.execute<string | null>(
    "const el = document.querySelector('[data-testid=response-status]'); return el && !document.querySelector('[data-testid=request-pane][data-sending]') ? el.textContent : null",
  )) ?? ""));
  return arrivals[before];
}

/** Runs a shell command line (curl) and answers what the server received from it. */
async function sendFromShell(command: string, env: Record<string, string> = {}): Promise<Arrival> {
  const before = arrivals.length;
  const status = await new Promise<number | null>((resolve) => {
    const child = spawn("sh", ["-c", command], {
      cwd: files,
      env: { ...process.env, http_proxy: "", HTTP_PROXY: "", NO_PROXY: "127.0.0.1", ...env },
      stdio: ["ignore", "ignore", "inherit"],
    });
    child.on("exit", (code) => resolve(code));
  });
  expect(status).toBe(0);
  expect(arrivals.length).toBe(before + 1);
  return arrivals[before];
}

const COMPARED_HEADERS = ["content-type", "authorization", "cookie", "x-tenant"];

/** What a server makes of a request: the bytes of the target and body where they count. */
function wire(a: Arrival, decodedQuery = false) {
  const type = String(a.headers["content-type"] ?? "");
  const [path, query = ""] = a.url.split(/\?(.*)/s);
  const form = (text: string) => [...new URLSearchParams(text)];
  return {
    method: a.method,
    target: decodedQuery ? { path, query: form(query) } : a.url,
    headers: Object.fromEntries(COMPARED_HEADERS.filter((h) => a.headers[h] !== undefined).map((h) => [h, a.headers[h]])),
    // A form's field names and values; escape spelling ("+" or "%20") is the sender's own.
    body: type.startsWith("application/x-www-form-urlencoded") && a.body ? form(a.body) : type.includes("json") && a.body ? JSON.parse(a.body) : a.body,
  };
}

beforeAll(async () => {
  server = createServer((req, res) => {
    const arrival: Arrival = { method: req.method ?? "", url: req.url ?? "", headers: req.headers, body: "" };
    req.setEncoding("utf8");
    req.on("data", (c: string) => (arrival.body += c));
    req.on("end", () => {
      arrivals.push(arrival);
      res.writeHead(200, { "Content-Type": "text/plain" });
      res.end("ok");
    });
  });
  await new Promise<void>((r) => server.listen(0, "127.0.0.1", () => r()));
  port = (server.address() as { port: number }).port;
  base = `http://127.0.0.1:${port}`;
  // The outcome's message box is read as a screen reader reads it.
  app = await startApp({ accessible: true });
  files = join(app.home, "files");
  mkdirSync(files, { recursive: true });
  await waitFor(async () => app.session.execute<boolean>("return !!document.querySelector('[data-testid=titlebar-data]') && !document.querySelector('[data-testid=splash]')"), 15000);
});

afterAll(async () => {
  await app?.stop();
  await new Promise<void>((r) => (server ? server.close(() => r()) : r()));
});

const V21 = "https://schema.getpostman.com/json/collection/v2.1.0/collection.json";
const BEARER = "-H 'Authorization: Bearer COLL'";

function postman() {
  const get = (name: string, url: unknown, extra: Record<string, unknown> = {}) => ({ name, request: { method: "GET", url, ...extra } });
  return {
    info: { name: "Wire Postman", schema: V21 },
    auth: { type: "bearer", bearer: [{ key: "token", value: "COLL" }] },
    variable: [{ key: "baseUrl", value: base }, { key: "tenant", value: "acme co" }, { key: "filesUrl", value: `${base}/files` }],
    item: [
      get("P escaped query", { raw: "{{baseUrl}}/s?q=a%20b&r=x+y", host: ["{{baseUrl}}"], path: ["s"], query: [{ key: "q", value: "a%20b" }, { key: "r", value: "x+y" }] }),
      get("P no scheme", `127.0.0.1:${port}/post`),
      get("P basic", "{{baseUrl}}/basic", { auth: { type: "basic", basic: [{ key: "username", value: "alice" }, { key: "password", value: "pw" }] } }),
      get("P key", "{{baseUrl}}/key", { auth: { type: "apikey", apikey: [{ key: "key", value: "key" }, { key: "value", value: "ab+c/d=" }, { key: "in", value: "query" }] } }),
      get("P noauth", "{{baseUrl}}/none", { auth: { type: "noauth" } }),
      get("P oauth2", "{{baseUrl}}/oauth", { auth: { type: "oauth2", oauth2: [{ key: "accessToken", value: "OT" }, { key: "addTokenTo", value: "header" }] } }),
      get("P variables", "{{baseUrl}}/vars?t={{tenant}}", { header: [{ key: "X-Tenant", value: "{{tenant}}" }] }),
      get("P path variable", { raw: "{{baseUrl}}/:method/x", host: ["{{baseUrl}}"], path: [":method", "x"], variable: [{ key: "method", value: "get" }] }),
      get("P trailing slash", { raw: "{{baseUrl}}/api/users/", host: ["{{baseUrl}}"], path: ["api", "users", ""] }),
      { name: "P raw text", request: { method: "POST", url: "{{baseUrl}}/text", body: { mode: "raw", raw: "hello" } } },
      { name: "P form key", request: { method: "POST", url: "{{baseUrl}}/form", body: { mode: "urlencoded", urlencoded: [{ key: "k&x=1", value: "v w" }] } } },
      get("P space", "{{baseUrl}}/a b"),
      get("P variable host", { raw: "{{filesUrl}}/list", host: ["{{filesUrl}}"], path: ["list"] }),
    ],
  };
}

const openapi = () => `openapi: 3.0.0
info: { title: Wire OpenAPI }
servers: [{ url: "${base}" }]
paths:
  /v1/accounts:
    post:
      operationId: PostAccounts
      requestBody:
        content:
          application/x-www-form-urlencoded:
            encoding:
              business_profile: { style: deepObject, explode: true }
              expand: { style: deepObject, explode: true }
            schema:
              type: object
              properties:
                business_profile: { type: object, properties: { mcc: { type: string, example: "5734" } } }
                expand: { type: array, items: { type: string, example: owner } }
  /v1/charges:
    post:
      operationId: PostCharges
      requestBody:
        content:
          application/json:
            schema: { type: object }
            examples:
              small: { value: { amount: 100, currency: usd } }
`;

// As API docs and browsers write them; names are the ones the import gives.
const curlCommands = () => ({
  "POST /pairs": `curl '${base}/c/pairs' -d 'q=a%20b&r=x+y'`,
  "GET /get": `curl -G '${base}/c/get?t=1' -d 'q=a%20b&r=x+y' --data-urlencode 'z=1 2'`,
  "GET /query": `curl '${base}/c/query?t=1' --url-query 'b=x y' --url-query '+c=%41'`,
  "POST /urlencode": `curl ${base}/c/urlencode --data-urlencode 'hello world'`,
  "POST /quoted": `curl ${base}/c/quoted \\\n  -H 'Content-Type: text/plain' \\\n  --data-raw 'a\\\nb'`,
  "GET /vars": `curl -u $SID:$TOKEN ${base}/c/vars`,
  "GET /digest": `curl --digest -u alice:pw ${base}/c/digest`,
  "GET /prompt": `curl -u alice ${base}/c/prompt`,
  "GET /search": `curl -X GET ${base}/c/search -H 'Content-Type: application/json' -d '{"query":{"match_all":{}}}'`,
});

interface Case {
  project: string;
  name: string;
  /** The same request for the real curl: what the source tool sends. */
  curl: () => string;
  decodedQuery?: boolean;
}

const postmanCases: Case[] = [
  // 1: an escape in a query row is not encoded again.
  { project: "Wire Postman", name: "P escaped query", curl: () => `curl ${BEARER} '${base}/s?q=a%20b&r=x+y'` },
  // 3: the host of a URL without a scheme.
  { project: "Wire Postman", name: "P no scheme", curl: () => `curl ${BEARER} '${base}/post'` },
  // 4: request-level auth, and noauth.
  { project: "Wire Postman", name: "P basic", curl: () => `curl -u alice:pw '${base}/basic'` },
  { project: "Wire Postman", name: "P key", curl: () => `curl --url-query 'key=ab+c/d=' '${base}/key'`, decodedQuery: true },
  { project: "Wire Postman", name: "P noauth", curl: () => `curl '${base}/none'` },
  { project: "Wire Postman", name: "P oauth2", curl: () => `curl -H 'Authorization: Bearer OT' '${base}/oauth'` },
  // 5: collection variables resolve.
  { project: "Wire Postman", name: "P variables", curl: () => `curl ${BEARER} -H 'X-Tenant: acme co' '${base}/vars?t=acme%20co'` },
  // 8, 9, 10: path variables, a trailing slash, raw text without a language.
  { project: "Wire Postman", name: "P path variable", curl: () => `curl ${BEARER} '${base}/get/x'` },
  { project: "Wire Postman", name: "P trailing slash", curl: () => `curl ${BEARER} '${base}/api/users/'` },
  { project: "Wire Postman", name: "P raw text", curl: () => `curl ${BEARER} -H 'Content-Type: text/plain' --data-raw hello '${base}/text'` },
  { project: "Wire Postman", name: "P form key", curl: () => `curl ${BEARER} --data-urlencode 'k%26x%3D1=v w' '${base}/form'` },
  { project: "Wire Postman", name: "P space", curl: () => `curl ${BEARER} '${base}/a%20b'` },
  // A host given as another variable is that variable's URL, not the project's base URL.
  { project: "Wire Postman", name: "P variable host", curl: () => `curl ${BEARER} '${base}/files/list'` },
];

const openapiCases: Case[] = [
  // 6: nested form fields by their declared style; 7: the named example.
  { project: "Wire OpenAPI", name: "PostAccounts", curl: () => `curl -d 'business_profile[mcc]=5734&expand[]=owner' '${base}/v1/accounts'` },
  { project: "Wire OpenAPI", name: "PostCharges", curl: () => `curl -H 'Content-Type: application/json' -d '{"amount":100,"currency":"usd"}' '${base}/v1/charges'` },
];

// Where curl would send a credential or body the program does not, the reference is the
// command without it (and the import says so).
const shown = (): Record<string, string> => ({
  "GET /vars": `curl ${base}/c/vars`,
  "GET /prompt": `curl ${base}/c/prompt`,
  "GET /search": `curl -X GET ${base}/c/search -H 'Content-Type: application/json'`,
});
const curlCases: Case[] = ["POST /pairs", "GET /get", "GET /query", "POST /urlencode", "POST /quoted", "GET /vars", "GET /digest", "GET /prompt", "GET /search"].map((name) => ({
  project: "Imported requests",
  name,
  curl: () => shown()[name] ?? curlCommands()[name as keyof ReturnType<typeof curlCommands>],
}));

const sent = new Map<string, Arrival>();

/** A multipart request's bytes with its boundary, which each sender draws afresh, as "B". */
function multipart(a: Arrival) {
  const type = String(a.headers["content-type"]);
  const boundary = type.slice(type.indexOf("boundary=") + "boundary=".length);
  return { method: a.method, target: a.url, type: type.replace(boundary, "B"), body: a.body.split(boundary).join("B") };
}
const said: Record<string, string> = {};

describe("imported requests on the wire", () => {
  it("imports the three files through the Data menu", async () => {
    // The commands land in whatever project is open; the other two are projects of their own.
    said.curl = await importFile("wire.sh", Object.values(curlCommands()).join("\n"), "Imported requests");
    said.postman = await importFile("wire.postman.json", JSON.stringify(postman()), "Wire Postman");
    said.openapi = await importFile("wire.yaml", openapi(), "Wire OpenAPI");
    await app.shot("importwire-imported");
  });

  it("the Postman collection and the OpenAPI document keep everything, so nothing is reported", () => {
    expect([said.postman, said.openapi]).toEqual(["", ""]);
  });

  it("groups the operations of an API under /v1 after that prefix", async () => {
    const tree = await savedTree();
    expect(tree.find((p) => p.name === "Wire OpenAPI")!.children!.map((c) => c.name)).toEqual(["accounts", "charges"]);
  });

  it("says plainly what a cURL import did not keep", () => {
    for (const text of [
      '"GET /vars" takes its credential from shell variables ($SID and $TOKEN), which an import cannot read',
      '"GET /prompt" gives the user "alice" without a password, which curl would ask for',
      '"GET /digest" asks curl for digest authentication, which Mirevox does not support',
      '"GET /search" is a GET request with a body. Mirevox sends GET without a body',
    ]) {
      expect(said.curl).toContain(text);
    }
  });

  it.each([...postmanCases, ...openapiCases, ...curlCases].map((c) => [c.name, c] as const))("%s sends what curl sends", async (_name, c) => {
    const fromApp = await sendFromApp(c.project, c.name);
    sent.set(c.name, fromApp);
    const fromCurl = await sendFromShell(c.curl());
    expect(wire(fromApp, c.decodedQuery)).toEqual(wire(fromCurl, c.decodedQuery));
  });

  it("shows the last one sent: a GET whose body is kept but not sent", async () => {
    await app.shot("importwire-get-body");
  });
});

// Collections that ask for more than an import keeps: each request goes out as the Postman
// runner sends it, or the import says what it did not keep.
describe("Postman requests as the runner sends them", () => {
  const runner = () => ({
    info: { name: "Wire Runner", schema: V21 },
    variable: [{ key: "baseUrl", value: base }],
    item: [
      { name: "R path id", request: { method: "GET", url: { raw: "{{baseUrl}}/status/:code", host: ["{{baseUrl}}"], path: ["status", ":code"], variable: [{ id: "code", value: "201" }] } } },
      {
        name: "R path segment",
        request: {
          method: "GET",
          url: { raw: "{{baseUrl}}/1.1/statuses/destroy/:id.json", host: ["{{baseUrl}}"], path: ["1.1", "statuses", "destroy", ":id.json"], variable: [{ key: "id", value: "611110830424264704" }] },
        },
      },
      {
        name: "R no file",
        request: {
          method: "POST",
          url: "{{baseUrl}}/no-file",
          body: { mode: "formdata", formdata: [{ key: "a", type: "file", src: null }, { key: "b", type: "file", src: "" }, { key: "c", type: "file", src: [] }, { key: "t", type: "text", value: "v" }] },
        },
      },
      {
        name: "R body off",
        request: { method: "POST", header: [{ key: "Content-Type", value: "application/json" }], url: "{{baseUrl}}/off", body: { mode: "raw", raw: '{"a":1}', disabled: true, options: { raw: { language: "json" } } } },
      },
      { name: "R form off", request: { method: "POST", url: "{{baseUrl}}/form-off", body: { mode: "formdata", disabled: true, formdata: [{ key: "doc", type: "file", src: "/home/me/a.pdf" }] } } },
      { name: "R typed part", request: { method: "POST", url: "{{baseUrl}}/typed", body: { mode: "formdata", formdata: [{ key: "meta", value: '{"a":1}', type: "text", contentType: "application/json" }] } } },
      { name: "R typed file", request: { method: "POST", url: "{{baseUrl}}/typed-file", body: { mode: "formdata", formdata: [{ key: "doc", type: "file", src: null, contentType: "text/plain; charset=utf-8" }, { key: "t", type: "text", value: "v" }] } } },
      { name: "R key with =", request: { method: "POST", url: "{{baseUrl}}/key-eq", body: { mode: "formdata", formdata: [{ key: "a=b", type: "text", value: "v" }, { key: "t", type: "text", value: "w" }] } } },
      {
        name: "R script",
        event: [{ listen: "prerequest", script: { type: "text/javascript", exec: ["pm.collectionVariables.set('username', 'al');"] } }],
        request: { method: "GET", url: "{{baseUrl}}/users/{{username}}" },
      },
      {
        name: "R oauth1",
        request: {
          method: "GET",
          url: "{{baseUrl}}/signed",
          header: [{ key: "Authorization", value: 'OAuth oauth_consumer_key="ck",oauth_nonce="stale"' }],
          auth: { type: "oauth1", oauth1: [{ key: "consumerKey", value: "ck" }] },
        },
      },
    ],
  });
  // The projects imported above lie open from their own sends; fold them, as a person would,
  // so this project's rows come into the tree's view.
  async function foldOthers(): Promise<void> {
    for (const p of await savedTree()) {
      if (p.name === "Wire Runner") continue;
      const css = `[data-tree-id=${js(p.id)}]`;
      await app.session.execute("document.querySelector('[data-testid=tree-area]').scrollTop = 0");
      if (await app.session.execute<boolean>(`return document.querySelector(${js(css)})?.getAttribute("aria-expanded") === "true"`)) await click(css);
    }
  }

  it("imports the collection and says what it did not keep", async () => {
    const told = await importFile("runner.postman.json", JSON.stringify(runner()), "Wire Runner");
    await foldOthers();
    expect(told.split("\n").slice(2)).toEqual([
      '"R body off" has its body turned off, so Postman sends none; it was imported without a body. The same goes for "R form off".',
      '"R typed part" gives its form part meta (application/json) a Content-Type of its own; Mirevox sends text parts without one.',
      '"R oauth1" uses Postman auth type "oauth1", which Mirevox does not support — it is sent without authentication.',
      '"R script" runs a Postman pre-request script, which Mirevox does not run, so what it sets (variables, headers) is not applied.',
    ]);
  });

  // The runner fills a path variable named by its id; a body turned off is not sent; a scheme
  // sent without a credential leaves no stale Authorization behind.
  it.each([
    ["R path id", () => `curl '${base}/status/201'`],
    ["R path segment", () => `curl '${base}/1.1/statuses/destroy/611110830424264704.json'`],
    ["R body off", () => `curl -X POST -H 'Content-Type: application/json' '${base}/off'`],
    ["R oauth1", () => `curl '${base}/signed'`],
  ])("%s sends what the runner sends", async (name, curl) => {
    const fromApp = await sendFromApp("Wire Runner", name);
    expect(wire(fromApp)).toEqual(wire(await sendFromShell(curl())));
  });

  // The runner sends a file part without a source as an empty part named "" and no type of
  // its own, which is what curl sends for these -F parts.
  it("R no file sends its file parts without a source as the runner does", async () => {
    const fromApp = await sendFromApp("Wire Runner", "R no file");
    sent.set("R no file", fromApp);
    const fromCurl = await sendFromShell(`curl -F 'a=;filename=' -F 'b=;filename=' -F 'c=;filename=' -F 't=v' '${base}/no-file'`);
    expect(multipart(fromApp)).toEqual(multipart(fromCurl));
    expect(fromApp.body).toContain('name="a"; filename=""\r\n\r\n\r\n');
    await click("[data-testid=sub-tab-body]");
    await app.shot("importwire-runner-no-file");
  });

  // A part's own type goes with its parameters; a key holding "=" is the part's whole name.
  it("R typed file and R key with = send their parts as they are given", async () => {
    const typed = await sendFromApp("Wire Runner", "R typed file");
    sent.set("R typed file", typed);
    expect(typed.body).toContain('name="doc"; filename=""\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n\r\n');
    const keyed = await sendFromApp("Wire Runner", "R key with =");
    sent.set("R key with =", keyed);
    expect(keyed.body).toContain('name="a=b"\r\n\r\nv\r\n');
  });

  it("R form off sends no body instead of failing on its empty file part", async () => {
    const fromApp = await sendFromApp("Wire Runner", "R form off");
    expect([fromApp.method, fromApp.url, fromApp.body]).toEqual(["POST", "/form-off", ""]);
    await app.shot("importwire-runner-body-off");
  });
});

// Bodies, headers and URLs where the bytes themselves count: each request is compared byte
// for byte with what curl sends for the same command (for a collection, the command a
// runner's documented behaviour matches), and then with its own cURL export run by curl.
const EXACT_HEADERS = ["content-type", "accept", "x-empty"];

/** Exports the workspace as cURL through the Data menu; answers the script. */
async function exportCurl(name: string): Promise<string> {
  const path = join(files, name);
  await dataMenu("Export workspace as cURL");
  choose(await dialog("Save File"), path, false);
  return waitFor(async () => {
    try {
      return readFileSync(path, "utf8");
    } catch {
      return null;
    }
  }, 15000);
}

function bytes(a: Arrival) {
  return {
    method: a.method,
    target: a.url,
    headers: Object.fromEntries(EXACT_HEADERS.filter((h) => a.headers[h] !== undefined).map((h) => [h, a.headers[h]])),
    body: a.body,
  };
}

const exactCommands = () => ({
  "DELETE /gone": `curl -X DELETE '${base}/w48/gone'`,
  "POST /signup": `curl '${base}/w48/signup' -d 'a=1&b=two words' -d 'metadata[order_id]=6735'`,
  "GET /noaccept": `curl '${base}/w48/noaccept' -H 'Accept:'`,
  "GET /empty": `curl '${base}/w48/empty' -H 'X-Empty;' --compressed`,
  "POST /rows": `curl '${base}/w48/rows' -d 'a=1*2&b=two+words'`,
});

const emptyBodies = () => {
  const post = (name: string, method: string, body: unknown) => ({ name, request: { method, url: `${base}/w48/${name.replace(/ /g, "-")}`, body } });
  return {
    info: { name: "Wire Empty Bodies", schema: V21 },
    item: [
      post("E json", "POST", { mode: "raw", raw: "", options: { raw: { language: "json" } } }),
      post("E raw delete", "DELETE", { mode: "raw", raw: "" }),
      post("E form", "POST", { mode: "formdata", formdata: [] }),
      post("E urlencoded", "PUT", { mode: "urlencoded", urlencoded: [] }),
    ],
  };
};

const templates = () => `openapi: 3.0.0
info: { title: Wire Templates }
servers: [{ url: "${base}" }]
paths:
  /{dataset}/rows:
    get:
      operationId: GetRows
`;

const exactCases: Case[] = [
  // Nothing to send: no body and no Content-Type, as curl and the runner send it.
  { project: "Imported requests", name: "DELETE /gone", curl: () => exactCommands()["DELETE /gone"] },
  { project: "Wire Empty Bodies", name: "E json", curl: () => `curl -X POST '${base}/w48/E-json'` },
  { project: "Wire Empty Bodies", name: "E raw delete", curl: () => `curl -X DELETE '${base}/w48/E-raw-delete'` },
  { project: "Wire Empty Bodies", name: "E form", curl: () => `curl -X POST '${base}/w48/E-form'` },
  { project: "Wire Empty Bodies", name: "E urlencoded", curl: () => `curl -X PUT '${base}/w48/E-urlencoded'` },
  // An empty header goes empty; a removed Accept is the program's own (the import says so).
  { project: "Imported requests", name: "GET /empty", curl: () => exactCommands()["GET /empty"] },
  { project: "Imported requests", name: "GET /noaccept", curl: () => `curl '${base}/w48/noaccept'` },
  // -d data byte for byte, as rows where the rows are sent as the same bytes.
  { project: "Imported requests", name: "POST /rows", curl: () => exactCommands()["POST /rows"] },
  { project: "Imported requests", name: "POST /signup", curl: () => exactCommands()["POST /signup"] },
];

describe("imported requests on the wire, byte for byte", () => {
  const sentExact = new Map<string, Arrival>();
  let curlSaid = "";

  it("imports a cURL file, a collection with empty bodies and a path template", async () => {
    curlSaid = await importFile("wire48.sh", Object.values(exactCommands()).join("\n"), "DELETE /gone");
    expect(await importFile("wire48.postman.json", JSON.stringify(emptyBodies()), "Wire Empty Bodies")).toBe("");
    expect(await importFile("wire48.yaml", templates(), "Wire Templates")).toBe("");
  });

  it("says that a removed Accept goes out with the program's own", () => {
    expect(curlSaid).toContain('"GET /noaccept" leaves out the Accept header (-H "Accept:"), which Mirevox always sends');
    expect(curlSaid).not.toContain("/signup");
  });

  it.each(exactCases.map((c) => [c.name, c] as const))("%s sends the bytes curl sends", async (_name, c) => {
    const fromApp = await sendFromApp(c.project, c.name);
    sentExact.set(c.name, fromApp);
    expect(bytes(fromApp)).toEqual(bytes(await sendFromShell(c.curl())));
  });

  it("shows the last one sent: -d data kept as the text curl sends", async () => {
    await click("[data-testid=sub-tab-body]");
    await app.shot("importwire-form-as-written");
  });

  it("sends a path template as its URL parser writes it", async () => {
    const fromApp = await sendFromApp("Wire Templates", "GetRows");
    sentExact.set("GetRows", fromApp);
    expect(fromApp.url).toBe("/%7Bdataset%7D/rows");
  });

  let script = "";

  it("is exported as cURL through the Data menu", async () => {
    script = await exportCurl("workspace48.sh");
  });

  it.each(["GetRows", "POST /signup", "POST /rows", "GET /empty", "DELETE /gone", "E form"])("%s, exported and run by curl, sends the same bytes", async (name) => {
    const start = script.indexOf(`# ${name}\n`);
    expect(start).toBeGreaterThanOrEqual(0);
    const end = script.indexOf("\n\n", start);
    const fromCurl = await sendFromShell(script.slice(start, end < 0 ? undefined : end));
    expect(bytes(fromCurl)).toEqual(bytes(sentExact.get(name)!));
    // The program always asks for a compressed response; so does its export.
    expect(fromCurl.headers["accept-encoding"]).toBeDefined();
  });
});

describe("the cURL export of those requests", () => {
  let script = "";

  it("is written through the Data menu", async () => {
    script = await exportCurl("workspace.sh");
  });

  /** One request's block of the script. */
  const block = (name: string) => {
    const start = script.indexOf(`# ${name}\n`);
    expect(start).toBeGreaterThanOrEqual(0);
    const end = script.indexOf("\n\n", start);
    return script.slice(start, end < 0 ? undefined : end);
  };

  // File parts that name no file: the command sends the empty parts the program sent, where
  // an "@FILE" would stop curl before it sent anything.
  it("R no file, run by curl, sends what the program sent", async () => {
    expect(sent.has("R no file")).toBe(true);
    expect(multipart(await sendFromShell(block("R no file")))).toEqual(multipart(sent.get("R no file")!));
    expect(block("R no file")).not.toContain("@");
  });

  // -F's type= carries a type with its parameters as it stands.
  it("R typed file, run by curl, sends what the program sent", async () => {
    expect(sent.has("R typed file")).toBe(true);
    expect(block("R typed file")).toContain("-F 'doc=;filename=;type=text/plain; charset=utf-8'");
    expect(multipart(await sendFromShell(block("R typed file")))).toEqual(multipart(sent.get("R typed file")!));
  });

  // curl ends a part's name at "=": the command leaves that part out (the export says so)
  // rather than send it as a part named "a" holding "b=v".
  it("R key with =, run by curl, sends the program's other parts", async () => {
    const program = multipart(sent.get("R key with =")!);
    const dropped = '--B\r\nContent-Disposition: form-data; name="a=b"\r\n\r\nv\r\n';
    expect(program.body).toContain(dropped);
    expect(multipart(await sendFromShell(block("R key with =")))).toEqual({ ...program, body: program.body.replace(dropped, "") });
  });

  // 14: a query API key, a form key holding "&" and "=", a space in the URL; 13: a GET body.
  it.each(["P key", "P form key", "P space", "GET /search", "P escaped query"])("%s, run by curl, sends what the program sent", async (name) => {
    expect(sent.has(name)).toBe(true);
    const fromCurl = await sendFromShell(block(name), { MIREVOX_API_KEY: "ab+c/d=", MIREVOX_TOKEN: "COLL", MIREVOX_PASSWORD: "pw" });
    expect(wire(fromCurl, true)).toEqual(wire(sent.get(name)!, true));
  });
});

// A file part that holds its bytes but no file name, as a workspace can keep it: the command
// reads the bytes from a file named FILE, which the export asks for, and sends the part the
// program sends.
describe("a file part with bytes and no file name", () => {
  const bytes = "hello, bytes\n";
  let fromApp: Arrival;

  it("is sent by the program with an empty file name", async () => {
    const loaded = await app.session.evaluate<unknown>("window.__MIREVOX__.core.invoke('local_data_get', { workspaceId: null })");
    const projects = Array.isArray(loaded.value) ? loaded.value : (loaded.value as { projects: unknown[] }).projects;
    const part = (id: string, fields: Record<string, unknown>) => ({ id, enabled: true, value: "", fileName: "", fileMime: "", fileData: "", ...fields });
    const seeded = {
      id: "pj-bytes",
      type: "project",
      name: "Wire Bytes",
      baseUrls: [{ id: "bu-bytes", name: "Default", value: base }],
      tokens: [],
      children: [
        {
          id: "rq-bytes",
          type: "request",
          name: "B unnamed",
          method: "POST",
          endpoint: "/bytes",
          headers: [],
          params: [],
          bodyType: "form-data",
          formData: [
            part("f1", { key: "doc", partType: "file", fileMime: "application/octet-stream", fileData: Buffer.from(bytes).toString("base64") }),
            part("f2", { key: "t", partType: "text", value: "v" }),
          ],
        },
      ],
    };
    const saved = await app.session.evaluate(`window.__MIREVOX__.core.invoke('local_data_save', { workspaceId: null, projects: ${js([...projects, seeded])} })`);
    expect(saved.ok).toBe(true);
    await app.session.execute("location.reload()");
    await waitFor(async () => app.session.execute<boolean>("return !!document.querySelector('[data-testid=titlebar-data]') && !document.querySelector('[data-testid=splash]') && !!window.__MIREVOX__"), 15000);
    await app.session.execute("window.__alerts = []; window.alert = (t) => window.__alerts.push(String(t));");
    fromApp = await sendFromApp("Wire Bytes", "B unnamed");
    expect(fromApp.body).toContain(`name="doc"; filename=""\r\nContent-Type: application/octet-stream\r\n\r\n${bytes}\r\n`);
  });

  it("is exported to read FILE, and run by curl with that file sends what the program sent", async () => {
    const script = await exportCurl("bytes.sh");
    const start = script.indexOf("# B unnamed\n");
    expect(start).toBeGreaterThanOrEqual(0);
    const end = script.indexOf("\n\n", start);
    const command = script.slice(start, end < 0 ? undefined : end);
    expect(command).toContain("-F 'doc=@FILE;filename=;type=application/octet-stream'");
    writeFileSync(join(files, "FILE"), bytes);
    const fromCurl = await sendFromShell(command);
    expect(multipart(fromCurl)).toEqual(multipart(fromApp));
  });
});
