import { describe, expect, it } from "vitest";
import { methodMaySendEntityBody } from "../MainArea/sendPayload";
import { encodeUrlText, methodSendsBody, rowsOfQuery } from "./refs";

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
});
