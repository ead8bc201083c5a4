import { describe, expect, it } from "vitest";
import { NAMESPACES } from "./catalog";
import { messages } from "./messages";

function leaves(node: unknown, prefix: string, out: string[]): string[] {
  if (typeof node === "string") out.push(prefix);
  else if (node && typeof node === "object") {
    const obj = node as Record<string, unknown>;
    if (typeof obj.other === "string" || typeof obj.one === "string") out.push(prefix);
    else for (const [k, v] of Object.entries(obj)) leaves(v, prefix ? `${prefix}.${k}` : k, out);
  }
  return out;
}

describe("catalogue", () => {
  it("holds the 18 namespaces in both languages with the same keys", () => {
    expect(Object.keys(messages.en)).toEqual([...NAMESPACES]);
    expect(Object.keys(messages.fr)).toEqual([...NAMESPACES]);
    const en = leaves(messages.en, "", []).sort();
    const fr = leaves(messages.fr, "", []).sort();
    expect(fr).toEqual(en);
  });
});
