import { describe, expect, it } from "vitest";
import { interpolate, interpolateNodes, resolve, translate } from "./translate";

const catalogs = {
  en: {
    footer: { sync: { saved: "Saved {time}", saving: "Saving…" } },
    only: { en: "English only" },
    items: { one: "{count} request", other: "{count} requests" },
    zeroed: { zero: "none", one: "{count} item", other: "{count} items" },
    odd: { list: ["a"], n: 3 },
    fr: { section: { x: "x" } },
  },
  fr: {
    footer: { sync: { saved: "Enregistré {time}" } },
    items: { one: "{count} requête", other: "{count} requêtes" },
    fr: { section: "plain" },
  },
};

describe("resolve", () => {
  it.each([
    ["fr", "only.en", "English only"],
    ["fr", "missing.key", "missing.key"],
    ["en", "footer.sync", "footer.sync"],
    ["en", "odd.list", "odd.list"],
    ["en", "odd.n", "odd.n"],
    ["fr", "footer.sync.saving", "Saving…"],
    ["de", "footer.sync.saved", "Saved {time}"],
    ["en", "footer.sync.saved.deeper", "footer.sync.saved.deeper"],
    ["en", "constructor", "constructor"],
  ])("%s %s → %s", (locale, key, expected) => {
    expect(resolve(catalogs, locale, key)).toBe(expected);
  });

  it("never gives an empty text for odd keys", () => {
    expect(resolve(catalogs, "en", "")).toBe("");
    expect(resolve(catalogs, "en", 42 as unknown as string)).toBe("42");
  });

  it.each([
    ["en", 0, "0 requests"],
    ["fr", 0, "0 requête"],
    ["en", 1, "1 request"],
    ["fr", 1.5, "1.5 requête"],
    ["en", 7, "7 requests"],
    ["fr", 2, "2 requêtes"],
  ])("plural %s count %d", (locale, count, expected) => {
    expect(translate(catalogs, locale, "items", { count })).toBe(expected);
  });

  it("lets a written zero win in every language and treats a text count as other", () => {
    expect(resolve(catalogs, "en", "zeroed", 0)).toBe("none");
    expect(resolve(catalogs, "fr", "zeroed", 0)).toBe("none");
    expect(resolve(catalogs, "fr", "zeroed", "3")).toBe("{count} items");
    expect(resolve(catalogs, "en", "zeroed")).toBe("{count} items");
  });

  it("takes the plural category from the requested locale on an English fallback", () => {
    const c = { en: { n: { one: "one", other: "other" } }, fr: {} };
    expect(resolve(c, "fr", "n", 0)).toBe("one");
    expect(resolve(c, "en", "n", 0)).toBe("other");
  });
});

describe("interpolate", () => {
  it("keeps tokens without values and returns the template without a values argument", () => {
    expect(interpolate("Saved {time}", {})).toBe("Saved {time}");
    expect(interpolate("Saved {time}")).toBe("Saved {time}");
    expect(interpolate("Saved {time}", { time: null })).toBe("Saved {time}");
    expect(interpolate("{a}+{a}={b}", { a: 1, b: 0 })).toBe("1+1=0");
    expect(interpolate("{not a token} {x-y}", { x: 1 })).toBe("{not a token} {x-y}");
  });

  it("splits into pieces keeping values as they are", () => {
    const el = { element: true };
    expect(interpolateNodes("provided by {vendor}", { vendor: el })).toEqual(["provided by ", el]);
    expect(interpolateNodes("{a}{b} end", { a: 1 })).toEqual([1, "", "{b}", " end"]);
    expect(interpolateNodes("plain")).toEqual(["plain"]);
  });
});
