// Where the spotlight and the bubble go, and whether a control can really be seen.
export const GAP = 12;
export const MARGIN = 8;
export const SPOT_PAD = 6;
export const POINTER_MIN = 16;

export type Side = "bottom" | "top" | "right" | "left";
const SIDES: readonly Side[] = ["bottom", "top", "right", "left"];
const OPPOSITE: Record<Side, Side> = { bottom: "top", top: "bottom", right: "left", left: "right" };

export interface Rect {
  top: number;
  left: number;
  width: number;
  height: number;
}
export interface Size {
  width: number;
  height: number;
}
export interface Placement {
  top: number;
  left: number;
  side: Side;
  pointer: number;
}

// An upper bound below the lower one gives the lower bound: a window too small keeps the
// bubble's top-left corner on screen.
function clamp(value: number, low: number, high: number): number {
  return Math.max(low, Math.min(value, high));
}

export function spotRect(box: Rect, win: Size): Rect {
  const left = Math.max(0, box.left - SPOT_PAD);
  const top = Math.max(0, box.top - SPOT_PAD);
  const right = Math.min(win.width, box.left + box.width + SPOT_PAD);
  const bottom = Math.min(win.height, box.top + box.height + SPOT_PAD);
  return { left, top, width: Math.max(0, right - left), height: Math.max(0, bottom - top) };
}

function fits(side: Side, spot: Rect, bubble: Size, win: Size): boolean {
  switch (side) {
    case "bottom":
      return spot.top + spot.height + GAP + bubble.height <= win.height - MARGIN;
    case "top":
      return spot.top - GAP - bubble.height >= MARGIN;
    case "right":
      return spot.left + spot.width + GAP + bubble.width <= win.width - MARGIN;
    case "left":
      return spot.left - GAP - bubble.width >= MARGIN;
  }
}

export function placeBubble(spot: Rect, bubble: Size, win: Size, preferred: string): Placement {
  const first: Side = SIDES.includes(preferred as Side) ? (preferred as Side) : "bottom";
  const candidates = [first, OPPOSITE[first], ...SIDES.filter((s) => s !== first && s !== OPPOSITE[first])];
  const side = candidates.find((s) => fits(s, spot, bubble, win)) ?? first;
  const cx = spot.left + spot.width / 2;
  const cy = spot.top + spot.height / 2;
  let top: number;
  let left: number;
  if (side === "bottom" || side === "top") {
    left = clamp(cx - bubble.width / 2, MARGIN, win.width - bubble.width - MARGIN);
    top = side === "bottom" ? spot.top + spot.height + GAP : spot.top - GAP - bubble.height;
  } else {
    top = clamp(cy - bubble.height / 2, MARGIN, win.height - bubble.height - MARGIN);
    left = side === "right" ? spot.left + spot.width + GAP : spot.left - GAP - bubble.width;
  }
  left = clamp(left, MARGIN, win.width - bubble.width - MARGIN);
  top = clamp(top, MARGIN, win.height - bubble.height - MARGIN);
  const pointer =
    side === "bottom" || side === "top"
      ? clamp(cx - left, POINTER_MIN, bubble.width - POINTER_MIN)
      : clamp(cy - top, POINTER_MIN, bubble.height - POINTER_MIN);
  return { top, left, side, pointer };
}

/** The tour's own layer, which never counts as covering a control. */
export const TOUR_LAYER_ATTR = "data-tour-layer";

export function isReachable(el: Element | null | undefined): el is Element {
  if (!el || !el.isConnected) return false;
  const box = el.getBoundingClientRect();
  if (box.width < 1 || box.height < 1) return false;
  const w = window.innerWidth;
  const h = window.innerHeight;
  if (!(box.right > 0 && box.bottom > 0 && box.left < w && box.top < h)) return false;
  if (typeof document.elementsFromPoint !== "function") return true;
  const x = clamp(box.left + box.width / 2, 0, w - 1);
  const y = clamp(box.top + box.height / 2, 0, h - 1);
  const top = document.elementsFromPoint(x, y).find((hit) => !hit.closest(`[${TOUR_LAYER_ATTR}]`));
  if (!top) return true;
  return top === el || el.contains(top);
}

function escapeValue(value: string): string {
  if (typeof CSS !== "undefined" && typeof CSS.escape === "function") return CSS.escape(value);
  return value.replace(/["\\]/g, "\\$&").replace(/\n/g, "\\a ");
}

export function findAnchor(anchor: string): Element | null {
  const all = Array.from(document.querySelectorAll(`[data-tour="${escapeValue(anchor)}"]`));
  if (all.length === 0) return null;
  return all.find((el) => isReachable(el)) ?? all[0];
}

export function nextReachable(
  steps: readonly { anchor: string }[],
  start: number,
  direction: 1 | -1,
): { index: number; el: Element } | null {
  for (let i = start; i >= 0 && i < steps.length; i += direction) {
    const el = findAnchor(steps[i].anchor);
    if (isReachable(el)) return { index: i, el };
  }
  return null;
}
