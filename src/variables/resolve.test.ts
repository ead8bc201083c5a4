import { describe, expect, it } from "vitest";
import { buildScopeMap, interpolateAuth, interpolateRequest, lookupFrom, missingRefs, scopeOf } from "./resolve";

const g = [{ name: "a", value: "1" }, { name: "host", value: "api.test" }, { name: "constructor", value: "ctor" }];
const p = { variables: [{ name: "a", value: "2" }] };
const r = { variables: [{ name: "a", value: "3" }, { name: "a", value: "ignored" }] };

describe("scope map", () => {
  it("lets the narrowest scope win", () => {
    expect(lookupFrom(buildScopeMap(g, p, r))("a")).toBe("3");
    expect(lookupFrom(buildScopeMap(g, p, null))("a")).toBe("2");
    const map = buildScopeMap(g, p, r);
    expect(scopeOf(map, "a")).toBe("request");
    expect(scopeOf(map, "host")).toBe("global");
    expect(map.get("a")?.variable.scope).toBe("request");
  });

  it("treats prototype names as ordinary", () => {
    const map = buildScopeMap(g, null, null);
    const lookup = lookupFrom(map);
    expect(lookup("constructor")).toBe("ctor");
    expect(lookup("toString")).toBeNull();
    expect(lookup("__proto__")).toBeNull();
    expect(scopeOf(map, "hasOwnProperty")).toBeNull();
  });
});

describe("request expansion", () => {
  const request = {
    id: "rq-1",
    endpoint: "https://{{host}}/{{a}}",
    body: '{"k":"{{a}}"}',
    params: [{ key: "{{a}}", value: "{{missing1}}", enabled: true }, "junk"],
    headers: [{ key: "X", value: "{{ host }}" }],
    urlEncodedFields: "not a list",
    formData: [
      { key: "{{a}}", value: "{{a}}", partType: "text" },
      { key: "f{{a}}", value: "{{fileRef}}", partType: "file" },
    ],
    graphQlVariables: { not: "text" },
    auth: { value: "{{missing2}}", username: "{{host}}" },
  };
  const map = buildScopeMap(g, p, r);

  it("expands the request's fields and copies the rest", () => {
    const out = interpolateRequest(request as Record<string, unknown>, map) as Record<string, unknown>;
    expect(out.endpoint).toBe("https://api.test/3");
    expect(out.baseUrl).toBe("");
    expect(out.body).toBe('{"k":"3"}');
    expect(out.params).toEqual([{ key: "3", value: "{{missing1}}", enabled: true }, "junk"]);
    expect(out.headers).toEqual([{ key: "X", value: "api.test" }]);
    expect(out.urlEncodedFields).toBe("not a list");
    expect(out.formData).toEqual([
      { key: "3", value: "3", partType: "text" },
      { key: "f3", value: "{{fileRef}}", partType: "file" },
    ]);
    expect(out.graphQlVariables).toEqual({ not: "text" });
    expect(out.auth).toBe(request.auth);
    expect(request.endpoint).toBe("https://{{host}}/{{a}}");
    expect(interpolateRequest(null, map)).toBeNull();
  });

  it("lists missing names in field order, skipping file parts", () => {
    expect(missingRefs(request, map)).toEqual(["missing1", "missing2"]);
    expect(missingRefs(undefined, map)).toEqual([]);
  });

  it("expands every credential text field", () => {
    const cred = { authType: "apikey_header", apiKeyHeaderName: "X-{{a}}", value: "{{host}}", other: "{{a}}" };
    expect(interpolateAuth(cred, map)).toMatchObject({
      apiKeyHeaderName: "X-3",
      value: "api.test",
      username: "",
      oauthScopes: "",
      other: "{{a}}",
    });
    expect(interpolateAuth(null, map)).toBeNull();
  });
});
