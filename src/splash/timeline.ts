// The splash animation as a pure function of the time since its first frame.

export const LEFT_IN = 380;
export const CENTRE_IN = 500;
export const RIGHT_IN = 620;
export const CARET_OFF = 740;
export const PULSE_START = 820;
export const PULSE_LEN = 280;
export const MORPH_START = 1180;
export const MORPH_LEN = 460;
export const T_NOTE = 1280;
export const LEFT_OUT = 1840;
export const RIGHT_OUT = 1950;
export const BRACKET_LEN = 420;
export const SETTLE = 2900;
export const DURATION = 3300;
export const REDUCED_DURATION = 600;
export const CAP_MS = 5000;
export const FADE_MS = 320;

export type Glow = "off" | "ignited" | "settled";

export interface GlyphState {
  visible: boolean;
  opacity: number;
  scale: number;
  blur: number; // CSS px
}

export interface SplashFrame {
  caretVisible: boolean;
  caretIndex: 0 | 1 | 2 | 3;
  left: GlyphState;
  centre: GlyphState;
  right: GlyphState;
  outlines: { centre: boolean; left: boolean; right: boolean };
  glow: Glow;
}

const clamp01 = (p: number) => (p < 0 ? 0 : p > 1 ? 1 : p);

export function ease(p: number): number {
  const x = clamp01(p);
  return x < 0.5 ? 2 * x * x : 1 - (2 - 2 * x) ** 2 / 2;
}

const HIDDEN: GlyphState = { visible: false, opacity: 0, scale: 1, blur: 0 };
const SOLID: GlyphState = { visible: true, opacity: 1, scale: 1, blur: 0 };

function bracket(t: number, typedAt: number, outAt: number): GlyphState {
  if (t < typedAt) return HIDDEN;
  if (t < outAt) return SOLID;
  if (t >= outAt + BRACKET_LEN) return HIDDEN;
  const p = ease((t - outAt) / BRACKET_LEN);
  return { visible: true, opacity: Math.max(0, 1 - 1.2 * p), scale: 1 + 0.05 * p, blur: 6 * p };
}

function slash(t: number): GlyphState {
  if (t < CENTRE_IN) return HIDDEN;
  if (t < PULSE_START) return SOLID;
  const pulseEnd = PULSE_START + PULSE_LEN;
  if (t < pulseEnd) return { ...SOLID, scale: 1 + 0.1 * ease((t - PULSE_START) / PULSE_LEN) };
  if (t < MORPH_START) return { ...SOLID, scale: 1.1 };
  if (t >= MORPH_START + MORPH_LEN) return HIDDEN;
  const p = ease((t - MORPH_START) / MORPH_LEN);
  return { visible: true, opacity: Math.max(0, 1 - 1.3 * p), scale: 1.1 + 0.15 * p, blur: 8 * p };
}

export function frameAt(t: number): SplashFrame {
  return {
    caretVisible: t < CARET_OFF,
    caretIndex: t < LEFT_IN ? 0 : t < CENTRE_IN ? 1 : t < RIGHT_IN ? 2 : 3,
    left: bracket(t, LEFT_IN, LEFT_OUT),
    centre: slash(t),
    right: bracket(t, RIGHT_IN, RIGHT_OUT),
    outlines: {
      centre: t >= T_NOTE,
      // Each bracket's outline shows exactly when its glyph has dissolved.
      left: t >= LEFT_OUT + BRACKET_LEN,
      right: t >= RIGHT_OUT + BRACKET_LEN,
    },
    glow: t < T_NOTE ? "off" : t < SETTLE ? "ignited" : "settled",
  };
}

// Under reduced motion the finished mark is painted at once.
export const FINISHED_FRAME: SplashFrame = {
  caretVisible: false,
  caretIndex: 3,
  left: HIDDEN,
  centre: HIDDEN,
  right: HIDDEN,
  outlines: { centre: true, left: true, right: true },
  glow: "settled",
};
