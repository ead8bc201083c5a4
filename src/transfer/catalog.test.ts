import { describe, expect, it, vi } from "vitest";
import type { WorkspaceNode } from "../workspace/model";
import { SCOPES } from "./limits";
import { canExport, importExtensions, listExportFormats, listImportFormats } from "./catalog";

const loaded = vi.hoisted(() => ({ pipeline: false }));
vi.mock("./pipeline", async (original) => {
  loaded.pipeline = true;
  return original();
});

const requests = (nodes: WorkspaceNode[]): string[] =>
  nodes.flatMap((n) => (n.type === "request" ? [`${n.method} ${n.endpoint}`] : requests(n.children ?? [])));

describe("the format list and the readers behind it", () => {
  it("the window's code lists the formats without loading a reader", async () => {
    await import("../App");
    expect(loaded.pipeline).toBe(false);
    expect(listImportFormats().map((f) => f.label)).toEqual(["Mirevox", "Postman", "OpenAPI", "cURL"]);
    expect(listExportFormats("request").map((f) => f.id)).toEqual(["mirevox", "postman", "curl"]);
    expect(importExtensions()).toEqual([".json", ".yaml", ".yml", ".sh", ".curl", ".txt"]);
  });

  it.each([
    [
      "postman",
      JSON.stringify({
        info: { name: "Shop", schema: "https://schema.getpostman.com/json/collection/v2.1.0/collection.json" },
        item: [{ name: "List", request: { method: "GET", url: "https://shop.test/items" } }],
      }),
      ["GET /items"],
    ],
    ["openapi", "openapi: 3.0.0\ninfo: {title: Pets, version: '1'}\nservers: [{url: 'https://pets.test'}]\npaths:\n  /pets:\n    post: {summary: Add}\n", ["POST /pets"]],
    ["curl", "curl -X PUT https://x.test/a -d 'q=1'", ["PUT /a"]],
  ])("a %s text imports through the reader loaded on first use", async (formatId, text, expected) => {
    const { parseImportAsync } = await import("./parseAsync");
    const result = await parseImportAsync(text);
    expect(loaded.pipeline).toBe(true);
    expect(result.formatId).toBe(formatId);
    expect(requests(result.nodes)).toEqual(expected);
  });

  it("says what the registered readers and writers do", async () => {
    const pipeline = await import("./pipeline");
    expect(listImportFormats()).toEqual(pipeline.listImportFormats());
    expect(importExtensions()).toEqual(pipeline.importExtensions());
    for (const scope of [undefined, ...SCOPES]) expect(listExportFormats(scope)).toEqual(pipeline.listExportFormats(scope));
    for (const f of pipeline.listImportFormats()) {
      for (const scope of SCOPES) expect(canExport(f.id, scope)).toBe(pipeline.canExport(f.id, scope));
    }
  });
});
