import { describe, expect, it } from "vitest";
import { headerPairValue, normalizeHeaderPairs, parseSetCookie, parseSetCookies, splitFoldedSetCookie } from "./responseHeaders";

describe("normalizeHeaderPairs", () => {
  it.each([
    [null, []],
    ["text", []],
    [new Headers([["X-A", "1"]]), [{ name: "x-a", value: "1" }]],
    [[["A", 1], null, ["bad"], { name: "B" }, { key: "C", value: "3" }, 7], [
      { name: "A", value: "1" },
      { name: "B", value: "" },
      { name: "C", value: "3" },
    ]],
    [{ b: "2", a: "1" }, [{ name: "a", value: "1" }, { name: "b", value: "2" }]],
  ])("%j", (input, expected) => {
    expect(normalizeHeaderPairs(input)).toEqual(expected);
  });

  it("finds the first value without regard to case", () => {
    const pairs = normalizeHeaderPairs([["Content-Type", "a"], ["content-type", "b"]]);
    expect(headerPairValue(pairs, "CONTENT-TYPE")).toBe("a");
    expect(headerPairValue(pairs, "x")).toBeNull();
    expect(headerPairValue("nope", "x")).toBeNull();
  });
});

describe("cookies a response sets", () => {
  const cookies = (pairs: [string, string][]) => parseSetCookies(normalizeHeaderPairs(pairs));

  it("keeps two Set-Cookie headers apart, in the server's order", () => {
    const out = cookies([["Set-Cookie", "b=2"], ["X", "y"], ["set-cookie", "a=1"]]);
    expect(out.map((c) => `${c.name}=${c.value}`)).toEqual(["b=2", "a=1"]);
  });

  it("splits a folded value at commas that start a new pair, not inside an Expires date", () => {
    const folded = "sid=abc; Expires=Wed, 21 Oct 2026 07:28:00 GMT; Path=/, theme=dark";
    expect(splitFoldedSetCookie(folded)).toEqual(["sid=abc; Expires=Wed, 21 Oct 2026 07:28:00 GMT; Path=/", "theme=dark"]);
    expect(cookies([["Set-Cookie", folded]])[0].expires).toBe("Wed, 21 Oct 2026 07:28:00 GMT");
    expect(splitFoldedSetCookie("   ")).toEqual([]);
  });

  it.each([
    ["flagonly", { name: "flagonly", value: "" }],
    [" a = b ; SameSite=Lax; Secure; Max-Age=3600; path=/x; Path=/y; HttpOnly; Partitioned; Odd=1", {
      name: "a",
      value: "b",
      sameSite: "Lax",
      secure: true,
      httpOnly: true,
      partitioned: true,
      maxAge: "3600",
      path: "/y",
      domain: "",
      raw: "a = b ; SameSite=Lax; Secure; Max-Age=3600; path=/x; Path=/y; HttpOnly; Partitioned; Odd=1",
    }],
    ["k=v=w; Domain=.example.com", { name: "k", value: "v=w", domain: ".example.com", secure: false }],
  ])("parses %j", (line, expected) => {
    expect(parseSetCookie(line)).toEqual(expect.objectContaining(expected));
  });

  it("gives nothing for a blank line", () => {
    expect(parseSetCookie("  ")).toBeNull();
    expect(parseSetCookies("not a list")).toEqual([]);
  });
});
