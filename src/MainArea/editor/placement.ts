// Where a popup hangs from its anchor: under it, or above it when the room below is short.
export interface Placement {
  left: number;
  top: number;
  width: number;
  side: "top" | "bottom";
}

export function placePopover(
  anchor: { left: number; top: number; bottom: number },
  width: number,
  viewport: { width: number; height: number },
): Placement {
  const w = Math.min(width, viewport.width - 16);
  const left = Math.max(8, Math.min(anchor.left, viewport.width - w - 8));
  const below = viewport.height - anchor.bottom;
  const side = below < 300 && anchor.top > below ? "top" : "bottom";
  return { left, width: w, side, top: side === "bottom" ? anchor.bottom + 6 : anchor.top - 6 };
}
