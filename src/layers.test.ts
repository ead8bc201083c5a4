import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { LAYER, type LayerName } from "./layers";

const src = import.meta.dirname;
const sheet = readFileSync(join(src, "layers.css"), "utf8");

function styleSheets(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const full = join(dir, name);
    if (statSync(full).isDirectory()) return styleSheets(full);
    return name.endsWith(".css") && name !== "layers.css" ? [full] : [];
  });
}

const kebab = (name: string) => name.replace(/[A-Z]/g, (c) => `-${c.toLowerCase()}`);

describe("the stacking scale", () => {
  it("has one number per layer, the same in the style sheet and for Escape", () => {
    const tokens = Object.fromEntries([...sheet.matchAll(/--mv-z-([a-z-]+):\s*(\d+);/g)].map((m) => [m[1], Number(m[2])]));
    const expected = Object.fromEntries(Object.entries(LAYER).filter(([name]) => name !== "frame").map(([name, value]) => [kebab(name), value]));
    expect(tokens).toEqual(expected);
    // The table in the comment says the same.
    for (const [name, value] of Object.entries(expected)) expect(sheet).toMatch(new RegExp(`--mv-z-${name}\\s*\\|\\s*${value}\\s*\\|`));
  });

  it("puts every layer opened from another above it", () => {
    const opened: [LayerName, LayerName][] = [
      ["page", "db"],
      ["page", "drawer"],
      ["db", "dbHelp"],
      ["drawer", "dialog"],
      ["sideDrawer", "dialog"],
      ["sideDrawer", "dialogOver"],
      ["dialog", "reader"],
      ["reader", "popup"],
      ["help", "popup"],
      ["popup", "tour"],
      ["tour", "welcome"],
      ["welcome", "splash"],
    ];
    for (const [under, over] of opened) expect(LAYER[over], `${over} over ${under}`).toBeGreaterThan(LAYER[under]);
  });

  it("is where every overlay takes its z-index from", () => {
    const literal: string[] = [];
    for (const file of styleSheets(src)) {
      for (const m of readFileSync(file, "utf8").matchAll(/z-index:\s*(\d+)/g)) {
        // Small numbers order things inside one component; anything larger is a layer.
        if (Number(m[1]) >= 100) literal.push(`${file.slice(src.length + 1)}: ${m[0]}`);
      }
    }
    expect(literal).toEqual([]);
  });
});
