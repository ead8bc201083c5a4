import { describe, expect, it } from "vitest";
import { createSseIncrementalParser } from "./proxyHttp";

function parse(chunks: string[]): [string, string][] {
  const out: [string, string][] = [];
  const parser = createSseIncrementalParser((event, data) => out.push([event, data]));
  for (const c of chunks) parser.push(c);
  parser.flush();
  return out;
}

// Splits the text at random places, some of them between a CR and its LF.
function randomSplits(text: string, seed: number): string[] {
  let s = seed;
  const rand = () => ((s = (s * 1103515245 + 12345) & 0x7fffffff) / 0x7fffffff);
  const out: string[] = [];
  let i = 0;
  while (i < text.length) {
    const n = 1 + Math.floor(rand() * 7);
    out.push(text.slice(i, i + n));
    i += n;
  }
  return out;
}

describe("server-sent events", () => {
  it.each([
    ["named then unnamed", "event: tick\ndata: 1\n\ndata: 2\n\n", [["tick", "1"], ["message", "2"]]],
    ["data lines of one event are joined", "data: {\ndata:  \"a\": 1\ndata: }\n\n", [["message", '{\n "a": 1\n}']]],
    ["CR line ends", "event: a\rdata: x\r\rdata: y\r\r", [["a", "x"], ["message", "y"]]],
    ["CRLF line ends", "data: x\r\n\r\ndata: y\r\n\r\n", [["message", "x"], ["message", "y"]]],
    ["comments, id and retry change nothing", ": hi\nid: 7\nretry: 10\ndata: z\n\n", [["message", "z"]]],
    ["a last line without its end is read at the end", "data: 1\n\ndata: last", [["message", "1"], ["message", "last"]]],
    ["an event name without data gives nothing and is cleared", "event: x\n\ndata: 1\n\n", [["message", "1"]]],
    ["an empty data line still makes an event", "data:\n\n", [["message", ""]]],
    ["one leading space is dropped, the rest kept", "data:   two\n\n", [["message", "  two"]]],
  ])("%s", (_name, text, expected) => {
    expect(parse([text])).toEqual(expected);
    for (const seed of [1, 2, 3, 4, 5, 6, 7, 8]) expect(parse(randomSplits(text, seed))).toEqual(expected);
  });

  it("dispatches as soon as the blank line arrives, before the stream ends", () => {
    const seen: string[] = [];
    const parser = createSseIncrementalParser((_e, d) => seen.push(d));
    parser.push("data: a\r");
    expect(seen).toEqual([]);
    parser.push("\n\r");
    expect(seen).toEqual(["a"]);
    parser.push("\ndata: b\n");
    expect(seen).toEqual(["a"]);
  });
});
