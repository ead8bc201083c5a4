// The product mark: three outlines (centre part, left bracket, right bracket) drawn in a
// 1024 view box, authored in a space placed by MARK_TRANSFORM. The glyph layout is derived
// from the outlines' joint bounds, fixed here so nothing is measured at run time.

export const VIEW_BOX = 1024;
export const MARK_TRANSFORM = "translate(0,1024) scale(0.1,-0.1)";

export const MARK_CENTRE = "M3794.435 3278.11L3794.435 8228.11A330 330 0 0 0 4429.982 8352.773L5144.435 6601.664L5858.888 8352.773A330 330 0 0 0 6494.435 8228.11L6494.435 3278.11A330 330 0 0 0 5834.435 3278.11L5834.435 6545.733L5449.982 5603.447A330 330 0 0 0 4838.888 5603.447L4454.435 6545.733L4454.435 3278.11A330 330 0 0 0 3794.435 3278.11ZM4704.435 2112.32A440 440 0 1 0 5584.435 2112.32A440 440 0 1 0 4704.435 2112.32Z";
export const MARK_LEFT = "M3421.978 6685.179L1895.624 5115.215L3421.978 3545.251A330 330 0 0 0 2948.762 3085.179L1198.762 4885.179A330 330 0 0 0 1198.762 5345.251L2948.762 7145.251A330 330 0 0 0 3421.978 6685.179Z";
export const MARK_RIGHT = "M7340.108 7145.251L9090.108 5345.251A330 330 0 0 0 9090.108 4885.179L7340.108 3085.179A330 330 0 0 0 6866.892 3545.251L8393.246 5115.215L6866.892 6685.179A330 330 0 0 0 7340.108 7145.251Z";

export const BOUNDS = { x: 110.537, y: 168.189, width: 807.813, height: 688.579 } as const;
export const CENTER_X = BOUNDS.x + BOUNDS.width / 2; // 514.4435
export const CENTER_Y = BOUNDS.y + BOUNDS.height / 2; // 512.4785

export const FONT_SIZE = 0.92 * BOUNDS.height;
export const GLYPH_SPACING = 0.36 * BOUNDS.width;
export const CARET_WIDTH = 0.08 * FONT_SIZE;
export const CARET_HEIGHT = 0.7 * FONT_SIZE;
const NUDGE = 0.2 * FONT_SIZE;

export const GLYPH_X = {
  left: CENTER_X - GLYPH_SPACING,
  centre: CENTER_X,
  right: CENTER_X + GLYPH_SPACING,
} as const;

// Caret centre lines: before "<", after "<", after "/", after ">".
export const CARET_X = [
  CENTER_X - GLYPH_SPACING - NUDGE,
  CENTER_X - GLYPH_SPACING + NUDGE,
  CENTER_X + NUDGE,
  CENTER_X + GLYPH_SPACING + NUDGE,
] as const;
