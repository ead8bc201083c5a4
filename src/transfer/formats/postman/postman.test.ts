import { describe, expect, it } from "vitest";
import { createFolder, createProject, createRequest, type WorkspaceNode } from "../../../workspace/model";
import { parseImport, serializeExport } from "../../pipeline";
import { detectPostman } from "./read";
import { projectBaseUrlVar } from "./shared";

const V21 = "https://schema.getpostman.com/json/collection/v2.1.0/collection.json";

// As Postman writes a v2.1 export.
const collection21 = {
  info: { _postman_id: "0a1b", name: " Pets ", schema: V21 },
  item: [
    {
      name: "Users",
      item: [
        {
          name: "List",
          request: {
            method: "get",
            header: [{ key: "Accept", value: "application/json" }, { key: "X-Off", value: null, disabled: true }],
            url: {
              raw: "{{baseUrl}}/users?page=2",
              host: ["{{baseUrl}}"],
              path: ["users"],
              query: [
                { key: "page", value: "2" },
                { key: "debug", value: "1", disabled: true },
                { key: "token", value: "{{token}}" },
              ],
            },
          },
          response: [],
        },
        {
          name: "Upload",
          request: {
            method: "POST",
            url: "https://files.example.com/api/items?q=a%20b#frag",
            body: {
              mode: "formdata",
              formdata: [
                { key: "doc", type: "file", src: "C:\\Users\\me\\report.pdf", contentType: "application/pdf" },
                { key: "note", value: "hi", type: "text" },
              ],
            },
          },
        },
        {
          name: "Query",
          request: {
            method: "POST",
            url: { raw: "{{baseUrl}}/graphql" },
            body: { mode: "graphql", graphql: { query: "{ me { id } }", variables: { a: 1 } } },
          },
          item: [{ name: "ignored" }],
        },
      ],
    },
    { name: "Odd" },
  ],
  variable: [
    { key: "baseUrl", value: "https://api.example.com" },
    { key: "token", value: "t" },
    { key: "tenant", value: "x" },
    { key: "_mirevox_scope", value: "" },
  ],
  auth: { type: "bearer", bearer: [{ key: "token", value: "secret", type: "string" }] },
};

// A v2.0 export: auth entries are an object, hosts literal, null values.
const collection20 = {
  info: { name: "Legacy", schema: "https://schema.getpostman.com/json/collection/v2.0.0/collection.json" },
  auth: { type: "basic", basic: { username: "alice", password: "pw", showPassword: false } },
  item: [
    { name: "A", request: { method: "GET", url: "https://legacy.example.com/a", header: [{ key: "X", value: null }] } },
    { name: "B", request: { method: "GET", url: "https://other.example.com/b" } },
  ],
};

describe("Postman import", () => {
  it.each([
    [collection21, 1],
    [{ info: { _postman_id: "x" }, item: [] }, 0.95],
    [{ info: {}, item: [] }, 0.7],
    [{ item: [{ request: {} }] }, 0.5],
    [{ collection: { info: { schema: "https://schema.postman.com/json/collection/v2.1.0/" }, item: [] } }, 1],
    [{ item: [1] }, 0],
  ])("detects %#", (json, score) => expect(detectPostman(json)).toBe(score));

  it("maps a v2.1 collection: base URL, credential, URLs, bodies and warnings", () => {
    const r = parseImport(JSON.stringify(collection21));
    expect(r.formatId).toBe("postman");
    expect(r.scope).toBe("project");
    const p = r.nodes[0];
    expect(p.name).toBe("Pets");
    expect((p.baseUrls as { value: string }[])[0].value).toBe("https://api.example.com");
    expect(p.tokens).toMatchObject([{ authType: "bearer", value: "secret" }]);
    const [users, odd] = p.children!;
    expect(odd).toMatchObject({ type: "folder", name: "Odd", children: [] });
    const [list, upload, query] = users.children!;
    expect(list.method).toBe("GET");
    expect(list.endpoint).toBe("/users?page=2&token={{token}}");
    expect(list.params).toMatchObject([
      { key: "page", value: "2", enabled: true },
      { key: "debug", value: "1", enabled: false },
      { key: "token", value: "{{token}}", enabled: true },
    ]);
    expect(list.headers).toMatchObject([{ key: "Accept", enabled: true }, { key: "X-Off", value: "", enabled: false }]);
    expect(upload.endpoint).toBe("/api/items?q=a%20b");
    expect(upload.params).toMatchObject([{ key: "q", value: "a b" }]);
    // Another literal host than the project's stays the request's own.
    expect(upload).toMatchObject({ baseUrlMode: "custom", baseUrl: "https://files.example.com" });
    expect(upload.formData).toMatchObject([
      { key: "doc", partType: "file", fileName: "report.pdf", fileMime: "application/pdf", fileData: "" },
      { key: "note", partType: "text", value: "hi" },
    ]);
    expect(query).toMatchObject({ type: "request", bodyType: "graphql", graphQlVariables: '{\n  "a": 1\n}' });
    // The base URL variable became the environment; the others resolve as project variables.
    expect(p.variables).toMatchObject([
      { name: "token", value: "t", scope: "project" },
      { name: "tenant", value: "x", scope: "project" },
    ]);
    expect(r.warnings).toEqual([
      '"Upload" uploads report.pdf in its form; an import carries file names, not contents, so that part is empty — pick the file on the request before sending.',
    ]);
    expect(r.nodeCount).toBe(6);
  });

  it("keeps v2.0 credentials and literal hosts, and reads null as empty", () => {
    const p = parseImport(JSON.stringify(collection20)).nodes[0];
    expect(p.tokens).toMatchObject([{ authType: "basic", username: "alice", value: "pw" }]);
    expect((p.baseUrls as { value: string }[])[0].value).toBe("https://legacy.example.com");
    const [a, b] = p.children!;
    expect(a).toMatchObject({ baseUrlMode: "project", endpoint: "/a", headers: [{ key: "X", value: "" }] });
    expect(b).toMatchObject({ baseUrlMode: "custom", baseUrl: "https://other.example.com", endpoint: "/b" });
  });

  it.each([
    [{ mode: "raw", raw: "{}", options: { raw: { language: "json" } } }, { bodyType: "json", body: "{}" }],
    [{ mode: "RAW", raw: "<a/>", options: { raw: { language: "xml" } } }, { bodyType: "raw", rawMime: "application/xml" }],
    [{ mode: "raw", raw: "x", options: { raw: { language: "weird" } } }, { bodyType: "raw", rawMime: "text/plain" }],
    [{ mode: "urlencoded", urlencoded: [{ key: "a", value: "1", disabled: true }] }, { bodyType: "x-www-form-urlencoded", urlEncodedFields: [{ key: "a", value: "1", enabled: false }] }],
    [{ mode: "graphql", graphql: { query: "q", variables: "" } }, { bodyType: "graphql", graphQlVariables: "{}" }],
    [{ mode: "file", file: {} }, { bodyType: "raw", rawMime: "application/octet-stream", body: "" }],
    [{ mode: "other" }, { bodyType: "json", body: "" }],
  ])("body %#", (body, fields) => {
    const json = { item: [{ name: "r", request: { method: "POST", url: "/x", body } }] };
    expect(parseImport(JSON.stringify(json)).nodes[0].children![0]).toMatchObject(fields);
  });

  it.each([
    [{ type: "apikey", apikey: [{ key: "key", value: "X-Key" }, { key: "value", value: "s" }] }, { authType: "apikey_header", apiKeyHeaderName: "X-Key", value: "s" }],
    [{ type: "apikey", apikey: [{ key: "key", value: "k" }, { key: "value", value: "s" }, { key: "in", value: "query" }] }, { authType: "apikey_query", apiKeyQueryParam: "k" }],
    [{ type: "noauth" }, { authType: "bearer", value: "" }],
  ])("collection auth %#", (auth, token) => {
    const r = parseImport(JSON.stringify({ info: { name: "c" }, item: [], auth }));
    expect((r.nodes[0].tokens as unknown[])[0]).toMatchObject(token);
  });

  it("warns about unsupported collection auth", () => {
    const json = { info: { name: "c" }, auth: { type: "hawk" }, item: [{ name: "R", request: { url: "/" } }] };
    expect(parseImport(JSON.stringify(json)).warnings).toEqual([
      '"c" has the collection auth type "hawk", which is not supported — set auth on the project manually.',
    ]);
  });

  // Each request as Postman sends it.
  const one = (request: unknown, extra: Record<string, unknown> = {}) =>
    parseImport(JSON.stringify({ info: { name: "c", schema: V21 }, variable: [{ key: "baseUrl", value: "https://api.example.com" }], item: [{ name: "R", request }], ...extra }));
  it.each([
    ["an escape in a query row is sent as written", { url: { raw: "{{baseUrl}}/s?q=a%20b", host: ["{{baseUrl}}"], path: ["s"], query: [{ key: "q", value: "a%20b" }, { key: "r", value: "x+y" }, { key: "flag", value: null }] } }, { endpoint: "/s?q=a%20b&r=x+y&flag", params: [{ key: "q", value: "a b" }, { key: "r", value: "x y" }, { key: "flag", value: "" }] }],
    ["a URL string without a scheme names its host", "httpbin.org/post?a=1", { baseUrlMode: "custom", baseUrl: "http://httpbin.org", endpoint: "/post?a=1" }],
    // The segments give the path; the query, with no rows of its own, is the raw text's.
    ["a URL object with its query only in the raw text", { url: { raw: "{{baseUrl}}/x/y?a=1 2&b#f", host: ["{{baseUrl}}"], path: ["s"] } }, { baseUrlMode: "project", endpoint: "/s?a=1%202&b", params: [{ key: "a", value: "1 2" }, { key: "b", value: "" }] }],
    ["path variables are filled in", { method: "GET", url: { raw: "{{baseUrl}}/:method/x", host: ["{{baseUrl}}"], path: [":method", "x"], variable: [{ key: "method", value: "get" }] } }, { endpoint: "/get/x" }],
    ["a v2.0 path ending in an empty segment keeps its slash", { url: { raw: "https://api.example.com/api/users/", host: ["api", "example", "com"], path: ["api", "users", ""] } }, { endpoint: "/api/users/" }],
    ["raw text without a language stays text", { method: "POST", url: "/t", body: { mode: "raw", raw: "hello" } }, { bodyType: "raw", body: "hello", rawMime: "text/plain" }],
    ["raw text without a language follows the request's own type", { method: "POST", url: "/t", header: [{ key: "Content-Type", value: "application/json" }], body: { mode: "raw", raw: "{}" } }, { bodyType: "json", body: "{}" }],
    ["request auth is the request's own credential", { url: "/a", auth: { type: "basic", basic: [{ key: "username", value: "al" }, { key: "password", value: "pw" }] } }, { authMode: "request", auth: { authType: "basic", username: "al", value: "pw" } }],
    ["request API key in the query", { url: "/a", auth: { type: "apikey", apikey: [{ key: "key", value: "k" }, { key: "value", value: "ab+c" }, { key: "in", value: "query" }] } }, { authMode: "request", auth: { authType: "apikey_query", apiKeyQueryParam: "k", value: "ab+c" } }],
    ["noauth sends no credential", { url: "/a", auth: { type: "noauth" } }, { authMode: "none" }],
    ["inherit follows the project", { url: "/a", auth: { type: "inherit" } }, { authMode: "project" }],
    ["an OAuth 2 token Postman holds is sent as a bearer token", { url: "/a", auth: { type: "oauth2", oauth2: [{ key: "accessToken", value: "{{tok}}" }, { key: "addTokenTo", value: "header" }] } }, { authMode: "request", auth: { authType: "bearer", value: "{{tok}}" } }],
    ["an OAuth 2 token in the query", { url: "/a", auth: { type: "oauth2", oauth2: [{ key: "accessToken", value: "t" }, { key: "addTokenTo", value: "queryParams" }] } }, { authMode: "request", auth: { authType: "apikey_query", apiKeyQueryParam: "access_token", value: "t" } }],
    ["a host given as another variable is the request's own", { url: { raw: "{{apiUrl}}/users", host: ["{{apiUrl}}"], path: ["users"] } }, { baseUrlMode: "custom", baseUrl: "{{apiUrl}}", endpoint: "/users" }],
    ["a host object given as another variable", { url: { host: ["{{apiUrl}}"], path: ["users"] } }, { baseUrlMode: "custom", baseUrl: "{{apiUrl}}", endpoint: "/users" }],
    ["a variable host behind a scheme", "https://{{domain}}:8443/api", { baseUrlMode: "custom", baseUrl: "https://{{domain}}:8443", endpoint: "/api" }],
    ["the base URL variable stays the project's", "{{BASEURL}}/api", { baseUrlMode: "project", endpoint: "/api" }],
    ["a path variable's value as Postman sends it", { url: { raw: "{{baseUrl}}/p/:id", path: ["p", ":id"], variable: [{ key: "id", value: "a b" }] } }, { endpoint: "/p/a%20b" }],
    ["a path variable named by its id, as many published collections write it", { url: { raw: "{{baseUrl}}/status/:code", path: ["status", ":code"], variable: [{ id: "code", value: "201" }] } }, { endpoint: "/status/201" }],
    // The runner's rule: the name runs to the first ".", and a ":" naming no variable with a value stays.
    ["a path variable ahead of a suffix", { url: { raw: "{{baseUrl}}/statuses/destroy/:id.json", path: ["statuses", "destroy", ":id.json"], variable: [{ key: "id", value: "611110830424264704" }] } }, { endpoint: "/statuses/destroy/611110830424264704.json" }],
    [
      "a colon that names no variable with a value stays as written",
      {
        url: {
          raw: "{{baseUrl}}/a",
          path: [":x.y.z", ":x_y", ":x-:y", "b:x", ":nope.json", ":", ":.x", ":empty"],
          variable: [{ key: "x", value: "X" }, { key: "y", value: "Y" }, { key: "x_y", value: "XY" }, { key: "empty", value: "" }],
        },
      },
      { endpoint: "/X.y.z/XY/:x-:y/b:x/:nope.json/:/:.x/:empty" },
    ],
  ])("%s", (_label, request, fields) => {
    const r = one(request);
    expect(r.warnings).toEqual([]);
    expect(r.nodes[0].children![0]).toMatchObject(fields);
  });

  it("never sends a request whose host is another variable to the host another request named", () => {
    const r = parseImport(JSON.stringify({
      info: { name: "c", schema: V21 },
      variable: [{ key: "apiUrl", value: "https://api.example.com/v2" }],
      item: [
        { name: "Literal", request: "https://files.example.com/f" },
        { name: "Api", request: { url: { raw: "{{apiUrl}}/users", host: ["{{apiUrl}}"], path: ["users"] } } },
      ],
    }));
    const p = r.nodes[0];
    expect((p.baseUrls as { value: string }[])[0].value).toBe("https://files.example.com");
    expect(p.variables).toMatchObject([{ name: "apiUrl", value: "https://api.example.com/v2" }]);
    expect(p.children![1]).toMatchObject({ baseUrlMode: "custom", baseUrl: "{{apiUrl}}", endpoint: "/users" });
  });

  // A body that names no file is sent empty, as the runner sends it: nothing was lost to say.
  it.each([
    [{ src: "C:\\data\\blob.bin" }, ['"R" sends a file (blob.bin) as its body; an import carries file names, not contents, so the body is empty — pick the file on the request before sending.']],
    [{ src: ["/home/me/blob.bin", "/home/me/other.bin"] }, ['"R" sends a file (blob.bin) as its body; an import carries file names, not contents, so the body is empty — pick the file on the request before sending.']],
    [{ src: null }, []],
    [{ src: "" }, []],
    [{ src: "   " }, []],
    [{ src: {} }, []],
    [{ src: [{}] }, []],
    [{ src: [] }, []],
    [{}, []],
    [undefined, []],
  ])("a file body %j says only what was lost", (file, warnings) => {
    const r = one({ method: "POST", url: "/up", body: { mode: "file", ...(file ? { file } : {}) } });
    expect(r.nodes[0].children![0]).toMatchObject({ bodyType: "raw", body: "", rawMime: "application/octet-stream" });
    expect(r.warnings).toEqual(warnings);
  });

  // The runner sends a file part without a source as an empty part named "": nothing is lost.
  it("imports file parts without a source as the empty parts the runner sends, naming only the files it cannot carry", () => {
    const formdata = [
      { key: "a", type: "file", src: null },
      { key: "b", type: "file", src: "" },
      { key: "c", type: "file", src: [] },
      { key: "d", type: "file", src: ["/home/me/d.csv", "/home/me/e.csv"] },
      { key: "e", type: "file", src: {} },
      { key: "f", type: "file", src: "  " },
    ];
    const r = one({ method: "POST", url: "/up", body: { mode: "formdata", formdata } });
    const empty = { partType: "file", fileName: "", fileMime: "", fileData: "", enabled: true };
    expect(r.nodes[0].children![0].formData).toMatchObject([
      { key: "a", ...empty },
      { key: "b", ...empty },
      { key: "c", ...empty },
      { key: "d", ...empty, fileName: "d.csv" },
      { key: "e", ...empty },
      { key: "f", ...empty },
    ]);
    expect(r.warnings).toEqual([
      '"R" uploads d.csv in its form; an import carries file names, not contents, so that part is empty — pick the file on the request before sending.',
    ]);
  });

  it.each([
    ["raw body", { mode: "raw", raw: '{"a":1}', disabled: true, options: { raw: { language: "json" } } }],
    ["form body with a file part", { mode: "formdata", disabled: true, formdata: [{ key: "doc", type: "file", src: "/tmp/a.pdf" }, { key: "n", value: "1" }] }],
  ])("imports a turned-off %s as no body, and says so", (_label, body) => {
    const r = one({ method: "POST", url: "/up", body });
    expect(r.nodes[0].children![0]).toMatchObject({ bodyType: "json", body: "", formData: [] });
    expect(r.warnings).toEqual(['"R" has its body turned off, so Postman sends none; it was imported without a body.']);
  });

  it("says which form text parts lose their own Content-Type", () => {
    const formdata = [
      { key: "meta", value: '{"a":1}', type: "text", contentType: "application/json" },
      { key: "off", value: "x", type: "text", contentType: "text/csv", disabled: true },
      { key: "plain", value: "y", type: "text" },
    ];
    const r = one({ method: "POST", url: "/up", body: { mode: "formdata", formdata } });
    expect(r.nodes[0].children![0].formData).toMatchObject([{ key: "meta", partType: "text", value: '{"a":1}' }, { key: "off", enabled: false }, { key: "plain" }]);
    expect(r.warnings).toEqual(['"R" gives its form part meta (application/json) a Content-Type of its own; Mirevox sends text parts without one.']);
  });

  it("gives a folder's auth to the requests under it that have none of their own", () => {
    const folder = (auth: unknown, items: unknown[]) => ({ name: "F", auth, item: items });
    const r = parseImport(JSON.stringify({
      info: { name: "c" },
      auth: { type: "bearer", bearer: [{ key: "token", value: "project" }] },
      item: [
        folder({ type: "bearer", bearer: [{ key: "token", value: "folder" }] }, [
          { name: "Own", request: { url: "/a", auth: { type: "noauth" } } },
          { name: "Inherits", request: { url: "/b" } },
          folder({ type: "inherit" }, [{ name: "Deep", request: { url: "/c" } }]),
        ]),
        folder({ type: "digest" }, [{ name: "Digest", request: { url: "/d" } }]),
        { name: "Top", request: { url: "/t" } },
      ],
    }));
    const [f, d, top] = r.nodes[0].children!;
    // Postman sends the collection's auth with it: the request pins that credential.
    expect(top).toMatchObject({ authMode: "project", authTokenId: (r.nodes[0].tokens as { id: string }[])[0].id });
    expect(f.children![0]).toMatchObject({ authMode: "none" });
    expect(f.children![1]).toMatchObject({ authMode: "request", auth: { authType: "bearer", value: "folder" } });
    expect(f.children![2].children![0]).toMatchObject({ authMode: "request", auth: { value: "folder" } });
    expect(d.children![0]).toMatchObject({ authMode: "none" });
    expect(r.warnings).toEqual(['"Digest" uses Postman auth type "digest", which Mirevox does not support — it is sent without authentication.']);
  });

  it("names the requests a pre-request script runs before, since none is run here", () => {
    const pre = (exec: unknown, extra: Record<string, unknown> = {}) => [{ listen: "prerequest", script: { type: "text/javascript", exec }, ...extra }];
    const req = (name: string, event?: unknown) => ({ name, event, request: { url: "/{{username}}" } });
    const item = [
      { name: "Auth", event: pre(["pm.collectionVariables.set('username', 'al');"]), item: [req("Login"), req("Me")] },
      req("Own", pre("pm.variables.set('x', 1)")),
      req("Tests only", [{ listen: "test", script: { exec: ["pm.test('ok')"] } }]),
      req("Empty", pre(["", "  "])),
      req("Off", pre(["x()"], { disabled: true })),
    ];
    expect(parseImport(JSON.stringify({ info: { name: "c", schema: V21 }, item })).warnings).toEqual([
      ...["Login", "Me", "Own"].map((n) => `"${n}" runs a Postman pre-request script, which Mirevox does not run, so what it sets (variables, headers) is not applied.`),
    ]);
    expect(parseImport(JSON.stringify({ info: { name: "c", schema: V21 }, event: pre(["x()"]), item })).warnings).toEqual([
      "The collection runs a pre-request script before every request; Mirevox does not run Postman scripts, so what it sets (variables, headers) is not applied.",
    ]);
  });

  it.each([
    ["the request's own OAuth 1", { type: "oauth1", oauth1: [{ key: "consumerKey", value: "ck" }] }, undefined, false],
    ["the collection's Hawk", undefined, { type: "hawk" }, false],
    ["the collection's EdgeGrid under a request that inherits", { type: "inherit" }, { type: "edgegrid" }, false],
    ["noauth, which sends the row as typed", { type: "noauth" }, { type: "ntlm" }, true],
  ])("an Authorization row under %s", (_label, auth, collectionAuth, enabled) => {
    const header = [{ key: "authorization", value: "OAuth oauth_nonce=stale" }, { key: "X-Other", value: "1" }];
    const r = one({ url: "/a", header, auth }, { auth: collectionAuth });
    expect(r.nodes[0].children![0].headers).toMatchObject([{ key: "authorization", enabled }, { key: "X-Other", enabled: true }]);
  });

  it("warns about a GET body only where Postman sends it (body pruning off)", () => {
    const get = { method: "GET", url: "/s", body: { mode: "raw", raw: "{}", options: { raw: { language: "json" } } } };
    expect(one(get).warnings).toEqual([]);
    expect(one(get, { protocolProfileBehavior: { disableBodyPruning: true } }).warnings).toEqual([
      '"R" is a GET request with a body. Mirevox sends GET without a body, so the body was kept but is not sent.',
    ]);
  });

  it("walks 100,000 nested folders into the depth limit", () => {
    const depth = 100_000;
    const text = `{"info":{"name":"deep"},"item":${'[{"name":"f","item":'.repeat(depth)}[]${"}]".repeat(depth)}}`;
    expect(() => parseImport(text)).toThrow(/too deep to import/);
  });
});

function workspace(): WorkspaceNode[] {
  const a = createProject({
    name: "API",
    baseUrls: [{ id: "b1", name: "Default", value: "https://a.example.com" }, { id: "b2", name: "Stage", value: "https://s" }],
    tokens: [
      { id: "t1", name: "Default", authType: "basic", username: "u", value: "p" },
      { id: "t2", name: "Other", authType: "bearer", value: "x" },
      { id: "t3", name: "Third", authType: "bearer", value: "y" },
    ],
    children: [
      createFolder({
        name: "F",
        children: [
          createRequest({
            name: "Get",
            endpoint: "/items?x=1",
            params: [
              { id: "r1", key: "x", value: "1", enabled: true },
              { id: "r2", key: "off", value: "2", enabled: false },
            ],
          }),
        ],
      }),
    ],
  });
  const b = createProject({
    name: "API",
    baseUrls: [{ id: "b3", name: "Default", value: "https://b.example.com" }],
    tokens: [{ id: "t4", name: "Default", authType: "apikey_cookie", apiKeyCookieName: "sid", value: "c" }],
    variables: [{ id: "v1", name: "tenant", value: "x" }],
    children: [
      createRequest({ name: "Bin", method: "put", endpoint: "/bin", rawBinaryBase64: "AAE=" }),
      createRequest({ name: "Curl", endpoint: "/own", baseUrlMode: "custom", baseUrl: "https://own.example.com" }),
      createRequest({ name: "Form", bodyType: "form-data", formData: [{ id: "r", key: "", value: "v" }] }),
    ],
  });
  return [a, b];
}

describe("Postman export", () => {
  it("writes a project collection with one base URL, the first credential and query rows", () => {
    const out = serializeExport(workspace()[0], { formatId: "postman" });
    const c = JSON.parse(out.text);
    expect(out.filename).toBe("postman-project-API.json");
    expect(Object.keys(c)).toEqual(["info", "item", "variable", "auth"]);
    expect(c.info).toMatchObject({ name: "API", schema: expect.stringMatching(/\/json\/collection\/v2\.1\.0\/collection\.json$/), _exporter_id: "mirevox" });
    expect(c.info._postman_id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(c.variable).toEqual([{ key: "baseUrl", value: "https://a.example.com", type: "string" }]);
    expect(c.auth).toEqual({ type: "basic", basic: [{ key: "username", value: "u", type: "string" }, { key: "password", value: "p", type: "string" }] });
    const url = c.item[0].item[0].request.url;
    expect(url).toEqual({
      raw: "{{baseUrl}}/items?x=1",
      path: ["items"],
      host: ["{{baseUrl}}"],
      query: [{ key: "x", value: "1" }, { key: "off", value: "2", disabled: true }],
    });
    expect(out.warnings).toEqual(['Only the first of the 3 tokens of "API" was exported — Postman collections hold one auth config.']);
  });

  it("writes a request alone with no variable and no auth", () => {
    const c = JSON.parse(serializeExport(createRequest({ name: "R", endpoint: "/r" }), { formatId: "postman" }).text);
    expect(Object.keys(c)).toEqual(["info", "item"]);
    expect(c.item[0].request.url.raw).toBe("{{baseUrl}}/r");
  });

  it("keeps a request's own base URL, leaves out binary bodies and keyless form rows, and warns", () => {
    const out = serializeExport(workspace()[1], { formatId: "postman" });
    const [bin, curl, form] = JSON.parse(out.text).item;
    expect(bin.request.body).toBeUndefined();
    expect(curl.request.url).toMatchObject({ raw: "https://own.example.com/own", protocol: "https", host: ["own", "example", "com"] });
    expect(form.request.body).toBeUndefined();
    expect(out.warnings).toEqual(['"Bin" has a binary body, which Postman collections cannot carry — it was omitted.']);
  });

  it("round-trips a workspace with two projects named API, each with its own base URL", () => {
    const out = serializeExport(workspace(), { formatId: "postman", scope: "workspace" });
    const c = JSON.parse(out.text);
    expect(c.variable.map((v: { key: string }) => v.key)).toEqual(["_mirevox_scope", "baseUrl_api", "baseUrl_api_2"]);
    expect(c.item[1].item[0].request.url.raw).toBe("{{baseUrl_api_2}}/bin");
    const back = parseImport(out.text);
    expect(back.scope).toBe("workspace");
    expect(back.nodes.map((p) => (p.baseUrls as { value: string }[])[0].value)).toEqual(["https://a.example.com", "https://b.example.com"]);
    expect(back.nodes[1].tokens).toMatchObject([{ authType: "apikey_cookie", apiKeyCookieName: "sid", value: "c" }]);
    expect(back.nodes[0].children![0].children![0]).toMatchObject({ name: "Get", endpoint: "/items?x=1" });
    expect(back.nodes[1].children![1]).toMatchObject({ baseUrlMode: "custom", baseUrl: "https://own.example.com" });
    expect(back.warnings).toEqual([]);

    // A project folder renamed in Postman loses its base URL, with a warning.
    c.item[1].name = "Renamed";
    const renamed = parseImport(JSON.stringify(c));
    expect((renamed.nodes[1].baseUrls as { value: string }[])[0].value).toBe("");
    expect(renamed.warnings[0]).toMatch(/^No stored base URL was found for "Renamed" — set it/);
  });

  it("puts loose requests of a workspace export into their own project", () => {
    const json = { info: { name: "w" }, variable: [{ key: "_mirevox_scope", value: "workspace" }], item: [{ name: "r", request: "/x" }] };
    const r = parseImport(JSON.stringify(json));
    expect(r.nodes.map((p) => p.name)).toEqual(["Loose requests"]);
    expect(r.warnings).toContain('1 request sat outside any project and landed in a new "Loose requests" project.');
  });

  it("hands out per-project variable names in walk order", () => {
    const seen = new Set<string>();
    expect(["API", "API", " Billing / Ops ", ""].map((n) => projectBaseUrlVar(n, seen))).toEqual([
      "baseUrl_api",
      "baseUrl_api_2",
      "baseUrl_billing_ops",
      "baseUrl_project",
    ]);
  });
});
