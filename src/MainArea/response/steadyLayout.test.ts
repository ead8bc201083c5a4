import { describe, expect, it, vi } from "vitest";
import { followShownSize, type BoxSize } from "./steadyLayout";

function setUp(laidOut: BoxSize) {
  const outer = document.createElement("div");
  const box = document.createElement("div");
  outer.appendChild(box);
  let seen: (size: BoxSize) => void = () => undefined;
  const layout = vi.fn();
  const stop = followShownSize(box, laidOut, layout, (_box, fn) => {
    seen = fn;
    return () => undefined;
  });
  return { outer, layout, stop, resize: (width: number, height: number) => seen({ width, height }) };
}

describe("the response editor's layout", () => {
  it("is left alone while the box waits hidden in another size and comes back to the same one", () => {
    const { outer, layout, resize } = setUp({ width: 800, height: 400 });
    resize(800, 400);
    outer.hidden = true;
    resize(800, 520);
    outer.hidden = false;
    resize(800, 400);
    resize(0, 0);
    resize(800, 400);
    expect(layout).not.toHaveBeenCalled();
  });

  it("follows a size the box shows in, once per new size", () => {
    const { outer, layout, resize } = setUp({ width: 800, height: 400 });
    resize(900, 400);
    resize(900, 400);
    outer.hidden = true;
    resize(900, 520);
    outer.hidden = false;
    resize(900, 520);
    expect(layout).toHaveBeenCalledTimes(2);
  });
});
