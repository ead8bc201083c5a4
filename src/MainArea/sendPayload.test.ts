import { describe, expect, it } from "vitest";
import type { RequestDefaults } from "../appSettings";
import { buildScopeMap } from "../variables/resolve";
import { buildOutboundHeaders, buildProxyPayload, prepareSend, type RequestLike } from "./sendPayload";
import { sendVariablesFrom } from "./sendVariables";

const DEFAULTS: RequestDefaults = {
  timeoutEnabled: false,
  timeoutMs: 30000,
  maxResponseEnabled: false,
  maxResponseMb: 256,
  followRedirects: true,
  maxRedirects: 10,
  enableCookieJar: false,
};

const row = (key: string, value: string, enabled = true) => ({ key, value, enabled });

describe("outbound headers", () => {
  it.each<[string, RequestLike, Record<string, unknown> | null, Record<string, string>, Record<string, string>]>([
    ["a GET with a JSON body gets no Content-Type", { method: "GET", body: "{}" }, null, {}, {}],
    [
      "a content-type row in any case wins over the added one",
      { method: "POST", headers: [row("content-TYPE", "text/x")] },
      null,
      {},
      { "content-TYPE": "text/x" },
    ],
    [
      "keys are trimmed; disabled and blank rows are not sent",
      { method: "GET", headers: [row("  X-A  ", "1"), row("X-B", "2", false), row("   ", "3")] },
      null,
      {},
      { "X-A": "1" },
    ],
    [
      "a row replaces a default of the same name; another case is a second entry",
      { method: "GET", headers: [row("Accept", "b"), row("accept", "c")] },
      null,
      { Accept: "a" },
      { Accept: "b", accept: "c" },
    ],
    ["a bearer with an empty secret adds nothing", { method: "GET" }, { authType: "bearer", value: "" }, {}, {}],
    [
      "a request row Authorization beats the credential",
      { method: "GET", headers: [row("authorization", "Mine")] },
      { authType: "bearer", value: "t" },
      {},
      { authorization: "Mine" },
    ],
    [
      "basic with a non-ASCII user and no password",
      { method: "GET" },
      { authType: "basic", username: "zoë", value: "" },
      {},
      { Authorization: `Basic ${Buffer.from("zoë:", "utf8").toString("base64")}` },
    ],
    [
      "an API-key cookie joins the row's own Cookie",
      { method: "GET", headers: [row("cookie", "  a=1  ")] },
      { authType: "apikey_cookie", value: " k ", apiKeyCookieName: "sid" },
      {},
      { cookie: "a=1; sid=k" },
    ],
    [
      "an API-key header under its trimmed name",
      { method: "GET" },
      { authType: "apikey_header", value: " k ", apiKeyHeaderName: " X-Key " },
      {},
      { "X-Key": "k" },
    ],
    ["raw takes its MIME type", { method: "PUT", bodyType: "raw", rawMime: "text/csv", body: "a,b" }, null, {}, { "Content-Type": "text/csv" }],
    ["form-data leaves it to the encoder", { method: "POST", bodyType: "form-data", formData: [row("a", "1")] }, null, {}, {}],
    ["urlencoded", { method: "patch", bodyType: "x-www-form-urlencoded", urlEncodedFields: [row("a", "1")] }, null, {}, { "Content-Type": "application/x-www-form-urlencoded" }],
    ["a GraphQL envelope always has bytes", { method: "POST", bodyType: "graphql" }, null, {}, { "Content-Type": "application/json" }],
    ["a binary body labelled by its type", { method: "POST", bodyType: "raw", rawMime: "application/octet-stream", rawBinaryBase64: "AAE=" }, null, {}, { "Content-Type": "application/octet-stream" }],
  ])("%s", (_name, request, credential, defaults, expected) => {
    expect(buildOutboundHeaders(request, credential, request.method, defaults)).toEqual(expected);
  });

  // Nothing to send, nothing to label: a Content-Type row typed by the user still goes.
  it.each<[string, RequestLike]>([
    ["an empty JSON body", { method: "DELETE", body: "" }],
    ["no body field at all", { method: "POST" }],
    ["an empty raw body", { method: "POST", bodyType: "raw", rawMime: "text/csv", body: "" }],
    ["raw binary with no file", { method: "PUT", bodyType: "raw", rawMime: "application/octet-stream", rawBinaryBase64: " " }],
    ["urlencoded rows that are all skipped", { method: "POST", bodyType: "x-www-form-urlencoded", urlEncodedFields: [row("a", "1", false), row("  ", "2"), { key: 7, value: "3" }] }],
  ])("%s gets no Content-Type", (_name, request) => {
    expect(buildOutboundHeaders(request, null, request.method, {})).toEqual({});
    const typed = { ...request, headers: [row("Content-Type", "application/json")] };
    expect(buildOutboundHeaders(typed, null, request.method, {})).toEqual({ "Content-Type": "application/json" });
  });
});

describe("proxy record", () => {
  const build = (request: RequestLike, credential: Record<string, unknown> | null = null, defaults = DEFAULTS) =>
    buildProxyPayload(request, "http://h/x", {}, credential, defaults);
  const payload = (request: RequestLike, credential: Record<string, unknown> | null = null, defaults = DEFAULTS) => {
    const result = build(request, credential, defaults);
    if (!result.ok) throw new Error(result.error);
    return result.payload;
  };

  it.each<[string, RequestLike, Record<string, unknown>]>([
    ["GET sends no body", { method: "GET", body: "x" }, { bodyMode: "json", body: null, bodyBase64: null }],
    ["json", { method: "POST", body: "{}" }, { bodyMode: "json", body: "{}" }],
    ["json without a body", { method: "POST" }, { bodyMode: "json", body: "" }],
    ["multipart rows pass whole", { method: "POST", bodyType: "form-data", formData: [{ key: "a", enabled: false }] }, {
      bodyMode: "multipart",
      formData: [{ key: "a", enabled: false }],
      body: null,
    }],
    ["urlencoded without rows", { method: "POST", bodyType: "x-www-form-urlencoded" }, { bodyMode: "urlencoded", urlEncodedFields: [] }],
    ["raw binary with no file", { method: "POST", bodyType: "raw", rawMime: "application/octet-stream", rawBinaryBase64: "  " }, {
      bodyMode: "raw",
      body: null,
      bodyBase64: null,
    }],
    ["raw binary", { method: "POST", bodyType: "raw", rawMime: "application/octet-stream", rawBinaryBase64: " AAE= " }, { bodyBase64: "AAE=" }],
    ["raw text", { method: "POST", bodyType: "raw", body: "hi" }, { bodyMode: "raw", body: "hi", bodyBase64: null }],
    ["GraphQL blank variables and operation", { method: "POST", bodyType: "graphql", graphQlQuery: "{a}", graphQlVariables: "  ", graphQlOperationName: "  " }, {
      body: '{"query":"{a}","variables":{}}',
    }],
    ["GraphQL variables as an object, with an operation", { method: "POST", bodyType: "graphql", graphQlVariables: { n: 1 }, graphQlOperationName: " Op " }, {
      body: '{"query":"","variables":{"n":1},"operationName":"Op"}',
    }],
  ])("body: %s", (_name, request, expected) => {
    expect(payload(request)).toEqual(expect.objectContaining(expected));
  });

  it("refuses GraphQL variables that do not parse", () => {
    expect(build({ method: "POST", bodyType: "graphql", graphQlVariables: "{nope" })).toEqual({ ok: false, error: "Invalid GraphQL variables JSON" });
  });

  it.each<[string, RequestLike, RequestDefaults, { timeoutMs: number; maxResponseBytes: number; maxRedirects: number }]>([
    ["nothing enabled anywhere", {}, DEFAULTS, { timeoutMs: 0, maxResponseBytes: 0, maxRedirects: 10 }],
    ["own timeout 0 sends 1000, own size 0.4 MB sends 1 MB", { timeoutEnabled: true, timeoutMs: 0, maxResponseEnabled: true, maxResponseMb: 0.4 }, DEFAULTS, {
      timeoutMs: 1000,
      maxResponseBytes: 1048576,
      maxRedirects: 10,
    }],
    ["own size missing is 256 MB", { maxResponseEnabled: true, maxRedirects: 3 }, DEFAULTS, { timeoutMs: 0, maxResponseBytes: 256 * 1048576, maxRedirects: 3 }],
    ["the defaults when switched on", {}, { ...DEFAULTS, timeoutEnabled: true, timeoutMs: 5000, maxResponseEnabled: true, maxResponseMb: 2, maxRedirects: 4 }, {
      timeoutMs: 5000,
      maxResponseBytes: 2 * 1048576,
      maxRedirects: 4,
    }],
  ])("limits: %s", (_name, request, defaults, expected) => {
    expect(payload({ method: "GET", ...request }, null, defaults)).toEqual(expect.objectContaining(expected));
  });

  it("an API-key query credential travels as params", () => {
    expect(payload({ method: "GET" }, { authType: "apikey_query", value: " k ", apiKeyQueryParam: "" }).params).toEqual({ api_key: "k" });
  });
});

describe("preparing a send", () => {
  const ids = { project: "p", request: "r", urlId: "e2", tokenId: "t1", focusId: null };
  const project = {
    id: "p",
    baseUrls: [
      { id: "e1", name: "Local", value: "http://one" },
      { id: "e2", name: "", value: "http://{{host}}" },
    ],
    tokens: [{ id: "t1", authType: "bearer", value: "{{tok}}" }],
  };
  const vars = { host: "two", tok: "s3cret", path: "/items" };
  const expand = (v: string) => v.replace(/\{\{(\w+)\}\}/g, (m, n: string) => (n in vars ? vars[n as keyof typeof vars] : m));

  it("expands the request, the base URL and the credential, and joins the URL as written", () => {
    const result = prepareSend({ method: "GET", endpoint: "{{path}}?q={{nope}}" }, project, ids, {
      expandRequest: (r) => ({ ...r, endpoint: expand(String(r.endpoint)) }),
      expandAuth: (c) => (c ? { ...c, value: expand(String(c.value)) } : c),
      expandText: expand,
      secrets: () => [],
    });
    if (!result.ok) throw new Error(result.error);
    expect(result.prepared.fullUrl).toBe("http://two/items?q={{nope}}");
    expect(result.prepared.headers).toEqual({ Authorization: "Bearer s3cret" });
    expect(result.prepared.baseUrlLabel).toBe("http://{{host}}");
  });

  it("marks a whole URL behind a base URL, and an expansion that reached its bound, from the real variables", () => {
    // Ten references to ten references ... to a 10-character text: 10^10 characters if expanded.
    const chain = Array.from({ length: 10 }, (_, i) => ({ name: `a${i + 1}`, value: i < 9 ? `{{a${i + 2}}}`.repeat(10) : "0123456789" }));
    const globals = [...chain, { name: "host", value: "two" }, { name: "whole", value: "https://api.example/items" }];
    const cases: [string, { fullUrl: string; endpointIsUrl: boolean; expansionLimited: boolean }][] = [
      ["/items", { fullUrl: "http://two/items", endpointIsUrl: false, expansionLimited: false }],
      ["http://localhost:8080/items", { fullUrl: "http://twohttp://localhost:8080/items", endpointIsUrl: true, expansionLimited: false }],
      ["{{whole}}", { fullUrl: "http://twohttps://api.example/items", endpointIsUrl: true, expansionLimited: false }],
      ["/x?q={{a1}}", { fullUrl: "http://two/x?q={{a1}}", endpointIsUrl: false, expansionLimited: true }],
      // Spaces the user cannot mean: around the endpoint they would land inside the URL.
      ["  /lead", { fullUrl: "http://two/lead", endpointIsUrl: false, expansionLimited: false }],
      ["\t/items?q=a b \n", { fullUrl: "http://two/items?q=a b", endpointIsUrl: false, expansionLimited: false }],
    ];
    for (const [endpoint, expected] of cases) {
      const result = prepareSend({ method: "GET", endpoint }, project, ids, sendVariablesFrom(buildScopeMap(globals, null, null)));
      if (!result.ok) throw new Error(result.error);
      const { fullUrl, endpointIsUrl, expansionLimited } = result.prepared;
      expect({ fullUrl, endpointIsUrl, expansionLimited }, endpoint).toEqual(expected);
      expect(result.prepared.prefix, endpoint).toBe("http://two");
    }
  });
});
