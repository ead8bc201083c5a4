import { describe, expect, it } from "vitest";
import { createProject, createRequest, createFolder, type WorkspaceNode } from "../workspace/model";
import {
  LIMITS,
  canExport,
  importExtensions,
  listExportFormats,
  listImportFormats,
  parseImport,
  registerFormat,
  safeFilename,
  serializeExport,
  TransferError,
} from "./pipeline";
import { setLocale } from "../i18n/store";

function errorOf(fn: () => unknown): TransferError {
  try {
    fn();
  } catch (err) {
    if (err instanceof TransferError) return err;
    throw err;
  }
  throw new Error("did not throw");
}

function chain(depth: number): Record<string, unknown> {
  // A folder chain `depth` levels below the root node.
  let node: Record<string, unknown> = { type: "request", name: "leaf", method: "GET" };
  for (let i = 0; i < depth; i++) node = { type: "folder", name: `f${i}`, children: [node] };
  return node;
}

describe("registry", () => {
  it("lists the built-in formats in menu order and the import extensions", () => {
    expect(listImportFormats().map((f) => f.id)).toEqual(["mirevox", "postman", "openapi", "curl"]);
    expect(listExportFormats("workspace").map((f) => f.id)).toEqual(["mirevox", "postman", "curl"]);
    expect(importExtensions()).toEqual([".json", ".yaml", ".yml", ".sh", ".curl", ".txt"]);
    expect(canExport("openapi", "project")).toBe(false);
    expect(canExport("curl", "request")).toBe(true);
  });

  it.each([
    [{}, "Format needs a string id"],
    [{ id: "x" }, 'Format "x" needs a label'],
    [{ id: "x", label: "X", read: () => ({ scope: "project", nodes: [] }) }, 'Readable format "x" needs a detect(input) function'],
    [{ id: "x", label: "X" }, 'Format "x" does nothing'],
    [{ id: "x", label: "X", write: () => ({}) }, 'Format "x" has write() but no exportScopes array'],
    [{ id: "x", label: "X", write: () => ({}), exportScopes: ["all"] }, 'Format "x" declares an unknown export scope'],
    [{ id: "x", label: "X", write: () => ({}), exportScopes: [], parser: "xml" }, 'Format "x" declares an unknown parser "xml"'],
    [{ id: "curl", label: "X", write: () => ({}), exportScopes: [] }, 'Format "curl" is already registered'],
  ])("refuses a bad descriptor %#", (descriptor, message) => {
    expect(() => registerFormat(descriptor as never)).toThrow(message);
  });
});

describe("detection and errors", () => {
  it.each([
    ["own envelope", JSON.stringify({ format: "mirevox/v2", scope: "request", data: { type: "request", name: "a" } }), "mirevox"],
    ["byte-order mark", "\ufeff" + JSON.stringify({ format: "mirevox/v2", scope: "workspace", data: [{ type: "project", name: "P" }] }), "mirevox"],
    ["postman by schema", JSON.stringify({ info: { name: "c", schema: "https://schema.getpostman.com/json/collection/v2.1.0/collection.json" }, item: [{ name: "r", request: "https://x.io/a" }] }), "postman"],
    ["openapi yaml", "openapi: 3.0.3\ninfo: {title: T}\npaths:\n  /a:\n    get: {}\n", "openapi"],
    ["curl", "$ curl https://x.io/a", "curl"],
  ])("%s", (_label, text, format) => {
    expect(parseImport(text).formatId).toBe(format);
  });

  it("sends a tie between the own format and Postman to the own format", () => {
    // A later format scoring the same never wins.
    registerFormat({ id: "tie-probe", label: "Probe", detect: ({ text }) => (text.includes("TIE") ? 1 : 0), read: () => ({ scope: "request", nodes: [] }) });
    const text = JSON.stringify({ format: "mirevox/v2", scope: "request", data: { type: "request", name: "TIE" } });
    expect(parseImport(text).formatId).toBe("mirevox");
  });

  it.each([
    ["broken JSON", '{"a": ', /^That file is not valid JSON \(.+\)\.$/, "invalid_json"],
    ["prose", "just some words", /^Unrecognized file\./, "unrecognized"],
    ["a shell script", "#!/bin/sh\necho hi\nls -la\n", /^Unrecognized file\./, "unrecognized"],
    ["valid YAML nobody claims", "name: x\nitems: [1, 2]\n", /^Unrecognized file\./, "unrecognized"],
    ["a YAML typo", "openapi: 3.0.0\ninfo:\n  title: [broken\npaths: {}\n", /^That file is not valid YAML \(.+line \d+/, "malformed"],
    ["nothing to import", JSON.stringify({ format: "mirevox/v2", scope: "workspace", data: [] }), /^That file contains nothing to import\.$/, "empty"],
    ["workspace around an object", JSON.stringify({ format: "mirevox/v2", scope: "workspace", data: { type: "project" } }), /nothing to import/, "empty"],
  ])("reports %s", (_label, text, message, code) => {
    const err = errorOf(() => parseImport(text));
    expect(err.message).toMatch(message);
    expect(err.code).toBe(code);
  });

  it("builds catalogue messages in the language in force", () => {
    setLocale("fr");
    try {
      expect(errorOf(() => parseImport("just words")).message).toBe(
        "Fichier non reconnu. Un export Mirevox ou une collection Postman était attendu.",
      );
    } finally {
      setLocale("en");
    }
  });

  it("an unknown forced format is unrecognized", () => {
    expect(errorOf(() => parseImport("{}", { formatId: "nope" })).code).toBe("unrecognized");
  });
});

describe("limits", () => {
  it("refuses text one unit over 64 MB before parsing", () => {
    const big = " ".repeat(LIMITS.MAX_TEXT_BYTES + 1);
    expect(errorOf(() => parseImport(big)).message).toBe("That file is too large to import (limit 64 MB).");
  });

  it("refuses 50,001 items and 129 levels, and takes 128", () => {
    const many = Array.from({ length: 50_001 }, () => ({ type: "request", name: "r" }));
    const wide = { format: "mirevox/v2", scope: "folder", data: { type: "folder", name: "f", children: many } };
    expect(errorOf(() => parseImport(JSON.stringify(wide))).message).toBe(
      "That file has more than 50,000 items — too large to import.",
    );
    const deep = (d: number) => JSON.stringify({ format: "mirevox/v2", scope: "folder", data: chain(d) });
    expect(errorOf(() => parseImport(deep(129))).message).toBe("That file nests deeper than 128 levels — too deep to import.");
    expect(parseImport(deep(128)).nodeCount).toBe(129);
  });

  it("meets the depth limit, not the call stack, at 100,000 levels", () => {
    let text = '{"type":"request","name":"x"}';
    for (let i = 0; i < 100_000; i++) text = `{"type":"folder","children":[${text}]}`;
    expect(errorOf(() => parseImport(text)).message).toMatch(/too deep to import/);
    // Deep nesting inside a node's own keys is refused the same way.
    const inner = "[".repeat(100_000) + "]".repeat(100_000);
    expect(errorOf(() => parseImport(`{"type":"request","name":"x","extra":${inner}}`)).message).toMatch(/too deep/);
  });
});

describe("export", () => {
  it("fails an OpenAPI workspace export with the scope's sentence", () => {
    expect(errorOf(() => serializeExport([], { formatId: "openapi", scope: "workspace" })).message).toBe(
      "OpenAPI cannot export a workspace.",
    );
  });

  it("names files from the format, scope and node", () => {
    const project = createProject({ name: "Billing API" });
    expect(serializeExport(project).filename).toBe("mirevox-project-Billing-API.json");
    expect(serializeExport([project], { scope: "workspace", name: "workspace" }).filename).toBe("mirevox-workspace-workspace.json");
    expect(serializeExport(createRequest({ name: "List users" }), { formatId: "curl" }).filename).toBe("curl-request-List-users.sh");
  });

  it.each([
    ["Données/été", "p-Donn-es-t.s"],
    ["----", "p.s"],
    ["  a  b  ", "p-a-b.s"],
    ["x".repeat(80), `p-${"x".repeat(60)}.s`],
  ])("safeFilename(%j)", (name, expected) => {
    expect(safeFilename(name, { prefix: "p", suffix: ".s" })).toBe(expected);
  });
  it("safeFilename defaults", () => expect(safeFilename()).toBe("mirevox.json"));
});

describe("own envelope", () => {
  function sample(): WorkspaceNode {
    const project = createProject({ name: "API", custom: { kept: true } });
    const env = (project.baseUrls as { id: string }[])[0];
    const token = (project.tokens as { id: string }[])[0];
    project.children = [
      createFolder({
        name: "Users",
        children: [
          createRequest({
            name: "Upload",
            method: "POST",
            baseUrlId: env.id,
            authTokenId: token.id,
            rawBinaryBase64: "AAEC",
            formData: [{ id: "r-1", key: "f", partType: "file", fileName: "a.bin", fileData: "AP8=" }],
            extra: [1, 2],
          }),
        ],
      }),
    ];
    return project;
  }

  it("round-trips a project but for ids, with pins re-pointed at the copy", () => {
    const project = sample();
    const out = serializeExport(project);
    const env = JSON.parse(out.text);
    expect(Object.keys(env)).toEqual(["format", "scope", "exportedAt", "data"]);
    expect(env.exportedAt).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    const back = parseImport(out.text);
    expect(back.scope).toBe("project");
    const copy = back.nodes[0];
    expect(copy.id).not.toBe(project.id);
    const strip = (v: unknown): unknown =>
      JSON.parse(JSON.stringify(v, (k, x) => (k === "id" || k === "baseUrlId" || k === "authTokenId" ? undefined : x)));
    expect(strip(copy)).toEqual(strip(project));
    const req = copy.children![0].children![0];
    expect(req.baseUrlId).toBe((copy.baseUrls as { id: string }[])[0].id);
    expect(req.authTokenId).toBe((copy.tokens as { id: string }[])[0].id);
    expect(parseImport(out.text).nodes[0].id).not.toBe(copy.id);
  });

  it.each([
    ["legacy tag with an array", { format: "kelvane-workspace-v1", data: [{ name: "P", type: "project" }] }, "workspace", "project"],
    ["no scope, folder data", { format: "mirevox/v2", data: { type: "folder", name: "F" } }, "folder", "folder"],
    ["project scope, array data", { format: "mirevox/v2", scope: "project", data: [{ type: "project", name: "P" }] }, "workspace", "project"],
    ["folder label, request data", { format: "mirevox/v2", scope: "folder", data: { type: "request", name: "R" } }, "request", "request"],
    ["bare array of requests", [{ type: "request", name: "a" }, { type: "request", name: "b" }], "workspace", "project"],
  ])("%s", (_label, json, scope, type) => {
    const r = parseImport(JSON.stringify(json));
    expect(r.scope).toBe(scope);
    expect(r.nodes[0].type).toBe(type);
  });

  it("reads a version-1 collection as a folder of its collections, folders and requests in order", () => {
    const data = {
      type: "collection",
      name: "C",
      requests: [{ name: "r" }],
      folders: [{ name: "f" }],
      collections: [{ name: "c" }],
    };
    const r = parseImport(JSON.stringify({ format: "mirevox-export-v1", scope: "collection", data }));
    expect(r.scope).toBe("folder");
    expect(r.nodes[0].children!.map((c) => [c.type, c.name])).toEqual([
      ["folder", "c"],
      ["folder", "f"],
      ["request", "r"],
    ]);
  });

  it("an envelope without data is not an envelope", () => {
    expect(errorOf(() => parseImport(JSON.stringify({ format: "mirevox/v2", scope: "folder" }))).code).toBe("unrecognized");
  });
});
