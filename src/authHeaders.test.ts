import { describe, expect, it } from "vitest";
import {
  REDACTED,
  applyApiKeyHeader,
  authSecretLabel,
  authTypeLabel,
  buildAuthorizationHeader,
  mergeCookieFromToken,
  projectAuthFor,
  redactSecretHeaders,
  resolveRequestAuth,
  tokenQueryParams,
} from "./authHeaders";

describe("credential to wire", () => {
  it.each<[Record<string, unknown>, string | null]>([
    [{ authType: "basic", username: "user", value: "" }, `Basic ${btoa("user:")}`],
    [{ authType: "basic", username: "", value: "" }, null],
    [{ authType: "Basic", username: "é", value: "p" }, `Basic ${btoa("\u00c3\u00a9:p")}`],
    [{ value: "  " }, "Bearer   "],
    [{ authType: "bearer", value: "" }, null],
    [{ authType: "digest", value: "s" }, null],
    [{ authType: "apikey_header", value: "k" }, null],
  ])("Authorization for %j", (cred, expected) => {
    expect(buildAuthorizationHeader(cred)).toBe(expected);
  });

  it("adds API-key headers, cookies and query pairs only when the key is not blank", () => {
    expect(applyApiKeyHeader({ authType: "apikey_header", value: "  " }, {})).toEqual({});
    expect(applyApiKeyHeader({ authType: "apikey_header", value: " k " }, { "x-api-key": "mine" })).toEqual({ "x-api-key": "mine" });
    expect(applyApiKeyHeader({ authType: "apikey_header", value: "k", apiKeyHeaderName: " X-Key " }, {})).toEqual({ "X-Key": "k" });
    expect(mergeCookieFromToken({ authType: "apikey_cookie", value: "k" }, { cookie: " a=1 " })).toEqual({ cookie: "a=1; api_key=k" });
    expect(mergeCookieFromToken({ authType: "apikey_cookie", value: "k", apiKeyCookieName: "sid" }, {})).toEqual({ Cookie: "sid=k" });
    expect(tokenQueryParams({ authType: "apikey_query", value: " k " })).toEqual({ api_key: "k" });
    expect(tokenQueryParams({ authType: "apikey_query", value: " " })).toEqual({});
  });

  it("redacts secrets wherever they appear", () => {
    const cred = { authType: "basic", username: "u", value: "pw" };
    const out = redactSecretHeaders(
      { Accept: "a/b", "X-Mine": "token pw here", Cookie: "x=1", Authorization: "whatever", "X-B64": `Basic ${btoa("u:pw")}`, "X-N": null },
      cred,
    );
    expect(out).toEqual({ Accept: "a/b", "X-Mine": REDACTED, Cookie: REDACTED, Authorization: REDACTED, "X-B64": REDACTED, "X-N": "" });
    expect(redactSecretHeaders("x", cred)).toEqual({});
  });

  it("redacts a key sent trimmed, and the values of secret variables", () => {
    const cred = { authType: "apikey_header", value: " k3y ", apiKeyHeaderName: "X-Key" };
    const headers = applyApiKeyHeader(cred, { "X-Other": "v" });
    expect(headers["X-Key"]).toBe("k3y");
    expect(redactSecretHeaders({ ...headers, "X-Echo": "k3y!", "X-Var": "pre-s3cr3t" }, cred, ["s3cr3t", "  "])).toEqual({
      "X-Other": "v",
      "X-Key": REDACTED,
      "X-Echo": REDACTED,
      "X-Var": REDACTED,
    });
  });

  it("resolves the credential of a send", () => {
    const project = { tokens: [{ id: "tk-1", authType: "bearer", value: "a" }, { id: "tk-2", authType: "bearer", value: "b" }] };
    expect(projectAuthFor({ authTokenId: "tk-2" }, project, { tokenId: "tk-1" })!.value).toBe("b");
    expect(projectAuthFor({ authTokenId: "tk-gone" }, project, { tokenId: "tk-1" })!.value).toBe("a");
    expect(projectAuthFor({}, project, { tokenId: null })).toBeNull();
    expect(resolveRequestAuth({ authMode: "NONE" }, project, { tokenId: "tk-1" })).toBeNull();
    expect(resolveRequestAuth({ authMode: "request", auth: { authType: "basic" } }, project, null)).toMatchObject({
      authType: "basic",
      apiKeyHeaderName: "X-Api-Key",
    });
  });

  it("labels schemes", () => {
    expect(authTypeLabel("apikey_query")).toBe("API key (query)");
    expect(authTypeLabel("digest")).toBe("digest");
    expect(authSecretLabel("apikey_cookie")).toBe("API key");
    expect(authSecretLabel("whatever")).toBe("Bearer token");
  });
});
