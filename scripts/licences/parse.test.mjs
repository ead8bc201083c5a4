import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { RULE, noticesText, parseCopyright } from "./parse.mjs";

const fixture = (name) => readFileSync(join(import.meta.dirname, "fixtures", `${name}.copyright`), "utf8");

describe("parseCopyright", () => {
  it.each([
    // Expat maps to MIT exactly; "or" splits; a licence that only has a stand-alone paragraph is not counted twice.
    ["machine", { machine: true, licenses: ["GPL-2.0-or-later", "LGPL-2.1-or-later", "MIT"], commons: ["GPL-2", "LGPL-2.1"] }],
    // A free-form file names no licence we could map, and points at no shared text.
    ["freeform", { machine: false, licenses: [], commons: [] }],
    ["common", { machine: true, licenses: ["GPL-3.0-or-later"], commons: ["GPL-3"] }],
  ])("reads the %s fixture", (name, expected) => {
    expect(parseCopyright(fixture(name))).toEqual(expected);
  });

  it("keeps a Debian name that has no exact SPDX twin", () => {
    const text = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n\nFiles: *\nLicense: BSD-3-clause-with-extra\n";
    expect(parseCopyright(text).licenses).toEqual(["BSD-3-clause-with-extra"]);
  });
});

describe("noticesText", () => {
  const packages = [
    { name: "zlib-ish", version: "2.0", libraries: ["libz.so.1"], copyright: fixture("common") },
    { name: "alpha", version: "1.0-1", libraries: ["liba.so.2", "liba-extra.so.2"], copyright: fixture("freeform") },
    { name: "beta", version: "3", libraries: ["libb.so.3"], copyright: fixture("machine") },
  ];
  const commons = new Map([
    ["GPL-3", "GPL 3 TEXT"],
    ["GPL-2", "GPL 2 TEXT"],
  ]);
  const text = noticesText(packages, commons);

  it("frames one block per package, sorted, with each library and its version", () => {
    expect(text.startsWith(`${RULE}\nSee the notice below\n${RULE}\n\nApplies to:\n  - liba-extra.so.2 1.0-1\n  - liba.so.2 1.0-1\n\n`)).toBe(true);
    expect(text).toContain(`${RULE}\nGPL-2.0-or-later / LGPL-2.1-or-later / MIT\n${RULE}`);
    expect(text.indexOf("Debian package alpha")).toBeLessThan(text.indexOf("Debian package beta"));
  });

  it("appends each shared licence once, after the packages, naming who uses it", () => {
    expect(text.split("GPL 3 TEXT")).toHaveLength(2);
    expect(text.split("GPL 2 TEXT")).toHaveLength(2);
    expect(text.indexOf("GPL 2 TEXT")).toBeGreaterThan(text.indexOf("Debian package zlib-ish"));
    expect(text).toContain(`${RULE}\nGPL-3.0-only\n${RULE}\n\nApplies to:\n  - zlib-ish 2.0\n\nGPL 3 TEXT`);
    // A referenced text the system lacks (LGPL-2.1 here) is skipped, not framed empty.
    expect(text).not.toContain(`${RULE}\nLGPL-2.1-only\n`);
  });

  it("is deterministic whatever order the packages come in", () => {
    expect(noticesText([...packages].reverse(), commons)).toBe(text);
  });
});
