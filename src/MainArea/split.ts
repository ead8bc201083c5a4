// The request/response splitter: the top pane's share of the pane height, in percent.
export const SPLIT_DEFAULT_PCT = 56;
export const SPLIT_MIN_PX = 160;
export const SPLIT_BAR_PX = 8;

/** Each pane keeps at least 160 px; a pane too small for both splits in the middle. */
export function clampSplit(topPx: number, paneHeight: number): number {
  if (!(paneHeight > 0)) return SPLIT_DEFAULT_PCT;
  const max = paneHeight - SPLIT_BAR_PX - SPLIT_MIN_PX;
  if (max < SPLIT_MIN_PX) return 50;
  const px = Math.min(max, Math.max(SPLIT_MIN_PX, topPx));
  return (px / paneHeight) * 100;
}
