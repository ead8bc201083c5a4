import { describe, expect, it } from "vitest";
import { rankVariables } from "./ranking";

describe("rankVariables", () => {
  const v = (name: string, scope: "request" | "project" | "global") => ({ name, scope });
  const tags: Record<string, string[]> = { token_b: ["headers"], token_c: ["url"] };
  const tagsOf = (n: string) => tags[n] ?? [];

  it("ranks prefix, field kind, any use, scope, then name", () => {
    const list = [v("auth_to", "request"), v("token_c", "global"), v("token_a", "global"), v("token_b", "global"), v("token_a", "request"), v("zz", "request")];
    expect(rankVariables(list, " TO ", "headers", tagsOf).map((x) => `${x.scope}:${x.name}`)).toEqual([
      "global:token_b",
      "global:token_c",
      "request:token_a",
      "global:token_a",
      "request:auth_to",
    ]);
    expect(rankVariables(list, "", null, null)).toHaveLength(6);
    expect(rankVariables([v("", "global")], "", null, null)).toEqual([]);
  });
});
