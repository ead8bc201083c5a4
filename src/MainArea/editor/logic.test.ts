import { beforeEach, describe, expect, it, vi } from "vitest";
import { setLocale } from "../../i18n/store";
import "./texts";
import "../../authTexts";
import { copyOfCredential, fromProjectPatch, maskSecret, pickSchemePatch, shownScheme } from "./auth";
import { base64Size, binaryFilePatch, bodyTypePatch, partTypePatch, rawMimePatch } from "./body";
import { jsonProblem } from "./jsonProblem";
import { placePopover } from "./placement";
import { hasCustomSettings, hopsFromText, settingsView, sizeMbFromText, sizeSwitchPatch, timeoutFromText, timeoutSwitchPatch } from "./settings";
import { fetchToken, tokenOf } from "./tokenFetch";

beforeEach(() => setLocale("en"));

describe("settings", () => {
  it.each([
    [timeoutFromText, "0", 1],
    [timeoutFromText, "x", 1],
    [timeoutFromText, "", 1],
    [timeoutFromText, "55.6", 56],
    [timeoutFromText, "30000", 30000],
    [hopsFromText, "0", 1],
    [hopsFromText, "80", 50],
    [sizeMbFromText, "5000", 4096],
    [sizeMbFromText, "512", 512],
  ])("%o(%s) stores %d", (fn, text, stored) => {
    expect(fn(text as string)).toBe(stored);
  });

  it("warns only above 512 MB and keeps stored values across switches", () => {
    expect(settingsView({ maxResponseMb: 512 }).sizeWarning).toBe(false);
    expect(settingsView({ maxResponseMb: 513 }).sizeWarning).toBe(true);
    expect(timeoutSwitchPatch({}, true)).toEqual({ timeoutEnabled: true, timeoutMs: 1000 });
    expect(timeoutSwitchPatch({ timeoutMs: 2500 }, false)).toEqual({ timeoutEnabled: false, timeoutMs: 2500 });
    expect(sizeSwitchPatch({}, true)).toEqual({ maxResponseEnabled: true, maxResponseMb: 256 });
  });

  it.each([
    [{}, false],
    [{ maxRedirects: 5 }, true],
    [{ maxRedirects: 10, maxResponseEnabled: true, maxResponseMb: 9 }, false],
    [{ insecureSsl: true }, true],
    [{ followRedirects: false }, true],
    [{ timeoutEnabled: true }, true],
    [{ enableCookieJar: true }, true],
  ])("settings dot of %o is %s", (req, dot) => {
    expect(hasCustomSettings(req)).toBe(dot);
  });
});

describe("body", () => {
  it("adds one form row the first time only", () => {
    const first = bodyTypePatch({}, "x-www-form-urlencoded");
    expect((first.urlEncodedFields as unknown[]).length).toBe(1);
    expect(bodyTypePatch({ urlEncodedFields: first.urlEncodedFields }, "x-www-form-urlencoded")).toEqual({ bodyType: "x-www-form-urlencoded" });
    expect(bodyTypePatch({}, "raw")).toEqual({ bodyType: "raw" });
  });

  it("keeps the shared text when a binary file is chosen, and drops the file on a text type", () => {
    const req = { body: '{"keep":true}', ...binaryFilePatch("AAEC") };
    expect(req.body).toBe('{"keep":true}');
    expect(rawMimePatch("text/plain")).toEqual({ rawMime: "text/plain", rawBinaryBase64: "" });
    expect(rawMimePatch("application/octet-stream")).toEqual({ rawMime: "application/octet-stream" });
    expect(partTypePatch("text")).toEqual({ partType: "text", value: "", fileData: "", fileName: "", fileMime: "" });
  });

  it.each([
    ["AAEC", "3 B"],
    ["AAE=", "2 B"],
    ["A".repeat(2048), "1.5 KB"],
    ["A".repeat(Math.ceil((3 * 1048576) / 3) * 4 / 2), "1.5 MB"],
  ])("size of %#", (b64, text) => {
    expect(base64Size(b64)).toBe(text);
  });

  it("formats sizes in French", () => {
    setLocale("fr");
    expect(base64Size("A".repeat(2048))).toBe("1,5 Ko");
  });
});

describe("auth", () => {
  it.each([
    ["abc", 32, "•".repeat(8)],
    ["x".repeat(100), 32, "•".repeat(32)],
    ["x".repeat(40), 24, "•".repeat(24)],
    ["{{token}}", 32, "{{token}}"],
    ["", 32, ""],
  ])("masks %s", (value, max, shown) => {
    expect(maskSecret(value, max)).toBe(shown);
  });

  const inherited = { id: "t1", name: "Prod", authType: "basic", username: "u", value: "p" };

  it("unticking copies the inherited credential without id and name, or brings the own one back", () => {
    const fresh = fromProjectPatch({}, false, inherited);
    expect(fresh.authMode).toBe("request");
    expect(fresh.auth).toMatchObject({ authType: "basic", username: "u", value: "p" });
    expect(fresh.auth).not.toHaveProperty("id");
    expect(fresh.auth).not.toHaveProperty("name");
    const own = { authType: "bearer", value: "mine" };
    expect(fromProjectPatch({ auth: own }, false, inherited)).toEqual({ authMode: "request", auth: own });
    expect(fromProjectPatch({ auth: own }, true, inherited)).toEqual({ authMode: "project" });
    expect(copyOfCredential(null)).toMatchObject({ authType: "bearer", value: "" });
  });

  it("picks schemes and shows what will be sent", () => {
    expect(pickSchemePatch({ authMode: "none" }, "basic")).toMatchObject({ authMode: "request", auth: { authType: "basic", value: "", apiKeyHeaderName: "X-Api-Key" } });
    expect(pickSchemePatch({}, "none")).toEqual({ authMode: "none" });
    expect(shownScheme({ authMode: "weird" }, null)).toBe("none");
    expect(shownScheme({}, inherited)).toBe("basic");
    expect(shownScheme({ authMode: "request", auth: { authType: "apikey_query" } }, inherited)).toBe("apikey_query");
  });
});

describe("popover placement", () => {
  it("narrows a 560 px popup in a 500 px window to 484 px at x 8", () => {
    expect(placePopover({ left: 300, top: 40, bottom: 60 }, 560, { width: 500, height: 800 })).toEqual({ left: 8, top: 66, width: 484, side: "bottom" });
  });
  it("opens upwards near the bottom of a short window", () => {
    expect(placePopover({ left: 20, top: 500, bottom: 520 }, 420, { width: 1200, height: 700 })).toMatchObject({ side: "top", top: 494, left: 20 });
  });
});

describe("token fetch", () => {
  const lookup = (name: string) => ({ host: "https://auth.test", secret: "s3" })[name];
  const base = { authType: "oauth_cc", value: "", oauthTokenUrl: "{{host}}/token", oauthClientId: "id", oauthClientSecret: "{{secret}}", oauthScopes: "", oauthBodyFormat: "" };

  it("expands the settings, keeps the stored ones symbolic and saves a text token as Bearer", async () => {
    const invoke = vi.fn().mockResolvedValue({ access_token: "tok" });
    const out = await fetchToken(base, { lookup, confirm: vi.fn(), invoke });
    expect(invoke).toHaveBeenCalledWith({ tokenUrl: "https://auth.test/token", clientId: "id", clientSecret: "s3", scopes: "", bodyFormat: "form", insecureSsl: false });
    expect(out).toEqual({ kind: "saved", patch: { authType: "bearer", value: "tok" }, message: "Saved access_token on this credential and switched type to Bearer." });
  });

  it.each([
    [{ accessToken: "camel" }, "camel"],
    [{ access_token: "", accessToken: "camel" }, null],
    [{ access_token: 5, accessToken: "camel" }, "camel"],
    [{ accessToken: { nested: 1 } }, null],
    [{ access_token: "" }, null],
    [null, null],
  ])("token of %o is %s", (answer, token) => {
    expect(tokenOf(answer)).toBe(token);
  });

  it("reports an answer without a usable token and leaves the credential alone", async () => {
    const out = await fetchToken(base, { lookup, confirm: vi.fn(), invoke: vi.fn().mockResolvedValue({ accessToken: { a: 1 } }) });
    expect(out).toEqual({ kind: "failed", message: 'Token response had no access_token: {"accessToken":{"a":1}}' });
  });

  it("asks before replacing a reference and sends nothing when declined", async () => {
    const invoke = vi.fn();
    const confirm = vi.fn().mockResolvedValue(false);
    expect(await fetchToken({ ...base, value: "{{tok}}" }, { lookup, confirm, invoke })).toEqual({ kind: "declined" });
    expect(confirm.mock.calls[0][0]).toContain("{{tok}}");
    expect(invoke).not.toHaveBeenCalled();
  });

  it("shows the command's failure text", async () => {
    const out = await fetchToken(base, { lookup, confirm: vi.fn(), invoke: vi.fn().mockRejectedValue("Token endpoint HTTP 401: nope") });
    expect(out).toEqual({ kind: "failed", message: "Token endpoint HTTP 401: nope" });
  });
});

it.each([
  ["", null],
  ["  ", null],
  ['{"a":1}', null],
  ["{", "string"],
])("jsonProblem(%j)", (text, kind) => {
  const problem = jsonProblem(text);
  if (kind === null) expect(problem).toBeNull();
  else {
    expect(typeof problem).toBe("string");
    expect(problem).not.toMatch(/^JSON\.parse/);
  }
});
