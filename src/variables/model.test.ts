import { describe, expect, it } from "vitest";
import { setLocale } from "../i18n/store";
import { createVariable, isValidName, normalizeScope, normalizeVariableList, scopeLabel, scopedVariableLabel, suggestName } from "./model";

describe("variable model", () => {
  it.each([
    ["", "new_variable"],
    ["user id 42", "user_id_42"],
    [" a.b (c) ", "a.b_c"],
    ["https://api.example.com/v1", "api.example.com_v1"],
    ["HTTP://x", "HTTP_x"],
    ["%%%", "new_variable"],
    ["x".repeat(40), "x".repeat(32)],
  ])("suggestName(%j)", (text, expected) => {
    expect(suggestName(text)).toBe(expected);
  });

  it("checks names and scopes", () => {
    expect(isValidName(" a.b-c_1 ")).toBe(true);
    expect(isValidName("a b")).toBe(false);
    expect(isValidName(undefined)).toBe(false);
    expect(normalizeScope("PROJECT")).toBe("project");
    expect(normalizeScope("other")).toBe("global");
    expect(createVariable({ name: "a", scope: "Request" as never })).toMatchObject({ name: "a", value: "", secret: false, scope: "request" });
    expect(createVariable().id).toMatch(/^vr-/);
  });

  it("normalises a list: first of a name wins, trimmed, junk dropped", () => {
    const list = normalizeVariableList([
      { id: "1", name: " a ", value: 5, secret: 1 },
      { id: "2", name: "a", value: "dup" },
      { name: "" },
      null,
      "str",
      { id: "", name: "constructor", value: null, scope: "PROJECT" },
      { name: "__proto__", value: "p" },
      { name: "toString" },
    ]);
    expect(list.map((v) => [v.name, v.value, v.scope, v.secret])).toEqual([
      ["a", "5", "global", true],
      ["constructor", "", "project", false],
      ["__proto__", "p", "global", false],
      ["toString", "", "global", false],
    ]);
    expect(list[0].id).toBe("1");
    expect(list[1].id).toMatch(/^vr-/);
    expect(normalizeVariableList({ a: 1 })).toEqual([]);
  });

  it("looks labels up in the current language", () => {
    setLocale("fr");
    expect(scopeLabel("request")).toBe("Requête");
    expect(scopedVariableLabel("project", true)).toBe("variable de projet");
    setLocale("en");
    expect(scopeLabel("nonsense")).toBe("Global");
    expect(scopedVariableLabel("project")).toBe("Project variable");
  });
});
