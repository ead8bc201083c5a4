import { describe, expect, it, vi } from "vitest";
import { parseImport } from "../../pipeline";
import { detectOpenApi } from "./read";

// Shaped like a published API: tags, server variables, every security scheme, allOf/oneOf.
const petstore = `
openapi: 3.0.3
info:
  title: " Pet Store "
servers:
  - url: https://{region}.pets.example.com/v1/
    description: Production
    variables:
      region: { default: eu }
  - url: https://{tenant}.staging.example.com
    variables:
      tenant: { description: none given }
  - http://localhost:8080
paths:
  /pets:
    parameters:
      - { name: X-Request-Id, in: header, required: true, schema: { type: string, format: uuid } }
    get:
      tags: [pets]
      summary: List pets
      parameters:
        - { name: limit, in: query, schema: { type: integer } }
        - { name: status, in: query, required: true, schema: { type: string, enum: [available, sold] } }
        - { name: filter, in: query, required: true, schema: { type: object } }
        - { name: Accept, in: header, required: true }
        - { name: session, in: cookie }
    post:
      tags: [pets]
      operationId: createPet
      requestBody:
        content:
          application/json:
            schema: { $ref: "#/components/schemas/NewPet" }
          application/xml:
            schema: { $ref: "#/components/schemas/NewPet" }
  /pets/{id}:
    get:
      tags: [pets]
      operationId: getPet
      parameters:
        - { name: id, in: path, required: true, schema: { type: string } }
    put:
      tags: [pets]
      summary: Upload photo
      requestBody:
        content:
          multipart/form-data:
            schema:
              type: object
              properties:
                photo: { type: string, format: binary }
                caption: { type: string, example: cute }
  /stores/{id}/orders:
    post:
      summary: Order
      requestBody:
        content:
          application/x-www-form-urlencoded:
            schema:
              type: object
              properties:
                qty: { type: integer, default: 2 }
                meta: { type: object, properties: { a: { type: boolean } } }
  /reports:
    get:
      summary: Report
      requestBody:
        content:
          text/csv:
            example: "a,b\\n1,2"
  /remote:
    get:
      summary: Remote
      parameters:
        - $ref: "other.yaml#/components/parameters/P"
        - $ref: "#/components/parameters/Missing"
components:
  schemas:
    NewPet:
      allOf:
        - { $ref: "#/components/schemas/Base" }
        - type: object
          properties:
            kind: { oneOf: [ { type: string, enum: [cat] }, { type: integer } ] }
            born: { type: string, format: date-time }
            tags: { type: array, items: { type: string } }
    Base:
      type: object
      properties:
        id: { type: string, format: uuid }
        name: { type: string }
  securitySchemes:
    basic: { type: http, scheme: basic }
    bearer: { type: http, scheme: bearer }
    digest: { type: http, scheme: digest }
    key: { type: apiKey, in: header, name: X-Key }
    q: { type: apiKey, in: query, name: k }
    c: { type: apiKey, in: cookie }
    cc:
      type: oauth2
      flows: { clientCredentials: { tokenUrl: https://auth.example.com/token, scopes: { read: r, write: w } } }
    code:
      type: oauth2
      flows: { authorizationCode: { authorizationUrl: https://a, tokenUrl: https://t, scopes: {} } }
    oidc: { type: openIdConnect, openIdConnectUrl: https://o }
`;

function find(nodes: unknown[], name: string): Record<string, unknown> {
  const stack = [...nodes] as Record<string, unknown>[];
  while (stack.length) {
    const n = stack.pop()!;
    if (n.name === name) return n;
    if (Array.isArray(n.children)) stack.push(...(n.children as Record<string, unknown>[]));
  }
  throw new Error(`no ${name}`);
}

describe("OpenAPI import", () => {
  it.each([
    [{ openapi: "3.1.0" }, 1],
    [{ openapi: 3 }, 1],
    [{ swagger: "2.0" }, 1],
    [{ paths: { "/a": {} } }, 0.6],
    [{ paths: { a: {} } }, 0],
    ["prose", 0],
  ])("detects %j", (doc, score) => expect(detectOpenApi(doc)).toBe(score));

  it("maps a published-API-shaped document", () => {
    const r = parseImport(petstore);
    expect(r.formatId).toBe("openapi");
    const p = r.nodes[0];
    expect(p.name).toBe("Pet Store");
    expect(p.baseUrls).toMatchObject([
      { name: "Production", value: "https://eu.pets.example.com/v1" },
      { name: "Server 2", value: "https://{tenant}.staging.example.com" },
      { name: "Server 3", value: "http://localhost:8080" },
    ]);
    expect(p.tokens).toMatchObject([
      { name: "basic", authType: "basic", value: "" },
      { name: "bearer", authType: "bearer" },
      { name: "key", authType: "apikey_header", apiKeyHeaderName: "X-Key" },
      { name: "q", authType: "apikey_query", apiKeyQueryParam: "k" },
      { name: "c", authType: "apikey_cookie", apiKeyCookieName: "api_key" },
      { name: "cc", authType: "oauth_cc", oauthTokenUrl: "https://auth.example.com/token", oauthScopes: "read write" },
    ]);
    expect(p.children!.map((c) => c.name)).toEqual(["pets", "stores", "reports", "remote"]);
    const list = find(p.children!, "List pets");
    expect(list).toMatchObject({ method: "GET", endpoint: "/pets?status=available&filter=" });
    expect(list.params).toMatchObject([
      { key: "limit", value: "0", enabled: false },
      { key: "status", value: "available", enabled: true },
      { key: "filter", value: "", enabled: true },
    ]);
    expect(list.headers).toMatchObject([{ key: "X-Request-Id", value: "00000000-0000-0000-0000-000000000000", enabled: true }]);
    const create = find(p.children!, "createPet");
    expect(create.bodyType).toBe("json");
    expect(JSON.parse(create.body as string)).toEqual({
      id: "00000000-0000-0000-0000-000000000000",
      name: "string",
      kind: "cat",
      born: "1970-01-01T00:00:00Z",
      tags: ["string"],
    });
    expect(find(p.children!, "getPet").endpoint).toBe("/pets/{id}");
    expect(find(p.children!, "Upload photo").formData).toMatchObject([
      { key: "photo", partType: "file", value: "" },
      { key: "caption", partType: "text", value: "cute" },
    ]);
    expect(find(p.children!, "Order").urlEncodedFields).toMatchObject([
      { key: "qty", value: "2" },
      // An object field under the default style (form, exploded) is one field per property.
      { key: "a", value: "false" },
    ]);
    expect(find(p.children!, "Report")).toMatchObject({ bodyType: "raw", rawMime: "text/csv", body: "a,b\n1,2", headers: [{ key: "Content-Type", value: "text/csv" }] });
    expect(r.warnings).toEqual([
      '"createPet" accepts 2 media types; application/json was imported.',
      '"Report" is a GET request with a body. Mirevox sends GET without a body, so the body was kept but is not sent.',
      '"other.yaml#/components/parameters/P" points outside this file. External references are not followed, so that part of the spec was skipped.',
      '"#/components/parameters/Missing" is referenced but not defined in this file.',
      'Server variable "tenant" has no default and was left in the URL.',
      'Security scheme "digest" uses HTTP digest, which has no Mirevox equivalent.',
      'Security scheme "code" uses an OAuth flow that needs a browser redirect, which Mirevox does not support yet.',
      'Security scheme "oidc" has type "openIdConnect", which was not imported.',
    ]);
  });

  it("folds a Swagger 2.0 JSON document", () => {
    const doc = {
      swagger: "2.0",
      info: { title: "Old" },
      host: "api.example.com",
      basePath: "/v2",
      consumes: ["application/json"],
      securityDefinitions: {
        b: { type: "basic" },
        app: { type: "oauth2", flow: "application", tokenUrl: "https://t", scopes: { a: "" } },
        imp: { type: "oauth2", flow: "implicit", authorizationUrl: "https://a" },
      },
      definitions: { User: { type: "object", properties: { name: { type: "string", example: "ann" } } } },
      paths: {
        "/users": {
          post: { tags: ["u"], operationId: "create", parameters: [{ in: "body", name: "b", schema: { $ref: "#/definitions/User" } }] },
        },
        "/files": {
          post: {
            tags: ["u"],
            operationId: "upload",
            consumes: ["application/x-www-form-urlencoded"],
            parameters: [
              { in: "formData", name: "f", type: "file" },
              { in: "formData", name: "n", type: "string", default: "x", required: true },
            ],
          },
        },
      },
    };
    const r = parseImport(JSON.stringify(doc));
    const p = r.nodes[0];
    expect(p.baseUrls).toMatchObject([{ value: "https://api.example.com/v2" }]);
    expect(p.tokens).toMatchObject([{ authType: "basic" }, { authType: "oauth_cc", oauthScopes: "a" }]);
    // One tag for everything: the requests sit directly under the project.
    expect(p.children!.map((c) => c.name)).toEqual(["create", "upload"]);
    expect(JSON.parse(p.children![0].body as string)).toEqual({ name: "ann" });
    expect(p.children![1].formData).toMatchObject([{ key: "f", partType: "file" }, { key: "n", value: "x" }]);
    expect(r.warnings).toContain('"upload" uploads a file in a form declared as application/x-www-form-urlencoded; it was imported as multipart.');
    expect(r.warningItems.find((i) => i.about.kind === "form-not-multipart")?.about.item).toBe(p.children![1].id);
  });

  // Shaped like a large payments API: every path under /v1, form bodies of nested fields
  // declared deepObject, named examples.
  const payments = `
openapi: 3.0.0
info: { title: Payments }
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
              tags: { style: form, explode: false }
            schema:
              type: object
              properties:
                business_profile: { type: object, properties: { mcc: { type: string }, url: { type: string, example: "https://x.io" } } }
                expand: { type: array, items: { type: string, example: owner } }
                tags: { type: array, items: { type: string, enum: [a] } }
                ids: { type: array, items: { type: integer } }
  /v1/accounts/{id}:
    get:
      operationId: GetAccount
      parameters:
        - { name: filter, in: query, required: true, style: deepObject, schema: { type: object, properties: { state: { type: string, example: open } } } }
        - { name: ids, in: query, required: true, schema: { type: array, items: { type: string, example: x } } }
  /v1/charges:
    post:
      operationId: PostCharges
      requestBody:
        content:
          application/json:
            schema: { type: object, properties: { amount: { type: integer } } }
            examples:
              small: { $ref: "#/components/examples/Small" }
              large: { value: { amount: 9999 } }
components:
  examples:
    Small: { value: { amount: 100, currency: usd } }
`;

  it("follows declared styles, takes named examples and groups after the shared prefix", () => {
    const r = parseImport(payments);
    expect(r.warnings).toEqual([]);
    const p = r.nodes[0];
    expect(p.children!.map((c) => c.name)).toEqual(["accounts", "charges"]);
    expect(find(p.children!, "PostAccounts").urlEncodedFields).toMatchObject([
      { key: "business_profile[mcc]", value: "string" },
      { key: "business_profile[url]", value: "https://x.io" },
      { key: "expand[]", value: "owner" },
      { key: "tags", value: "a" },
      { key: "ids", value: "0" },
    ]);
    expect(find(p.children!, "GetAccount")).toMatchObject({
      endpoint: "/v1/accounts/{id}?filter%5Bstate%5D=open&ids=x",
      params: [{ key: "filter[state]", value: "open" }, { key: "ids", value: "x" }],
    });
    expect(JSON.parse(find(p.children!, "PostCharges").body as string)).toEqual({ amount: 100, currency: "usd" });
  });

  it.each([
    [["/v1/a", "/v1/a/{id}", "/v1/b"], ["a", "b"]],
    [["/a/x", "/b/x"], ["a", "b"]],
    [["/v1", "/v1/users"], ["v1", "users"]],
  ])("groups %j as %j", (paths, folders) => {
    const doc = { openapi: "3.0.0", paths: Object.fromEntries(paths.map((path) => [path, { get: {} }])) };
    expect(parseImport(JSON.stringify(doc)).nodes[0].children!.map((c) => c.name)).toEqual(folders);
  });

  it("fails without operations, and on a forced non-document", () => {
    expect(() => parseImport("openapi: 3.0.0\npaths: {}\n")).toThrow("That file contains nothing to import.");
    expect(() => parseImport('"x"', { formatId: "openapi" })).toThrow("That does not look like an OpenAPI document.");
  });
});

describe("hostile documents", () => {
  const withSchema = (schemas: string, root: string) => `
openapi: 3.0.0
info: { title: H }
paths:
  /a:
    post:
      operationId: op
      requestBody:
        content:
          application/json:
            schema: ${root}
components:
  schemas:
${schemas}`;

  it("stops a self-referring schema without error", () => {
    const text = withSchema(
      "    Node:\n      type: object\n      properties:\n        name: { type: string }\n        next: { $ref: '#/components/schemas/Node' }\n",
      "{ $ref: '#/components/schemas/Node' }",
    );
    const body = JSON.parse(parseImport(text).nodes[0].children![0].body as string);
    expect(body).toEqual({ name: "string", next: null });
  });

  // No cycle: each level refers eight times to the next, so the depth cap of 8 still
  // leaves 8^8 leaves.
  const level = (i: number) =>
    `    T${i}:\n      type: object\n      properties:\n` +
    Array.from({ length: 8 }, (_, k) => `        p${k}: { $ref: '#/components/schemas/T${i + 1}' }`).join("\n");
  const schemas = Array.from({ length: 9 }, (_, i) => level(i)).join("\n") + "\n    T9: { type: string }\n";
  const ops = Array.from({ length: 30 }, (_, i) => `  /op${i}:\n    post:\n      operationId: op${i}\n      requestBody:\n        content:\n          application/json:\n            schema: { $ref: '#/components/schemas/T0' }`).join("\n");
  const thirtyOps = `openapi: 3.0.0\ninfo: { title: R }\npaths:\n${ops}\ncomponents:\n  schemas:\n${schemas}`;
  const bodies = (r: ReturnType<typeof parseImport>) => r.nodes[0].children!.flatMap((f) => f.children!.map((q) => String(q.body)));

  it("bounds a schema whose sample grows exponentially, and warns", () => {
    const started = performance.now();
    const r = parseImport(withSchema(schemas, "{ $ref: '#/components/schemas/T0' }"));
    expect(performance.now() - started).toBeLessThan(5000);
    const body = r.nodes[0].children![0].body as string;
    expect(body.length).toBeGreaterThan(1000);
    expect(body.length).toBeLessThan(1024 * 1024);
    expect(() => JSON.parse(body)).not.toThrow();
    expect(r.warnings).toEqual(['"op" has a schema or example too large to sample in full — its example body was cut short.']);
  });

  it("bounds the text of all sampled bodies of one import", () => {
    const r = parseImport(thirtyOps);
    expect(bodies(r).reduce((n, b) => n + b.length, 0)).toBeLessThan(4 * 1024 * 1024);
    expect(r.warnings.at(-1)).toBe("Example bodies reached the size allowed for one import, so the remaining request bodies were left empty.");
  });

  it("imports the same document the same way however slow the machine", () => {
    const fast = parseImport(thirtyOps);
    // Every reading of the clock a second later: a machine busy with other work.
    let t = 0;
    const clock = vi.spyOn(performance, "now").mockImplementation(() => (t += 1000));
    try {
      const slow = parseImport(thirtyOps);
      expect(bodies(slow)).toEqual(bodies(fast));
      expect(slow.warnings).toEqual(fast.warnings);
    } finally {
      clock.mockRestore();
    }
  });

  it("bounds an allOf fan-out that writes nothing by its steps", () => {
    // Ten parts a level, each naming the next level, and a missing schema at the bottom:
    // 10^8 visits that add no text.
    const fan = (i: number) => `    F${i}:\n      allOf:\n` + `        - $ref: '#/components/schemas/F${i + 1}'\n`.repeat(10);
    const r = parseImport(withSchema(Array.from({ length: 9 }, (_, i) => fan(i)).join(""), "{ $ref: '#/components/schemas/F0' }"));
    expect(r.warnings).toContain('"op" has a schema or example too large to sample in full — its example body was cut short.');
  });

  it("bounds an alias bomb carried into an example", () => {
    const levels = ["a: &a [x, x, x, x, x, x, x, x, x, x]"];
    for (let i = 1; i < 9; i++) levels.push(`${String.fromCharCode(97 + i)}: &${String.fromCharCode(97 + i)} [${Array(10).fill(`*${String.fromCharCode(96 + i)}`).join(", ")}]`);
    const text = `openapi: 3.0.0
info: { title: Bomb }
x-defs:
${levels.map((l) => `  ${l}`).join("\n")}
paths:
  /a:
    post:
      operationId: op
      requestBody:
        content:
          application/json:
            example: *i
`;
    expect(text.length).toBeLessThan(1024);
    const started = performance.now();
    const r = parseImport(text);
    expect(performance.now() - started).toBeLessThan(5000);
    expect((r.nodes[0].children![0].body as string).length).toBeLessThan(2 * 1024 * 1024);
    expect(r.warnings[0]).toMatch(/cut short/);
  });

  it("refuses YAML nested deeper than the parser allows with its reason", () => {
    const text = "openapi: 3.0.0\npaths:\n  /a:\n    get:\n      x: " + "[".repeat(200) + "]".repeat(200) + "\n";
    expect(() => parseImport(text)).toThrow(/not valid YAML \(nesting exceeded maxDepth/);
  });

  it("charges operations to the budget", () => {
    const paths = Array.from({ length: 50_001 }, (_, i) => `"/p${i}":{"get":{}}`).join(",");
    expect(() => parseImport(`{"openapi":"3.0.0","paths":{${paths}}}`)).toThrow(/more than 50,000 items/);
  });
});
