import { describe, expect, it } from "vitest";
import { buildImageSrc, createPdfBlobUrl, detectPreviewKind, htmlPreviewDocument, previewKindOf, zoomIn, zoomOut, type Zoom } from "./responsePreview";

describe("preview kinds", () => {
  it.each([
    ["image/svg+xml; charset=utf-8", "<svg/>", "image"],
    ["image/x-icon", "AAAB", "image"],
    [" Text/HTML ; charset=utf-8", "", "html"],
    ["application/xhtml+xml", "", "html"],
    ["application/pdf", "JVBERi0", "pdf"],
    ["application/json", "  <html><body>oops</body></html>", "html"],
    ["", "<!doctype  HTML><p>", "html"],
    ["", "<htmlx>", null],
    ["text/plain", '<?xml version="1.0"?>\n<svg xmlns="http://www.w3.org/2000/svg"/>', "image"],
    ["text/plain", "%PDF-1.7\n", "pdf"],
    ["application/octet-stream", "JVBERi0xLjcK", null],
    ["application/json", '{"a":1}', null],
  ])("%j with %j → %s", (type, body, kind) => {
    expect(detectPreviewKind(type, body)).toBe(kind);
  });

  it("offers no preview for an event stream or a body the history cap cut", () => {
    expect(previewKindOf({ isSse: true, contentType: "text/html", data: "<html>" })).toBeNull();
    expect(previewKindOf({ isSse: false, contentType: "image/png", data: "iVBOR", bodyTruncated: true })).toBeNull();
    expect(previewKindOf({ isSse: false, contentType: "image/png", data: "iVBOR" })).toBe("image");
  });
});

describe("image and PDF sources", () => {
  it.each([
    [{ data: "<svg>a b</svg>", contentType: "image/svg+xml; charset=utf-8" }, "data:image/svg+xml;utf8,%3Csvg%3Ea%20b%3C%2Fsvg%3E"],
    [{ data: " PHN2Zz4= ", contentType: "image/svg+xml", bodyEncoding: "base64" }, "data:image/svg+xml;base64,PHN2Zz4="],
    [{ data: "\n<svg/>", contentType: "" }, "data:image/svg+xml;utf8,%0A%3Csvg%2F%3E"],
    [{ data: "iVBORw0KGgo=\n", contentType: "image/png", bodyEncoding: "base64" }, "data:image/png;base64,iVBORw0KGgo="],
    [{ data: "R0lGODlhAQABAAAAACw=", contentType: "" }, "data:image/png;base64,R0lGODlhAQABAAAAACw="],
    [{ data: "not base64!", contentType: "image/gif" }, "data:image/gif;utf8,not%20base64!"],
    [{ data: "", contentType: "image/png" }, null],
    [{ data: null, contentType: "image/png" }, null],
  ])("%j → %s", (state, src) => {
    expect(buildImageSrc(state)).toBe(src);
  });

  it("makes a PDF blob from base64 or text, and nothing from an empty or broken body", async () => {
    const made = createPdfBlobUrl({ data: btoa("%PDF-1.4 x"), bodyEncoding: "base64" });
    expect(made?.url).toMatch(/^blob:/);
    made?.revoke();
    expect(createPdfBlobUrl({ data: "%PDF-1.4", bodyEncoding: "utf8" })?.url).toMatch(/^blob:/);
    expect(createPdfBlobUrl({ data: "", bodyEncoding: "base64" })).toBeNull();
    expect(createPdfBlobUrl({ data: "%%%not base64", bodyEncoding: "base64" })).toBeNull();
  });
});

describe("zoom steps", () => {
  it("goes from fit to 125 %, stops at 400 % and at 25 %", () => {
    expect(zoomIn("fit")).toBe(1.25);
    let z: Zoom = "fit";
    for (let i = 0; i < 20; i++) z = zoomIn(z);
    expect(z).toBe(4);
    for (let i = 0; i < 20; i++) z = zoomOut(z);
    expect(z).toBe(0.25);
    expect(zoomOut("fit")).toBe(0.75);
  });
});

describe("HTML preview document", () => {
  const parse = (html: string) => new DOMParser().parseFromString(html, "text/html");

  it("leaves a page without link elements as it came", () => {
    const page = '<!DOCTYPE html><html><head><title>x</title></head><body><p title="a">linked</p></body></html>';
    expect(htmlPreviewDocument(page)).toBe(page);
  });

  it.each([
    ["a preconnect in the head", '<!DOCTYPE html><html><head><link rel="preconnect" href="http://127.0.0.1:9/"></head><body><p>kept</p></body></html>'],
    ["every kind of hint, in any case and place", '<html><LINK REL=dns-prefetch href=//h><body><p>kept</p><link rel=prefetch href=/a><link rel="preload modulepreload" href=/b></body></html>'],
    ["a link inside noscript", "<p>kept</p><noscript><link rel=preconnect href=http://h/></noscript>"],
    ["a link whose tag only appears in an attribute after serialising", '<p title="</noscript><link rel=preconnect href=http://h/>">kept</p>'],
  ])("takes out %s and keeps the rest", (_name, page) => {
    const shown = htmlPreviewDocument(page);
    const doc = parse(shown);
    expect(doc.querySelectorAll("link")).toHaveLength(0);
    expect(doc.body.textContent).toContain("kept");
  });

  it("keeps the doctype, so the page keeps its rendering mode", () => {
    expect(htmlPreviewDocument('<!DOCTYPE html><link rel=preconnect href=http://h/><p>x</p>')).toMatch(/^<!DOCTYPE html>/);
    expect(parse(htmlPreviewDocument("<link rel=preconnect href=http://h/><p>x</p>")).compatMode).toBe("BackCompat");
  });
});
