// Generated import files: published-API-sized documents and the hostile ones.
import { load } from "js-yaml";

export function openapiYaml(operations: number): string {
  const lines = ["openapi: 3.0.3", "info:", "  title: Bench API", "servers:", "  - url: https://api.example.com/v1", "paths:"];
  const methods = ["get", "post", "put", "delete"];
  for (let p = 0; p < Math.ceil(operations / methods.length); p++) {
    lines.push(`  /resource${p}/{id}:`);
    lines.push("    parameters:");
    lines.push("      - { name: id, in: path, required: true, schema: { type: string } }");
    for (const m of methods) {
      lines.push(`    ${m}:`);
      lines.push(`      tags: [group${p % 40}]`);
      lines.push(`      operationId: ${m}Resource${p}`);
      lines.push(`      summary: ${m.toUpperCase()} resource ${p}`);
      lines.push("      parameters:");
      lines.push("        - { name: limit, in: query, schema: { type: integer, default: 20 } }");
      lines.push("        - { name: X-Trace, in: header, required: true, schema: { type: string, format: uuid } }");
      if (m === "post" || m === "put") {
        lines.push("      requestBody:");
        lines.push("        content:");
        lines.push("          application/json:");
        lines.push("            schema: { $ref: '#/components/schemas/Item' }");
      }
      lines.push("      responses:");
      lines.push("        '200':");
      lines.push("          description: ok");
      lines.push("          content:");
      lines.push("            application/json:");
      lines.push("              schema: { $ref: '#/components/schemas/Item' }");
    }
  }
  lines.push("components:", "  schemas:", "    Item:", "      type: object", "      properties:");
  for (let i = 0; i < 12; i++) lines.push(`        field${i}: { type: string, description: A field of the item, number ${i} }`);
  lines.push("        nested: { type: object, properties: { a: { type: integer }, b: { type: array, items: { type: string } } } }");
  return lines.join("\n") + "\n";
}

/** The same document as `openapiYaml`, as JSON. */
export function openapiJson(operations: number): string {
  return JSON.stringify(load(openapiYaml(operations)), null, 2);
}

/** Requests in folders of 100; `flat`: the same requests, all at the collection's top level. */
export function postmanCollection(requests: number, flat = false): string {
  const perFolder = 100;
  const item = [];
  for (let f = 0; f < Math.ceil(requests / perFolder); f++) {
    const children = [];
    for (let r = 0; r < perFolder && f * perFolder + r < requests; r++) {
      children.push({
        name: `Request ${f}-${r}`,
        request: {
          method: r % 2 ? "POST" : "GET",
          header: [{ key: "Accept", value: "application/json" }],
          url: { raw: `{{baseUrl}}/items/${r}?page=1`, host: ["{{baseUrl}}"], path: ["items", String(r)], query: [{ key: "page", value: "1" }] },
          body: r % 2 ? { mode: "raw", raw: '{"name":"x"}', options: { raw: { language: "json" } } } : undefined,
        },
      });
    }
    if (flat) item.push(...children);
    else item.push({ name: `Folder ${f}`, item: children });
  }
  return JSON.stringify({
    info: { name: "Bench", schema: "https://schema.getpostman.com/json/collection/v2.1.0/collection.json" },
    item,
    variable: [{ key: "baseUrl", value: "https://api.example.com" }],
  });
}

export function recursiveSchemas(): string {
  const level = (i: number) =>
    `    T${i}:\n      type: object\n      properties:\n` +
    Array.from({ length: 8 }, (_, k) => `        p${k}: { $ref: '#/components/schemas/T${i + 1}' }`).join("\n");
  const schemas = Array.from({ length: 9 }, (_, i) => level(i)).join("\n") + "\n    T9: { type: string }\n";
  const ops = Array.from(
    { length: 20 },
    (_, i) =>
      `  /op${i}:\n    post:\n      operationId: op${i}\n      requestBody:\n        content:\n          application/json:\n            schema: { $ref: '#/components/schemas/T0' }`,
  ).join("\n");
  return `openapi: 3.0.0\ninfo: { title: Recursive }\npaths:\n${ops}\ncomponents:\n  schemas:\n${schemas}`;
}

export function aliasBomb(): string {
  const levels = ["a: &a [x, x, x, x, x, x, x, x, x, x]"];
  for (let i = 1; i < 9; i++) {
    const name = String.fromCharCode(97 + i);
    levels.push(`${name}: &${name} [${Array(10).fill(`*${String.fromCharCode(96 + i)}`).join(", ")}]`);
  }
  return `openapi: 3.0.0\ninfo: { title: Bomb }\nx-defs:\n${levels.map((l) => `  ${l}`).join("\n")}\npaths:\n  /a:\n    post:\n      operationId: op\n      requestBody:\n        content:\n          application/json:\n            example: *i\n`;
}

export function deepNesting(depth: number): string {
  return `{"format":"mirevox/v2","scope":"folder","data":${'{"type":"folder","name":"f","children":['.repeat(depth)}${"]}".repeat(depth)}}`;
}

export function manyItems(count: number): string {
  const items = Array.from({ length: count }, (_, i) => `{"type":"request","name":"r${i}"}`).join(",");
  return `{"format":"mirevox/v2","scope":"folder","data":{"type":"folder","name":"f","children":[${items}]}}`;
}
