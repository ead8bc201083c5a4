import { describe, expect, it } from "vitest";
import { burst, MAX_PARTICLES, parseColor, step } from "./sparks";
import { ease, frameAt } from "./timeline";

describe("splash timeline", () => {
  it("types the glyphs and moves the caret after each", () => {
    expect(frameAt(0)).toMatchObject({ caretVisible: true, caretIndex: 0, left: { visible: false } });
    expect(frameAt(380)).toMatchObject({ caretIndex: 1, left: { visible: true, opacity: 1 } });
    expect(frameAt(500)).toMatchObject({ caretIndex: 2, centre: { visible: true } });
    expect(frameAt(620)).toMatchObject({ caretIndex: 3, right: { visible: true } });
    expect(frameAt(740).caretVisible).toBe(false);
  });

  it("pulses and blows out the slash", () => {
    expect(frameAt(960).centre.scale).toBeCloseTo(1.05);
    expect(frameAt(1150).centre.scale).toBe(1.1);
    const mid = frameAt(1180 + 230).centre;
    expect(mid.opacity).toBeCloseTo(1 - 1.3 * 0.5);
    expect(mid.blur).toBeCloseTo(4);
    expect(frameAt(1640).centre.visible).toBe(false);
  });

  it("never shows a bracket glyph and its outline together", () => {
    for (let t = 0; t <= 3300; t += 10) {
      const f = frameAt(t);
      expect(f.left.visible && f.outlines.left).toBe(false);
      expect(f.right.visible && f.outlines.right).toBe(false);
    }
    expect(frameAt(2259).outlines.left).toBe(false);
    expect(frameAt(2260).outlines.left).toBe(true);
    expect(frameAt(2370).outlines.right).toBe(true);
  });

  it("ignites the glow with the centre outline and settles it at 2900", () => {
    expect(frameAt(1279)).toMatchObject({ glow: "off", outlines: { centre: false } });
    expect(frameAt(1280)).toMatchObject({ glow: "ignited", outlines: { centre: true } });
    expect(frameAt(2900).glow).toBe("settled");
  });

  it("eases symmetrically and clamps", () => {
    expect(ease(-1)).toBe(0);
    expect(ease(0.25)).toBeCloseTo(0.125);
    expect(ease(0.75)).toBeCloseTo(0.875);
    expect(ease(2)).toBe(1);
  });
});

describe("sparks", () => {
  it("adds 73 particles per burst and keeps the newest 200", () => {
    let list = burst([], 0, 0, () => 0.5);
    expect(list).toHaveLength(73);
    for (let i = 0; i < 3; i++) list = burst(list, 0, 0, () => 0.5);
    expect(list).toHaveLength(MAX_PARTICLES);
  });

  it("drops particles once their life is spent", () => {
    let list = burst([], 0, 0, () => 0.99);
    let frames = 0;
    while (list.length && frames < 1000) {
      list = step(list);
      frames++;
    }
    expect(list).toHaveLength(0);
    expect(frames).toBeGreaterThan(30);
  });

  it.each([
    ["#5b9dff", [91, 157, 255]],
    ["#fff", [255, 255, 255]],
    [" rgb(197, 51, 86)", [197, 51, 86]],
    ["rgba(1,2,3,0.5)", [1, 2, 3]],
    ["tomato", [91, 157, 255]],
    ["", [91, 157, 255]],
  ])("reads the accent %s", (text, rgb) => {
    expect(parseColor(text)).toEqual(rgb);
  });
});
