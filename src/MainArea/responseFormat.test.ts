import { afterEach, describe, expect, it } from "vitest";
import { setLocale } from "../i18n/store";
import {
  approxSize,
  bodyBytes,
  describeResponseBody,
  formatResponseBody,
  formatXmlLightweight,
  highlightLimitChars,
  resolveEditorLanguage,
  resolvePrettyKind,
} from "./responseFormat";

afterEach(() => setLocale("en"));

describe("response body gates", () => {
  it.each([
    ["text/plain", '  {"a":1}', "json", "json"],
    ["text/html", "<p>x</p>", "html", null],
    ["application/xhtml+xml", "<html/>", "html", "xml"],
    ["", "<html>\n<body/>", "html", null],
    ["", "<?XML version='1.0'?><a/>", "xml", "xml"],
    ["APPLICATION/JSON", "not json", "json", "json"],
    ["application/soap", "x", "xml", "xml"],
    ["", "plain words", "plaintext", null],
  ])("%j %j → %s / %s", (type, body, language, pretty) => {
    expect(resolveEditorLanguage(body, type)).toBe(language);
    expect(resolvePrettyKind(body, type)).toBe(pretty);
  });

  it("measures against the limits with a strict greater-than", () => {
    expect(describeResponseBody("", "", 0)).toEqual(expect.objectContaining({ size: "0 B", oversized: false, degraded: false }));
    expect(describeResponseBody("x", "", highlightLimitChars("never"))).toEqual(expect.objectContaining({ degraded: true, rawLanguage: "plaintext" }));
    const limit = 2_097_152;
    expect(describeResponseBody("x".repeat(limit), "", 8e6, limit).oversized).toBe(false);
    expect(describeResponseBody("x".repeat(limit + 1), "", 8e6, limit).oversized).toBe(true);
    expect(highlightLimitChars("bogus")).toBe(8_388_608);
    expect(highlightLimitChars("always")).toBe(Infinity);
  });

  it("writes sizes in the interface language", () => {
    expect([approxSize(1023), approxSize(1536), approxSize(614_400), approxSize(3 * 1048576)]).toEqual(["1,023 B", "1.5 KB", "600.0 KB", "3.0 MB"]);
    setLocale("fr");
    expect([approxSize(1023), approxSize(1536), approxSize(3 * 1048576)]).toEqual(["1\u202f023 o", "1,5 Ko", "3,0 Mo"]);
  });

  it.each([
    ["", 0],
    ["QQ==", 1],
    ["QUI=", 2],
    ["QUJD", 3],
    ["QUJDRA==", 4],
  ])("a base64 body %j stands for %i bytes", (b64, bytes) => {
    expect(bodyBytes(b64, "base64")).toBe(bytes);
    expect(bodyBytes(b64, "utf8")).toBe(b64.length);
  });

  it("sizes a binary body by its bytes, not by its base64 text", () => {
    // 7,855 bytes arrive as 10,476 base64 characters.
    const b64 = Buffer.alloc(7855, 7).toString("base64");
    expect(describeResponseBody(b64, "image/png", 8e6, 2e6, "base64").size).toBe("7.7 KB");
    expect(describeResponseBody(b64, "image/png", 8e6, 2e6).size).toBe("10.2 KB");
  });

  it("pretty-prints JSON, leaves what does not parse, and indents XML by pattern", () => {
    expect(formatResponseBody('{"a":[1]}', "application/json")).toBe('{\n  "a": [\n    1\n  ]\n}');
    expect(formatResponseBody("{nope", "text/plain")).toBe("{nope");
    expect(formatXmlLightweight("<root><item>text</item><empty/></root>")).toBe("<root>\n  <item>text</item>\n  <empty/>\n</root>");
    expect(formatXmlLightweight("  plain <a>")).toBe("  plain <a>");
    expect(formatXmlLightweight('<?xml version="1.0"?>\n<a>\n<!-- c -->\n<b>\n</b>\n</a>')).toBe('<?xml version="1.0"?>\n<a>\n  <!-- c -->\n  <b>\n  </b>\n</a>');
  });
});
