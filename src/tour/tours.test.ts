import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { placeBubble, spotRect } from "./geometry";
import { getTour, readSeenRecord, stepsFor, TOURS, toursOnShow, type Tour } from "./tours";

const win = { width: 1280, height: 800 };
const bubble = { width: 320, height: 140 };

describe("placeBubble", () => {
  it("clamps a bubble near the right edge and keeps its pointer on the control", () => {
    const spot = { left: 1180, top: 100, width: 40, height: 30 }; // centre x 1200
    expect(placeBubble(spot, bubble, win, "bottom")).toEqual({ side: "bottom", left: 952, top: 142, pointer: 248 });
  });

  it.each([
    ["bottom edge flips to top", { left: 600, top: 760, width: 80, height: 30 }, "bottom", "top"],
    ["top edge flips to bottom", { left: 600, top: 10, width: 80, height: 30 }, "top", "bottom"],
    ["right edge flips to left", { left: 1200, top: 400, width: 60, height: 30 }, "right", "left"],
    ["an unknown side means bottom", { left: 600, top: 100, width: 80, height: 30 }, "middle", "bottom"],
  ])("%s", (_name, spot, preferred, side) => {
    expect(placeBubble(spot, bubble, win, preferred).side).toBe(side);
  });

  it("keeps the preferred side when nothing fits, clamped inside the window", () => {
    const small = { width: 360, height: 200 };
    const placed = placeBubble({ left: 150, top: 80, width: 60, height: 40 }, bubble, small, "right");
    expect(placed.side).toBe("right");
    expect(placed.left).toBe(small.width - bubble.width - 8);
    expect(placed.top).toBeGreaterThanOrEqual(8);
    expect(placed.top).toBeLessThanOrEqual(small.height - bubble.height - 8);
    // A window narrower than the bubble: the lower bound wins.
    expect(placeBubble({ left: 10, top: 10, width: 10, height: 10 }, bubble, { width: 200, height: 100 }, "bottom").left).toBe(8);
  });

  it("grows the spotlight by its padding and cuts it to the window", () => {
    expect(spotRect({ left: 2, top: 100, width: 50, height: 20 }, win)).toEqual({ left: 0, top: 94, width: 58, height: 32 });
  });
});

const fake = (id: string, order: number, page = false): Tour => ({ id, version: 1, order, page, steps: [] });
const tours = [fake("shell", 10), fake("request", 20), fake("settings", 50, true), fake("history", 80, true)];

describe("toursOnShow", () => {
  it.each([
    [["request", "nope", "shell", "request"], ["shell", "request"]],
    [["shell", "request", "settings"], ["settings"]],
    [["shell", "settings", "history"], ["history"]],
    [["history", "request", "settings"], ["settings"]],
    [[], []],
  ])("%j shows %j", (registered, shown) => {
    expect(toursOnShow(registered, tours)).toEqual(shown);
  });
});

describe("seen record", () => {
  it.each([
    [[1, 2], {}],
    ["shell", {}],
    [null, {}],
    [{ shell: 1, request: -1, auth: Number.NaN, response: "2", history: Infinity, settings: 0 }, { shell: 1 }],
  ])("%j reads as %j", (raw, seen) => {
    expect(readSeenRecord(raw)).toEqual(seen);
  });

  it("new steps are those since a later version", () => {
    const shell = getTour("shell")!;
    const later: Tour = { ...shell, version: 2, steps: [...shell.steps, { anchor: "x", key: "tour.x", placement: "top", since: 2 }] };
    expect(stepsFor(later, 1, true).map((s) => s.anchor)).toEqual(["x"]);
    expect(stepsFor(later, 1, false)).toHaveLength(3);
  });
});

describe("anchors", () => {
  it("every step points at a control the interface marks with its anchor", () => {
    const sources = (dir: string): string[] =>
      readdirSync(dir).flatMap((name) => {
        const full = join(dir, name);
        if (statSync(full).isDirectory()) return sources(full);
        return name.endsWith(".tsx") && !name.includes(".test.") ? [readFileSync(full, "utf8")] : [];
      });
    // The literals on the lines that set an anchor, also inside an expression.
    const marked = new Set(
      sources(join(import.meta.dirname, ".."))
        .flatMap((text) => text.split("\n").filter((line) => /data-tour|dataTour/.test(line)))
        .flatMap((line) => [...line.matchAll(/"([a-z]+\.[A-Za-z]+)"/g)].map((m) => m[1])),
    );
    const missing = TOURS.flatMap((tour) => tour.steps.map((s) => s.anchor)).filter((anchor) => !marked.has(anchor));
    expect(missing).toEqual([]);
  });
});
