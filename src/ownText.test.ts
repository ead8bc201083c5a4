// @vitest-environment node
// No test page: a heap snapshot of the bare process takes a fraction of the time of one with a page.
import { describe, expect, it } from "vitest";
import { forgetLastMatch, ownCopy } from "./ownText";
import { heapRetains } from "./testing/heapRetains";

// A large body that starts with a marker the pieces the test keeps leave out: only the body
// holds it as text (the needle is kept as bytes).
function bodyWithMarker(): { body: string; needle: Buffer } {
  const needle = Buffer.from(`mv-${Math.random().toString(36).slice(2, 10)}-head`);
  return { body: needle.toString() + "x".repeat(200_000), needle };
}

describe("ownCopy", () => {
  it.each(["", "a", "ab", "a😀b", "😀", "line\r\nline\u0000", "x".repeat(70_001)])("keeps %j as it is", (text) => {
    expect(ownCopy(text)).toBe(text);
  });

  it("makes a piece of a large body that does not keep the body, as a plain slice does", async () => {
    let { body, needle } = bodyWithMarker();
    let shared = body.slice(100, 1100);
    const own = ownCopy(body.slice(100, 1100));
    body = "";
    expect(await heapRetains(needle)).toBe(true);
    shared = "";
    expect(await heapRetains(needle)).toBe(false);
    expect(own).toBe("x".repeat(1000) + shared + body);
  });
});

describe("forgetLastMatch", () => {
  it("lets go of the text the last match ran on", async () => {
    let { body, needle } = bodyWithMarker();
    expect(/x$/.test(body)).toBe(true);
    body = "";
    expect(await heapRetains(needle)).toBe(true);
    forgetLastMatch();
    expect(await heapRetains(needle)).toBe(false);
  });
});
