import { describe, expect, it } from "vitest";
import { setLocale } from "../../i18n/store";
import { bulkToParams, endpointChange, paramsToBulk, rowCountText, syncParamsToUrl, type ParamRow } from "./params";

const row = (id: string, key: string, value: string, enabled?: boolean): ParamRow => (enabled === undefined ? { id, key, value } : { id, key, value, enabled });

describe("endpoint to rows", () => {
  it("reuses enabled row ids, keeps disabled rows in place and gives extra pairs new p- ids", () => {
    const rows = [row("a", "x", "1"), row("off", "d", "0", false), row("b", "y", "2")];
    const { endpoint, params } = endpointChange("/p?a=1&b=2&c=3", rows);
    expect(endpoint).toBe("/p?a=1&b=2&c=3");
    expect(params.map((r) => [r.id.startsWith("p-") ? "p-" : r.id, r.key, r.value, r.enabled])).toEqual([
      ["a", "a", "1", true],
      ["off", "d", "0", false],
      ["b", "b", "2", true],
      ["p-", "c", "3", true],
    ]);
  });

  it("keeps the very rows list for a keystroke that leaves the rows as they were", () => {
    const first = endpointChange("/p?a=1", []).params;
    expect(endpointChange("/p?a=1", first).params).toBe(first);
    expect(endpointChange("/pa?a=1", first).params).toBe(first);
    expect(endpointChange("/pa?a=12", first).params).not.toBe(first);
    const none: ParamRow[] = [];
    expect(endpointChange("/items", none).params).toBe(none);
  });

  it("drops enabled rows when the query goes and keeps the disabled ones", () => {
    const { params } = endpointChange("/p", [row("a", "x", "1"), row("off", "d", "0", false)]);
    expect(params).toEqual([row("off", "d", "0", false)]);
  });

  it.each([
    ["/p?a%20b=c+d", [["a b", "c d"]]],
    ["/p?a=1?b=2", [["a", "1"]]],
    ["/p?flag&&x=", [["flag", ""], ["x", ""]]],
    ["/p?bad=%zz%41", [["bad", "%zzA"]]],
    ["/p?a=1#frag&b=2", [["a", "1"]]],
  ])("%s folds into rows", (endpoint, pairs) => {
    expect(endpointChange(endpoint, []).params.map((r) => [r.key, r.value])).toEqual(pairs);
  });
});

describe("rows to endpoint", () => {
  it.each([
    ["/p", [row("1", "a b", "c d")], "/p?a%20b=c%20d"],
    ["/p?old=1", [row("1", "t", "{{token}}"), row("2", "s", "x y")], "/p?t={{token}}&s=x%20y"],
    ["/p?a=1?b=2", [row("1", "a", "9")], "/p?a=9"],
    ["/p?a=1", [row("1", "a", "1", false), row("2", "", "lost")], "/p"],
    ["/p?a=1#top", [row("1", "a", "2")], "/p?a=2#top"],
    ["/p#top", [row("1", "hash", "a#b")], "/p?hash=a%23b#top"],
  ])("%s with the rows gives %s", (endpoint, rows, expected) => {
    expect(syncParamsToUrl(endpoint, rows).endpoint).toBe(expected);
  });
});

describe("bulk edit", () => {
  it("reads disabled lines, keys without =, values with = and skips blank lines", () => {
    const rows = bulkToParams("# debug=true\na=b=c\nkey\n\n  \n #x= y \r");
    expect(rows.map((r) => [r.key, r.value, r.enabled])).toEqual([
      ["debug", "true", false],
      ["a", "b=c", true],
      ["key", "", true],
      ["x", " y ", false],
    ]);
    expect(rows.every((r) => r.id.startsWith("p-"))).toBe(true);
  });

  it("writes rows back as lines", () => {
    expect(paramsToBulk([row("1", "a", "1"), row("2", "b", "2", false)])).toBe("a=1\n# b=2");
  });
});

it.each([
  ["en", [row("1", "a", ""), row("2", "b", "", false), row("3", "c", "")], "2 of 3 enabled"],
  ["en", [row("1", "a", "")], "1 row"],
  ["en", [row("1", "a", ""), row("2", "b", "")], "2 rows"],
  ["fr", [row("1", "a", ""), row("2", "b", "")], "2 lignes"],
  ["fr", [row("1", "a", "", false)], "0 active sur 1"],
  ["fr", [row("1", "a", ""), row("2", "b", ""), row("3", "c", "", false)], "2 actives sur 3"],
] as const)("counts rows in %s", (locale, rows, text) => {
  setLocale(locale);
  try {
    expect(rowCountText(rows)).toBe(text);
  } finally {
    setLocale("en");
  }
});
