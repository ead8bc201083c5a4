import { describe, expect, it } from "vitest";
import { methodMaySendEntityBody } from "../MainArea/sendPayload";
import { encodeUrlText, formDecode, methodSendsBody, rowsOfQuery } from "./refs";

describe("shared pieces of the formats", () => {
  it("agree with the send path on which methods carry a body", () => {
    for (const m of ["GET", "get", "HEAD", "POST", "put", "PATCH", "DELETE", "OPTIONS", "PROPFIND", "", "TRACE"]) {
      expect(methodSendsBody(m)).toBe(methodMaySendEntityBody(m));
    }
  });

  it.each([
    ["/a b/é?q=a%20b&r=x+y", true, "/a%20b/%C3%A9?q=a%20b&r=x+y"],
    ["/{{ host }}/x y", true, "/{{ host }}/x%20y"],
    ['/"<>#', true, "/%22%3C%3E%23"],
    ["/a#frag", false, "/a#frag"],
    ["/{{host}}/items/1?page=1&x=+", true, "/{{host}}/items/1?page=1&x=+"],
    ["/a\uD800b", true, "/a%EF%BF%BDb"],
    ["/a\uD83C\uDF0D", true, "/a%F0%9F%8C%8D"],
    ["", true, ""],
  ])("encodeUrlText(%j) keeps what a URL can hold", (text, hash, out) => {
    expect(encodeUrlText(text, hash)).toBe(out);
  });

  it("reads query rows as a server's form parser does", () => {
    expect(rowsOfQuery("a%20b=c+d&&flag&t={{tok}}&bad=%zz")).toEqual([
      { key: "a b", value: "c d", enabled: true },
      { key: "flag", value: "", enabled: true },
      { key: "t", value: "{{tok}}", enabled: true },
      { key: "bad", value: "%zz", enabled: true },
    ]);
  });

  // The plain texts take a way of their own; every text must read as the platform's parser reads it.
  it.each([
    "", "a", "a+b", "a&b", "a=b=c", "&&", "=", "=x", "x=", "?a=1", "a?b=c", "a%20b", "%zz", "%", "a+%2B", "é=ü", "\uD800", "x=\uDC00y",
    "\uD83C\uDF0D=1", "a+b=c+d&e&=&f=", "{{tok}}=1&k={{v}}", "k=v;w", " a = b ",
  ])("reads %j as URLSearchParams does", (text) => {
    expect(rowsOfQuery(text)).toEqual([...new URLSearchParams(text.replace(/^\?/, "%3F"))].map(([key, value]) => ({ key, value, enabled: true })));
    expect(formDecode(text)).toBe(new URLSearchParams(`k=${text.replace(/&/g, "%26")}`).get("k"));
  });
});
