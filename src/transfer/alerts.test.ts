// The import alert as the program makes it: the file parsed, the nodes placed and grafted,
// then one line a kind of warning, true of every item it names.
import { beforeEach, describe, expect, it, vi } from "vitest";
import { resetActiveIds } from "../workspace/activeIds";
import { createFolder, createProject, createRequest } from "../workspace/model";
import { createWorkspaceStore, type WorkspaceStore } from "../workspace/store";
import { installFakeShell } from "../testing/fakeShell";
import { alertForms, alertWarnings, showAlert, warningLines } from "./alerts";
import { serializeExport } from "./pipeline";
import { reportImport, workspaceTransferServices } from "./TransferContext";
import type { ImportOptions, WorkspaceTransfer } from "./useWorkspaceImport";
import { collectWarnings, named, type WarningItem } from "./warnings";

let transfer: WorkspaceTransfer;
let store: WorkspaceStore;

beforeEach(() => {
  resetActiveIds();
  store = createWorkspaceStore();
  store.replaceAll([{ id: "pj-1", type: "project", name: "One", children: [{ id: "fd-1", type: "folder", name: "Inbox", children: [] }] }]);
  transfer = workspaceTransferServices({ store, sync: { flushNow: vi.fn(async () => true), persistStructure: vi.fn() } } as never);
});

/** The alert's lines after its head, as the Data menu's import shows them. */
async function alertOf(text: string, options: ImportOptions = {}): Promise<string[]> {
  const alerts: string[] = [];
  reportImport(await transfer.importFromText(text, options), (t) => alerts.push(t));
  expect(alerts.length).toBeLessThanOrEqual(1);
  return alerts.length === 0 ? [] : alerts[0].split("\n").slice(2);
}

/**
 * The texts that a line names bare ("The same goes for "B"") although their own text says
 * more than the first's with B's name: each such item must be named with what it says.
 */
function untrue(items: readonly WarningItem[]): string[] {
  const first = new Map<string, WarningItem>();
  return items
    .filter(({ text, about }) => {
      const lead = first.get(about.kind);
      if (lead === undefined) return void first.set(about.kind, { text, about }), false;
      if (about.detail !== undefined && about.detail !== lead.about.detail) return false;
      return lead.text.split(named(lead.about.subject)).join(named(about.subject)) !== text;
    })
    .map((i) => i.text);
}

const V21 = "https://schema.getpostman.com/json/collection/v2.1.0/collection.json";
const postman = (item: unknown[], extra: Record<string, unknown> = {}) => JSON.stringify({ info: { name: "C", schema: V21 }, item, ...extra });
const post = (name: string, body: unknown, method = "POST") => ({ name, request: { method, url: "https://x.io/a", body } });
const formFile = (...src: unknown[]) => ({ mode: "formdata", formdata: src.map((s, i) => ({ key: `f${i}`, type: "file", src: s })) });
const withAuth = (name: string, type: string) => ({ name, request: { method: "GET", url: "https://x.io/a", auth: { type } } });
/** A workspace written by this program's Postman export: each top-level folder a project. */
const workspace = (folders: { name: string; auth?: string; variables?: number }[]) =>
  postman(
    folders.map((f) => ({
      name: f.name,
      item: [{ name: `${f.name} ping`, request: "https://x.io/ping" }],
      ...(f.auth ? { auth: { type: f.auth } } : {}),
      variable: Array.from({ length: f.variables ?? 0 }, (_, i) => ({ key: `v${i}`, value: "1" })),
    })),
    { variable: [{ key: "_mirevox_scope", value: "workspace" }, ...folders.map((f) => ({ key: `baseUrl_${f.name.toLowerCase()}`, value: "https://x.io" }))] },
  );
const openapi = (paths: Record<string, unknown>, extra: Record<string, unknown> = {}) => JSON.stringify({ openapi: "3.0.3", info: { title: "API" }, paths, ...extra });
const accepts = (operationId: string, ...types: string[]) => ({ post: { operationId, requestBody: { content: Object.fromEntries(types.map((t) => [t, { schema: { type: "string" } }])) } } });
const deep = (depth: number): unknown => (depth === 0 ? 1 : { a: deep(depth - 1) });
const curl = (...commands: string[]) => commands.join("\n");
const SAME = "The same goes for";

describe("the import alert, a line a kind of warning", () => {
  // Each row: a file whose items share a kind of warning, some saying more than the first item.
  it.each([
    [
      "a body a method never sends",
      postman([post("A", { mode: "raw", raw: "x" }, "LINK"), post("B", { mode: "raw", raw: "y" }, "VIEW"), post("C", { mode: "raw", raw: "z" }, "LINK")]),
      {},
      [`"A" is a LINK request with a body. Mirevox sends LINK without a body, so the body was kept but is not sent. ${SAME} "C"; "B" (VIEW).`],
    ],
    [
      "form files not carried",
      postman([post("A", formFile("/home/me/a.bin")), post("B", formFile("b.bin", "c:\\d\\c.bin")), post("C", formFile("/tmp/a.bin")), post("D", formFile(null, "", []))]),
      {},
      [`"A" uploads a.bin in its form; an import carries file names, not contents, so that part is empty — pick the file on the request before sending. ${SAME} "C"; "B" (b.bin and c.bin).`],
    ],
    [
      "a body turned off",
      postman([post("A", { mode: "raw", raw: "x", disabled: true }), post("B", { mode: "urlencoded", urlencoded: [], disabled: true })]),
      {},
      [`"A" has its body turned off, so Postman sends none; it was imported without a body. ${SAME} "B".`],
    ],
    [
      "a file body, and one that names no file",
      postman([post("A", { mode: "file", file: { src: "/home/me/a.bin" } }), post("B", { mode: "file", file: { src: "b.bin" } }), ...[null, "", []].map((src, i) => post(`None ${i}`, { mode: "file", file: { src } })), post("None 3", { mode: "file" })]),
      {},
      [`"A" sends a file (a.bin) as its body; an import carries file names, not contents, so the body is empty — pick the file on the request before sending. ${SAME} "B" (b.bin).`],
    ],
    [
      "text parts with a type of their own",
      postman([
        post("A", { mode: "formdata", formdata: [{ key: "meta", value: "{}", contentType: "application/json" }] }),
        post("B", { mode: "formdata", formdata: [{ key: "x", value: "1", contentType: "text/xml" }, { key: "y", value: "2", contentType: "text/csv" }] }),
      ]),
      {},
      [`"A" gives its form part meta (application/json) a Content-Type of its own; Mirevox sends text parts without one. ${SAME} "B" (x as text/xml and y as text/csv).`],
    ],
    [
      "request auth types it has no credential for",
      postman([withAuth("A", "zz0"), withAuth("B", "zz1"), withAuth("C", "zz0")]),
      {},
      [`"A" uses Postman auth type "zz0", which Mirevox does not support — it is sent without authentication. ${SAME} "C"; "B" (zz1).`],
    ],
    [
      "forty requests with forty auth types",
      postman(Array.from({ length: 40 }, (_, i) => withAuth(`Z ${i}`, `zz${i}`))),
      {},
      [`"Z 0" uses Postman auth type "zz0", which Mirevox does not support — it is sent without authentication. ${SAME} "Z 1" (zz1); "Z 2" (zz2); "Z 3" (zz3); and 36 more with other auth types.`],
    ],
    [
      "collection auth types of a workspace's projects",
      workspace([{ name: "P1", auth: "zz0" }, { name: "P2", auth: "zz1" }, { name: "P3", auth: "zz0" }, { name: "P4", auth: "zz2" }]),
      {},
      [`"P1" has the collection auth type "zz0", which is not supported — set auth on the project manually. ${SAME} "P3"; "P2" (zz1); "P4" (zz2).`],
    ],
    [
      "projects placed as folders",
      workspace([{ name: "P1", variables: 1 }, { name: "P2", variables: 2 }, { name: "P3", variables: 1 }]),
      { into: true, targetId: "fd-1" },
      [
        `"P1" was imported as a folder, so its base URL and auth were not kept — the destination project's settings apply. ${SAME} "P2" and "P3".`,
        `"P1" was imported as a folder, so its 1 project variable was not kept. ${SAME} "P3"; "P2" (2 variables).`,
      ],
    ],
    [
      "operations accepting several media types",
      openapi({ "/a": accepts("Alpha", "application/json", "application/xml", "text/csv"), "/b": accepts("Beta", "application/xml", "text/csv"), "/c": accepts("Gamma", "application/json", "text/plain", "text/csv") }),
      {},
      [`"Alpha" accepts 3 media types; application/json was imported. ${SAME} "Gamma"; "Beta" (2 media types; application/xml was imported).`],
    ],
    [
      "references outside the file",
      openapi({ "/a": { get: { parameters: [{ $ref: "common.yaml#/A" }, { $ref: "common.yaml#/B" }] } } }),
      {},
      [`"common.yaml#/A" points outside this file. External references are not followed, so that part of the spec was skipped. ${SAME} "common.yaml#/B".`],
    ],
    [
      "references to nothing",
      openapi({ "/a": { get: { parameters: [{ $ref: "#/components/parameters/A" }, { $ref: "#/components/parameters/B" }] } } }),
      {},
      [`"#/components/parameters/A" is referenced but not defined in this file. ${SAME} "#/components/parameters/B".`],
    ],
    [
      "examples too large to sample",
      openapi({ "/a": { post: { operationId: "A", requestBody: { content: { "application/json": { example: deep(70) } } } } }, "/b": { post: { operationId: "B", requestBody: { content: { "application/json": { example: deep(80) } } } } } }),
      {},
      [`"A" has a schema or example too large to sample in full — its example body was cut short. ${SAME} "B".`],
    ],
    [
      "server variables without a default",
      openapi({ "/a": { get: {} } }, { servers: [{ url: "https://{region}.x.io/{stage}", variables: { region: {}, stage: {} } }] }),
      {},
      [`Server variable "region" has no default and was left in the URL. ${SAME} "stage".`],
    ],
    [
      "security schemes it has no credential for",
      openapi(
        { "/a": { get: {} } },
        {
          components: {
            securitySchemes: {
              k1: { type: "http", scheme: "digest" },
              k2: { type: "http", scheme: "hoba" },
              k3: { type: "http", scheme: "digest" },
              o1: { type: "oauth2", flows: { implicit: { authorizationUrl: "https://x.io/a", scopes: {} } } },
              o2: { type: "oauth2", flows: { authorizationCode: { authorizationUrl: "https://x.io/a", tokenUrl: "https://x.io/t", scopes: {} } } },
              t1: { type: "openIdConnect" },
              t2: { type: "mutualTLS" },
            },
          },
        },
      ),
      {},
      [
        `Security scheme "k1" uses HTTP digest, which has no Mirevox equivalent. ${SAME} "k3"; "k2" (HTTP hoba).`,
        `Security scheme "o1" uses an OAuth flow that needs a browser redirect, which Mirevox does not support yet. ${SAME} "o2".`,
        `Security scheme "t1" has type "openIdConnect", which was not imported. ${SAME} "t2" (type "mutualTLS").`,
      ],
    ],
    [
      "values and bodies read from files",
      curl("curl https://x.io/a --data-urlencode name@a.txt --data-urlencode other@b.txt --url-query name@a.txt", "curl https://x.io/b -d @a.json", "curl https://x.io/c -d @b.json"),
      {},
      [
        `"POST /a" reads values from files, which were not imported: "name" from a.txt and "other" from b.txt.`,
        `"POST /b" reads data from the file a.json, which was not imported — that data was left out. ${SAME} "POST /c" (b.json).`,
      ],
    ],
    [
      "JSON without a type",
      curl(`curl https://x.io/a -d '{"q":1}'`, `curl https://x.io/b -d '{"q":2}'`),
      {},
      [`"POST /a" sends JSON without a Content-Type, which curl labels application/x-www-form-urlencoded; it was imported as a JSON body and is sent as application/json. ${SAME} "POST /b".`],
    ],
    [
      "credentials an import cannot take",
      curl("curl -u $U:$P https://x.io/a", "curl -u $A:$B https://x.io/b", "curl -u alice https://x.io/c", "curl -u bob https://x.io/d", "curl -u alice https://x.io/e"),
      {},
      [
        `"GET /a" takes its credential from shell variables ($U and $P), which an import cannot read — no credential was imported; set one on the request. ${SAME} "GET /b" ($A and $B).`,
        `"GET /c" gives the user "alice" without a password, which curl would ask for — no credential was imported; set one on the request. ${SAME} "GET /e"; "GET /d" (user "bob").`,
      ],
    ],
    [
      "other schemes, options, URLs and expansions",
      curl("curl --digest -u a:b https://x.io/a --frob 1 https://y.io", "curl --digest -u a:b https://x.io/b https://z.io --blah", 'curl "https://x.io/c?k=$A$B"', 'curl "https://x.io/d?k=$C"', 'curl "https://x.io/e?k=$A$B"'),
      {},
      [
        `curl option "--frob" has no Mirevox equivalent and was ignored. ${SAME} "--blah".`,
        `"GET /a" has a second URL (https://y.io), which was ignored. ${SAME} "GET /b" (https://z.io).`,
        `"GET /a" asks curl for digest authentication, which Mirevox does not support — no credential was imported; set one on the request. ${SAME} "GET /b".`,
        `"GET /c" uses $A and $B, which a shell expands and an import cannot read — kept as written; replace them on the request before sending. ${SAME} "GET /e"; "GET /d" ($C).`,
      ],
    ],
    [
      "file uploads in a form declared otherwise, named as the tree names them",
      JSON.stringify({
        swagger: "2.0",
        info: { title: "API" },
        paths: Object.fromEntries(
          [["/alpha", { summary: "Upload avatar", operationId: "createAlpha" }], ["/beta", {}]].map(([path, names]) => [
            path,
            { post: { ...(names as object), consumes: ["application/x-www-form-urlencoded"], parameters: [{ in: "formData", name: "f", type: "file" }] } },
          ]),
        ),
      }),
      {},
      [`"Upload avatar" uploads a file in a form declared as application/x-www-form-urlencoded; it was imported as multipart. ${SAME} "POST /beta".`],
    ],
    [
      "headers left out",
      curl("curl https://x.io/a -H 'Accept:'", "curl https://x.io/b -H 'ACCEPT:'", "curl https://x.io/c -H 'Accept:' -H 'Host:'", "curl https://x.io/d -H 'Host:'"),
      {},
      [
        `"GET /a" leaves out the Accept header (-H "Accept:"), which Mirevox always sends — it goes out with Mirevox's own. ${SAME} "GET /c"; "GET /b" (-H "ACCEPT:").`,
        `"GET /c" leaves out the Host header (-H "Host:"), which Mirevox always sends — it goes out with Mirevox's own. ${SAME} "GET /d".`,
      ],
    ],
  ] as const)("%s", async (_label, file, options, lines) => {
    const said = await alertOf(file, options);
    expect(said).toEqual(lines);
  });

  // Whatever the file holds, a line is true of each item it names bare.
  it.each([
    postman([post("A", formFile("a.bin")), post("B", formFile("b.bin")), withAuth("C", "x1"), withAuth("D", "x2"), post("E", { mode: "file", file: { src: "e" } }), post("F", { mode: "file", file: { src: "f" } })]),
    workspace([{ name: "P1", variables: 1 }, { name: "P2", variables: 3 }]),
    openapi({ "/a": accepts("A", "application/json", "text/csv"), "/b": accepts("B", "text/csv", "text/xml", "text/plain") }, { components: { securitySchemes: { s1: { type: "http", scheme: "a" }, s2: { type: "http", scheme: "b" }, s3: { type: "x" }, s4: { type: "y" } } } }),
    curl("curl -u a https://x.io/a -H 'Accept:'", "curl -u b https://x.io/b -H 'accept:'", 'curl "https://x.io/c?$X"', 'curl "https://x.io/d?$Y"', "curl -X HEAD https://x.io/e -d x", "curl -X GET https://x.io/f -d y"),
    openapi({ "/alpha": accepts("", "application/json", "text/csv"), "/beta": accepts("", "text/csv", "text/xml") }),
  ])("names each item with what its own warning says, as the tree names it (%#)", async (file) => {
    const placed = await transfer.importFromText(file, { into: true, targetId: "fd-1" });
    expect(placed.warnings.length).toBeGreaterThan(1);
    expect(untrue(placed.warningItems)).toEqual([]);
    // An item the warning gives by id is the node of that id, by the name the tree shows.
    const byId = placed.warningItems.filter(({ about }) => about.item !== undefined);
    expect(byId.length).toBeGreaterThan(0);
    expect(byId.filter(({ about }) => store.getNode(about.item)?.name !== about.subject)).toEqual([]);
  });

  it("says nothing of file bodies and form parts that name no file", async () => {
    const none = postman([post("A", { mode: "file", file: { src: null } }), post("B", { mode: "file", file: {} }), post("C", formFile(null, "", []))]);
    expect(await alertOf(none)).toEqual([]);
  });
});

describe("what a line names and counts", () => {
  const body = (name: string) => post(name, { mode: "raw", raw: "x", disabled: true });
  const scripted = (name: string) => ({ name, event: [{ listen: "prerequest", script: { exec: ["x()"] } }], request: "https://x.io/s" });
  it.each([
    [
      "every auth type that differs is shown, with the requests of each",
      postman([...["A", "B", "C", "D"].map((n) => withAuth(n, "oauth1")), withAuth("E", "hawk"), withAuth("F", "digest"), withAuth("G", "digest"), withAuth("H", "ntlm")]),
      [`"A" uses Postman auth type "oauth1", which Mirevox does not support — it is sent without authentication. ${SAME} "B", "C" and "D"; "E" (hawk); "F" and "G" (each digest); "H" (ntlm).`],
    ],
    [
      "past a few types, the rest are counted as other types, never as the first's",
      postman([withAuth("A", "t0"), withAuth("B", "t0"), ...Array.from({ length: 6 }, (_, i) => withAuth(`T${i + 1}`, `t${i + 1}`))]),
      [`"A" uses Postman auth type "t0", which Mirevox does not support — it is sent without authentication. ${SAME} "B"; "T1" (t1); "T2" (t2); "T3" (t3); and 3 more with other auth types.`],
    ],
    [
      "requests of one name are each counted",
      postman([body("Draft order"), body("Draft order"), body("Draft order"), body("Draft invoice")]),
      [`"Draft order" has its body turned off, so Postman sends none; it was imported without a body. ${SAME} "Draft order", "Draft order" and "Draft invoice".`],
    ],
    [
      "requests of one name are each counted by their auth type",
      postman([withAuth("Signed", "hawk"), withAuth("Signed", "hawk"), withAuth("Signed", "digest")]),
      [`"Signed" uses Postman auth type "hawk", which Mirevox does not support — it is sent without authentication. ${SAME} "Signed"; "Signed" (digest).`],
    ],
    [
      "requests of one name a pre-request script runs before are each counted",
      postman([scripted("Sign"), scripted("Sign")]),
      [`"Sign" runs a Postman pre-request script, which Mirevox does not run, so what it sets (variables, headers) is not applied. ${SAME} "Sign".`],
    ],
    [
      "projects of one name are each counted by their collection auth type",
      postman(
        ["Shop", "Shop"].map((name) => ({ name, auth: { type: "akamai" }, item: [{ name: "ping", request: "https://x.io/ping" }] })),
        { variable: [{ key: "_mirevox_scope", value: "workspace" }, { key: "baseUrl_shop", value: "https://x.io" }, { key: "baseUrl_shop_2", value: "https://x.io" }] },
      ),
      [`"Shop" has the collection auth type "akamai", which is not supported — set auth on the project manually. ${SAME} "Shop".`],
    ],
    [
      "operations of one summary are each counted",
      openapi({ "/a": { post: { summary: "Upload", requestBody: { content: { "text/csv": {}, "text/xml": {} } } } }, "/b": { post: { summary: "Upload", requestBody: { content: { "text/csv": {}, "text/xml": {} } } } } }),
      [`"Upload" accepts 2 media types; text/csv was imported. ${SAME} "Upload".`],
    ],
    [
      "operations of one summary are each counted by their cut sample",
      openapi(Object.fromEntries(["/a", "/b"].map((path) => [path, { post: { summary: "Big", requestBody: { content: { "application/json": { example: deep(70) } } } } }]))),
      [`"Big" has a schema or example too large to sample in full — its example body was cut short. ${SAME} "Big".`],
    ],
    [
      "every request a pre-request script runs before, named a few and counted",
      postman(Array.from({ length: 12 }, (_, i) => ({ name: `S${i}`, event: [{ listen: "prerequest", script: { exec: ["x()"] } }], request: "https://x.io/s" }))),
      [`"S0" runs a Postman pre-request script, which Mirevox does not run, so what it sets (variables, headers) is not applied. ${SAME} "S1", "S2", "S3" and 8 more.`],
    ],
    [
      "projects of one name with no stored base URL are each counted",
      postman(
        ["Shop", "Shop"].map((name) => ({ name, item: [{ name: "ping", request: "https://x.io/ping" }] })),
        { variable: [{ key: "_mirevox_scope", value: "workspace" }] },
      ),
      [`No stored base URL was found for "Shop" — set it on the project after importing. This happens when a project folder was renamed outside Mirevox. ${SAME} "Shop".`],
    ],
    [
      "projects with no stored base URL, by name",
      postman(
        ["P1", "P2", "P3", "P4", "P5"].map((name) => ({ name, item: [{ name: `${name} ping`, request: "https://x.io/ping" }] })),
        { variable: [{ key: "_mirevox_scope", value: "workspace" }] },
      ),
      [`No stored base URL was found for "P1" — set it on the project after importing. This happens when a project folder was renamed outside Mirevox. ${SAME} "P2", "P3", "P4" and 1 more.`],
    ],
  ] as const)("%s", async (_label, file, lines) => {
    expect(await alertOf(file)).toEqual(lines);
  });

  it("counts the same item warned twice of one kind once", () => {
    const list = collectWarnings();
    list.warn('"R" x.', { kind: "k", subject: "R", item: "rq-1" });
    list.warn('"R" x again.', { kind: "k", subject: "R", item: "rq-1" });
    list.warn('"R" x.', { kind: "k", subject: "R", item: "rq-2" });
    list.warn('"R" y.', { kind: "other", subject: "R", item: "rq-1" });
    expect(list.items.map((i) => [i.about.kind, i.about.item])).toEqual([["k", "rq-1"], ["k", "rq-2"], ["other", "rq-1"]]);
    expect(warningLines(list.list, list.items)).toEqual(['"R" x. The same goes for "R".', '"R" y.']);
  });
});

describe("the work a message takes", () => {
  /** How many elements arrays hand out while `run` runs: to spreads and loops, and as copies. */
  function arraySteps(run: () => void): number {
    type Method = (this: unknown[], ...args: unknown[]) => unknown;
    const proto = Array.prototype as unknown as Record<PropertyKey, Method>;
    const saved = { [Symbol.iterator]: proto[Symbol.iterator], concat: proto.concat, slice: proto.slice };
    let steps = 0;
    proto[Symbol.iterator] = function () {
      const inner = saved[Symbol.iterator].call(this) as Iterator<unknown>;
      return { next: () => (steps++, inner.next()), [Symbol.iterator]() { return this; } };
    };
    for (const name of ["concat", "slice"] as const) {
      proto[name] = function (...args) {
        const copy = saved[name].apply(this, args) as unknown[];
        steps += copy.length;
        return copy;
      };
    }
    try {
      run();
    } finally {
      Object.assign(proto, saved);
    }
    return steps;
  }

  // One kind over `n` requests, the first with a detail of its own, warned and made into a message.
  const message = (n: number) =>
    arraySteps(() => {
      const list = collectWarnings();
      for (let i = 0; i < n; i++) {
        const detail = i === 0 ? "oauth1" : "hawk";
        list.warn(`"R" uses ${detail}.`, { kind: "auth-type", subject: "R", item: `rq-${i}`, detail });
      }
      alertForms("Head.", list.list, list.items);
    });

  it("grows as the number of items it touches, not as its square", () => {
    const small = message(1000);
    expect(small).toBeGreaterThan(1000);
    expect(message(8000)).toBeLessThan(small * 8 * 1.5);
  });
});

describe("names and values from a file", () => {
  it.each([
    ["plain", "Get orders", '"Get orders"'],
    ["line breaks and tabs as one space", "Get\r\n\torders\u2028now", '"Get orders now"'],
    ["its own quotes kept apart", 'B" (zz9) and "C', '"B\\" (zz9) and \\"C"'],
    ["a backslash", "a\\b", '"a\\\\b"'],
    ["marks that turn text around", "\u202eabc\u2066d", '"abcd"'],
    ["invisible direction marks", "\u200fPlain\u061c one\u200e", '"Plain one"'],
    ["Hebrew, isolated from its neighbours", "בקשת הזמנה", '"\u2068בקשת הזמנה\u2069"'],
    ["Arabic with Arabic digits", "طلب ١٢", '"\u2068طلب ١٢\u2069"'],
    ["Arabic digits alone", "١٢", '"\u2068١٢\u2069"'],
    ["an isolate of the file's own replaced by one of the message's", "\u2067א\u2069b", '"\u2068אb\u2069"'],
    ["a right-to-left name cut inside its isolate", "א".repeat(100), `"\u2068${"א".repeat(59)}…\u2069"`],
    ["cut at sixty", "x".repeat(100_000), `"${"x".repeat(59)}…"`],
    ["cut on a whole character", "😀".repeat(70), `"${"😀".repeat(59)}…"`],
  ])("%s", (_label, name, expected) => {
    expect(named(name)).toBe(expected);
  });

  // Only the message's own quotes are escaped within: a value outside them reads as it stands.
  it.each([
    [
      "a file body's name",
      () => alertOf(postman([post("A", { mode: "file", file: { src: '/tmp/q"uote.bin' } }), post("B", { mode: "file", file: { src: 'r"x.bin' } })])),
      `"A" sends a file (q"uote.bin) as its body; an import carries file names, not contents, so the body is empty — pick the file on the request before sending. ${SAME} "B" (r"x.bin).`,
    ],
    [
      "an auth type, quoted in the text and bare in the list",
      () => alertOf(postman([withAuth("A", 'a"b'), withAuth("B", 'c"d')])),
      `"A" uses Postman auth type "a\\"b", which Mirevox does not support — it is sent without authentication. ${SAME} "B" (c"d).`,
    ],
    [
      "a security scheme's type, quoted in the text and in the list",
      () => alertOf(openapi({ "/a": { get: {} } }, { components: { securitySchemes: { t1: { type: 'x"y' }, t2: { type: 'z"w' } } } })),
      `Security scheme "t1" has type "x\\"y", which was not imported. ${SAME} "t2" (type "z\\"w").`,
    ],
    [
      "a form part's type the cURL export leaves out",
      () => {
        const part = (fileMime: string) => ({ id: "f", key: "doc", partType: "file", fileName: "a.bin", fileMime, fileData: "", enabled: true });
        const request = (name: string, fileMime: string) => createRequest({ name, method: "POST", endpoint: "https://x.io/t", bodyType: "form-data", formData: [part(fileMime)] });
        const out = serializeExport(createProject({ name: "P", children: [request("T", 'text/plain; name="a,b"'), request("U", 'text/csv; name="c,d"')] }), { formatId: "curl" });
        return warningLines(out.warnings, out.warningItems);
      },
      `"T" gives its form part "doc" (text/plain; name="a,b") a type curl cannot send as written — the command leaves it out. ${SAME} "U" ("doc" (text/csv; name="c,d")).`,
    ],
  ])("%s", async (_label, lines, line) => {
    expect(await lines()).toEqual([line]);
  });

  it("closes every isolate on the line it opens, wherever a form cuts", async () => {
    const parts = (...keys: string[]) => ({ mode: "formdata", formdata: keys.map((key) => ({ key, value: "1", contentType: "text/csv" })) });
    const hebrew = (i: number) => `${"א".repeat(23)}${i}`;
    const placed = await transfer.importFromText(postman([post("A", parts("a")), post("בקשה", parts(hebrew(1), hebrew(2), hebrew(3))), post("בקשה ב".repeat(20), parts("b"))]));
    const unbalanced = alertForms(null, placed.warnings, placed.warningItems)
      .flatMap((form) => form.split("\n"))
      .filter((line) => {
        let open = 0;
        for (const c of line) if ((open += c === "\u2068" ? 1 : c === "\u2069" ? -1 : 0) < 0) return true;
        return open !== 0;
      });
    expect(unbalanced).toEqual([]);
  });

  it("cannot add a line or an item to the message", async () => {
    const said = await alertOf(
      postman([withAuth('B" (zz9) and "C', "zz1"), withAuth("Line\nbreak", "zz1"), withAuth("y".repeat(100_000), "zz2\n(x)"), withAuth("D", "zz1")]),
    );
    expect(said).toHaveLength(1);
    expect(said[0]).toBe(
      `"B\\" (zz9) and \\"C" uses Postman auth type "zz1", which Mirevox does not support — it is sent without authentication. ${SAME} "Line break" and "D"; "${"y".repeat(59)}…" (zz2 (x)).`,
    );
  });
});

describe("the alert's shorter forms", () => {
  // Every kind of warning the Postman reader gives, a few requests each, whatever their names.
  const everyKind = (name: (i: number) => string) =>
    postman(
      [
        {
          name: name(100),
          auth: { type: "hawk" },
          item: [
            withAuth(name(1), "oauth1"),
            withAuth(name(2), "digest"),
            post(name(3), { mode: "raw", raw: "x" }, "LINK"),
            post(name(4), formFile("/home/me/a.bin", "/home/me/b.bin")),
            post(name(5), { mode: "raw", raw: "x", disabled: true }),
            post(name(6), { mode: "file", file: { src: "/home/me/c.bin" } }),
            post(name(7), { mode: "formdata", formdata: [{ key: "meta", value: "{}", contentType: "application/json" }] }),
            { name: name(8), event: [{ listen: "prerequest", script: { exec: ["x()"] } }], request: "https://x.io/s" },
            ...Array.from({ length: 8 }, (_, i) => withAuth(name(10 + i), `t${i % 5}`)),
          ],
        },
        { name: name(9), request: "https://x.io/loose" },
      ],
      { variable: [{ key: "_mirevox_scope", value: "workspace" }] },
    );

  it("keeps every kind in every form, each shorter than the one before", async () => {
    const placed = await transfer.importFromText(everyKind((i) => `${"Name ".repeat(30)}${i}`));
    const forms = alertForms("Head.", placed.warnings, placed.warningItems);
    expect(forms.length).toBeGreaterThan(2);
    const kinds = forms[0].split("\n").length;
    expect(kinds).toBe(2 + 10);
    for (let i = 1; i < forms.length; i++) {
      expect(forms[i].split("\n")).toHaveLength(kinds);
      expect(forms[i].length).toBeLessThan(forms[i - 1].length);
    }
  });

  it("bounds the shortest form whatever the names", async () => {
    const long = await transfer.importFromText(everyKind((i) => `${"é".repeat(100_000)} ${i}`));
    const short = await transfer.importFromText(everyKind((i) => `R${i}`));
    const [shortest] = alertForms("Head.", long.warnings, long.warningItems).slice(-1);
    const [plain] = alertForms("Head.", short.warnings, short.warningItems).slice(-1);
    // Each name costs at most its cut length over a short one's.
    expect(shortest.length).toBeLessThan(plain.length + 20 * 16);
  });
});

describe("where the alert goes", () => {
  // A message of the program's own goes to the shell's box, whole, however few its forms.
  const long = { text: '"A" x.', about: { kind: "k", subject: "A" } };
  const longer = { text: '"L" x.', about: { kind: "k", subject: "L".repeat(50) } };
  it.each([
    ["one form", [long], 0],
    ["shorter forms", [long, longer], 3],
  ])("%s: the shell's box", (_label, items, shorterForms) => {
    const shell = installFakeShell();
    const message = vi.fn(() => Promise.resolve(true));
    const alert = vi.spyOn(window, "alert").mockImplementation(() => {});
    try {
      Object.assign(window.__MIREVOX__!, { dialog: { message } });
      const out = { warnings: items.map((i) => i.text), warningItems: items };
      alertWarnings(showAlert, "Head.", out);
      const [text, ...shorter] = alertForms("Head.", out.warnings, out.warningItems);
      expect(shorter).toHaveLength(shorterForms);
      expect(message.mock.calls).toEqual([[text, { shorter }]]);
      expect(alert).not.toHaveBeenCalled();
    } finally {
      alert.mockRestore();
      shell.uninstall();
    }
  });
});

describe("the export alert", () => {
  const bodies = { rawBinaryBase64: "AAE=" };
  it.each([
    [
      "cURL",
      [
        createRequest({ name: "A", endpoint: "/a", method: "GET", body: "x" }),
        createRequest({ name: "B", endpoint: "/b", method: "HEAD", body: "y" }),
        createRequest({ name: "C", endpoint: "/c", method: "POST", ...bodies }),
        createRequest({ name: "D", endpoint: "/d", method: "PUT", ...bodies }),
      ],
      [
        `"A" has no base URL to resolve against — the command has a relative URL and will not run as written. ${SAME} "B", "C" and "D".`,
        `"A" is a GET request with a body, which Mirevox does not send — the command leaves it out too. ${SAME} "B" (HEAD).`,
        `"C" has a binary body. A command cannot carry bytes, so it was written as --data-binary @FILE for you to point at the file. ${SAME} "D".`,
      ],
    ],
    [
      "postman",
      [
        createRequest({ name: "A", method: "POST", variables: [{ id: "v", name: "a", value: "1" }], ...bodies }),
        createRequest({ name: "B", method: "POST", variables: [{ id: "v", name: "a", value: "1" }, { id: "w", name: "b", value: "2" }], ...bodies }),
        createRequest({ name: "C", method: "POST", bodyType: "form-data", formData: [{ key: "f", partType: "file", fileName: "c.bin", fileData: "AA==", enabled: true }] }),
        createRequest({ name: "D", method: "POST", bodyType: "form-data", formData: [{ key: "f", partType: "file", fileName: "d.bin", fileData: "AA==", enabled: true }] }),
      ],
      [
        `"A" has a binary body, which Postman collections cannot carry — it was omitted. ${SAME} "B".`,
        `"A" has 1 variable, which was not exported — Postman collections here carry only base URLs and auth. ${SAME} "B" (2 variables).`,
        `"C" has a file part whose contents a Postman collection cannot carry — only the file name was exported. ${SAME} "D".`,
      ],
    ],
  ])("%s: one line a kind, true of each item", (formatId, requests, lines) => {
    const out = serializeExport(createProject({ name: "P", children: [createFolder({ children: requests })] }), { formatId: formatId.toLowerCase() });
    expect(warningLines(out.warnings, out.warningItems)).toEqual(lines);
    expect(untrue(out.warningItems)).toEqual([]);
  });

  it("shows a method that differs among the counted ones", () => {
    const gets = ["A", "B", "C", "D", "E"].map((name) => createRequest({ name, endpoint: "https://x.io/a", method: "GET", body: "x" }));
    const trace = createRequest({ name: "T", endpoint: "https://x.io/t", method: "TRACE", body: "x" });
    const out = serializeExport(createProject({ name: "P", children: [...gets, trace] }), { formatId: "curl" });
    expect(warningLines(out.warnings, out.warningItems)).toEqual([
      `"A" is a GET request with a body, which Mirevox does not send — the command leaves it out too. ${SAME} "B", "C", "D" and 1 more; "T" (TRACE).`,
    ]);
  });

  it.each([
    [["P1", "P2", "P3", "P4"], `Only the first of the 3 tokens of "P1" was exported — Postman collections hold one auth config. ${SAME} "P3" and "P4" (each 2 tokens).`],
    [["P", "P", "P", "P"], `Only the first of the 3 tokens of "P" was exported — Postman collections hold one auth config. ${SAME} "P" and "P" (each 2 tokens).`],
  ])("names each project whose credentials a Postman workspace cannot all carry, %j", (names, line) => {
    const token = (id: string) => ({ id, name: id, authType: "bearer", username: "", value: "t" });
    const projects = [3, 1, 2, 2].map((n, i) => createProject({ name: names[i], tokens: Array.from({ length: n }, (_, k) => token(`t${k}`)) }));
    const out = serializeExport(projects, { formatId: "postman", scope: "workspace" });
    expect(warningLines(out.warnings, out.warningItems)).toEqual([line]);
  });
});
