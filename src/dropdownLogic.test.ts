import { describe, expect, it } from "vitest";
import { initialActive, moveActive, placeMenu, selectedIndex, type DropdownOption } from "./dropdownLogic";

const options: DropdownOption[] = [
  { header: "Group" },
  { value: "a", label: "A" },
  { divider: true },
  { value: 5, label: "Five", disabled: true },
  { value: "b", label: "B" },
  { value: "c", label: "C" },
];

describe("dropdown selection and keys", () => {
  it("selects by value as text and never a divider or header", () => {
    expect(selectedIndex([{ value: "5" }], 5)).toBe(0);
    expect(selectedIndex(options, "zzz")).toBe(-1);
    expect(selectedIndex([{ header: "x", value: "a" }, { value: "a" }], "a")).toBe(1);
  });

  it("starts on the selected option, else the first selectable", () => {
    expect(initialActive(options, "b")).toBe(4);
    expect(initialActive(options, 5)).toBe(1); // selected but disabled
    expect(initialActive(options, undefined)).toBe(1);
    expect(initialActive([{ divider: true }, { header: "h" }, { value: 1, disabled: true }], 1)).toBe(-1);
  });

  it.each([
    [1, "ArrowDown", 4],
    [4, "ArrowUp", 1],
    [5, "ArrowDown", 5],
    [1, "ArrowUp", 1],
    [4, "Home", 1],
    [1, "End", 5],
  ] as const)("from %i, %s goes to %i, skipping inert entries and stopping at the ends", (from, key, to) => {
    expect(moveActive(options, from, key)).toBe(to);
  });

  it("finds nothing to move to when every option is inert", () => {
    expect(moveActive([{ divider: true }, { value: 1, disabled: true }], -1, "ArrowDown")).toBe(-1);
  });
});

describe("menu placement", () => {
  const viewport = { width: 1200, height: 760 };
  const rect = (left: number, top: number, width: number, height = 28) => ({
    left, top, width, right: left + width, bottom: top + height,
  });

  it("opens below the trigger, at least as wide as the trigger and menuMinWidth", () => {
    expect(placeMenu(rect(100, 10, 120), viewport, { menuMinWidth: 260 })).toEqual({ left: 100, top: 44, width: 260, above: false, maxHeight: 340 });
    expect(placeMenu(rect(100, 10, 300), viewport, {})).toMatchObject({ width: 300 });
    expect(placeMenu(rect(100, 10, 60), viewport, {})).toMatchObject({ width: 180 });
  });

  it("opens upwards near the bottom when there is more room above", () => {
    // 40 px from the bottom with 300 px of room above.
    const trigger = { left: 100, right: 220, width: 120, top: 300, bottom: 720 };
    expect(placeMenu(trigger, viewport, {})).toMatchObject({ above: true, top: 294 });
    // Little room both ways, but more below: stays below.
    expect(placeMenu(rect(100, 200, 120), { width: 1200, height: 470 }, {})).toMatchObject({ above: false });
  });

  it("lets a menu of actions show every entry the window has room for; a pick list stops at 340 px", () => {
    // The Help menu's trigger in the title bar of a 760 px high window.
    const trigger = rect(900, 6, 28, 26);
    expect(placeMenu(trigger, viewport, { tall: true }).maxHeight).toBe(760 - 32 - 6 - 8);
    expect(placeMenu(trigger, viewport, {}).maxHeight).toBe(340);
    expect(placeMenu(trigger, { width: 1200, height: 300 }, {}).maxHeight).toBe(300 - 32 - 6 - 8);
  });

  it("keeps a right-aligned menu 8 px inside the left edge", () => {
    expect(placeMenu(rect(20, 10, 100), viewport, { align: "right", menuMinWidth: 300 })).toMatchObject({ left: 8, width: 300 });
    expect(placeMenu(rect(900, 10, 100), viewport, { align: "right", menuMinWidth: 300 })).toMatchObject({ left: 700 });
  });

  it("keeps a left-aligned menu 8 px inside the right edge and caps its width", () => {
    expect(placeMenu(rect(1100, 10, 90), viewport, { menuMinWidth: 260 })).toMatchObject({ left: 932 });
    expect(placeMenu(rect(0, 10, 90), { width: 400, height: 760 }, { menuMinWidth: 999 })).toMatchObject({ width: 368 });
  });
});
