// The workspace panel's width rules.
import { SIDEBAR_MAX_WIDTH, SIDEBAR_MIN_WIDTH } from "./appSettings";

export const SIDEBAR_DEFAULT_WIDTH = 280;
export const SIDEBAR_RAIL_WIDTH = 36;

export function clampStoredWidth(value: unknown): number | null {
  if (typeof value !== "number" || !Number.isFinite(value) || value <= 0) return null;
  return Math.min(SIDEBAR_MAX_WIDTH, Math.max(SIDEBAR_MIN_WIDTH, value));
}

export function initialSidebarWidth(stored: unknown): number {
  return clampStoredWidth(stored) ?? SIDEBAR_DEFAULT_WIDTH;
}

// While dragging: the pointer's offset from the layout's left edge, at least the minimum,
// at most the maximum and 55 % of the layout.
export function dragWidth(offset: number, layoutWidth: number): number {
  const max = Math.min(SIDEBAR_MAX_WIDTH, layoutWidth * 0.55);
  return Math.round(Math.max(SIDEBAR_MIN_WIDTH, Math.min(offset, max)));
}

// Ctrl+, or Cmd+, (exactly one of the two), without Alt or Shift.
export function isSettingsShortcut(e: { key: string; ctrlKey: boolean; metaKey: boolean; altKey: boolean; shiftKey: boolean }): boolean {
  return e.key === "," && e.ctrlKey !== e.metaKey && !e.altKey && !e.shiftKey;
}
