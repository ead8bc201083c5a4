// The dropdown's decisions, apart from React: which option is selected, how the active
// option moves, and where the menu goes on screen.
import type { ReactNode } from "react";

export interface DropdownOption {
  value?: unknown;
  label?: ReactNode;
  description?: ReactNode;
  icon?: ReactNode;
  disabled?: boolean;
  divider?: boolean;
  header?: ReactNode;
  title?: string;
  onSelect?: () => void;
}

export function isInert(option: DropdownOption): boolean {
  return Boolean(option.divider) || option.header != null || Boolean(option.disabled);
}

const asText = (value: unknown) => String(value ?? "");

// The first option that is neither divider nor header whose value, as text, is the value.
export function selectedIndex(options: readonly DropdownOption[], value: unknown): number {
  const wanted = asText(value);
  return options.findIndex((o) => !o.divider && o.header == null && asText(o.value) === wanted);
}

function selectable(options: readonly DropdownOption[]): number[] {
  const out: number[] = [];
  options.forEach((o, i) => {
    if (!isInert(o)) out.push(i);
  });
  return out;
}

export function initialActive(options: readonly DropdownOption[], value: unknown): number {
  const candidates = selectable(options);
  const sel = selectedIndex(options, value);
  if (candidates.includes(sel)) return sel;
  return candidates[0] ?? -1;
}

export type NavKey = "ArrowDown" | "ArrowUp" | "Home" | "End";

// Moves among selectable options only and stops at the ends.
export function moveActive(options: readonly DropdownOption[], active: number, key: NavKey): number {
  const candidates = selectable(options);
  if (candidates.length === 0) return -1;
  if (key === "Home") return candidates[0];
  if (key === "End") return candidates[candidates.length - 1];
  const at = candidates.indexOf(active);
  if (at < 0) return key === "ArrowDown" ? candidates[0] : candidates[candidates.length - 1];
  const next = key === "ArrowDown" ? Math.min(at + 1, candidates.length - 1) : Math.max(at - 1, 0);
  return candidates[next];
}

export interface Rect {
  left: number;
  right: number;
  top: number;
  bottom: number;
  width: number;
}

export interface MenuPlacement {
  left: number;
  top: number;
  width: number;
  // Above: `top` is the line the menu's bottom sits on; the menu is shifted up by its height.
  above: boolean;
  /** The room on the side it opens to: a menu taller than that scrolls. */
  maxHeight: number;
}

export const MENU_EDGE = 8;
export const MENU_GAP = 6;
export const MENU_FLIP_BELOW = 280;
export const MENU_MIN_WIDTH = 180;
export const MENU_MAX_WIDTH = 440;
/** How tall a pick list grows before it scrolls; a menu of actions shows all it can. */
export const MENU_MAX_HEIGHT = 340;
const MENU_MIN_HEIGHT = 80;

export function placeMenu(
  trigger: Rect,
  viewport: { width: number; height: number },
  options: { menuMinWidth?: number; align?: "left" | "right"; tall?: boolean },
): MenuPlacement {
  const wanted = Math.max(options.menuMinWidth ?? 0, trigger.width);
  const cap = Math.min(MENU_MAX_WIDTH, viewport.width * 0.92);
  const width = Math.max(MENU_MIN_WIDTH, Math.min(wanted, cap));
  let left = options.align === "right" ? trigger.right - width : trigger.left;
  left = Math.max(MENU_EDGE, Math.min(left, viewport.width - MENU_EDGE - width));
  const below = viewport.height - trigger.bottom;
  const aboveSpace = trigger.top;
  const above = below < MENU_FLIP_BELOW && aboveSpace > below;
  const room = (above ? aboveSpace : below) - MENU_GAP - MENU_EDGE;
  const maxHeight = Math.max(MENU_MIN_HEIGHT, Math.min(options.tall ? room : MENU_MAX_HEIGHT, room));
  return above
    ? { left, top: trigger.top - MENU_GAP, width, above: true, maxHeight }
    : { left, top: trigger.bottom + MENU_GAP, width, above: false, maxHeight };
}
