import { describe, expect, it } from "vitest";
import { NAMESPACES } from "./i18n/catalog";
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

describe("French auth texts", () => {
  it("are French, but for the scheme names that keep their English name", () => {
    const en = messages.en.auth as Record<string, Record<string, string>>;
    const fr = messages.fr.auth as Record<string, Record<string, string>>;
    const same = Object.keys(en).flatMap((group) =>
      Object.keys(en[group]).filter((key) => fr[group][key] === en[group][key]).map((key) => `${group}.${key}`),
    );
    expect(same).toEqual(["types.bearer", "types.basic", "types.oauth_cc"]);
    expect(fr.types.oauth_cc).toBe("OAuth2 (client credentials)");
    expect(fr.request.scheme).toBe("Schéma d’authentification");
  });
});
