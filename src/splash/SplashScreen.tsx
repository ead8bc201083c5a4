// The launch splash: "<", "/" and ">" are typed and turn into the product mark while the
// application boots underneath. It leaves when its animation ends, whatever the boot state.
import { useEffect, useRef, useState } from "react";
import { useT } from "../i18n/react";
import "../i18n/app";
import { bootLineText, useBootStatus } from "./bootStatus";
import {
  CARET_HEIGHT,
  CARET_WIDTH,
  CARET_X,
  CENTER_Y,
  FONT_SIZE,
  GLYPH_X,
  MARK_CENTRE,
  MARK_LEFT,
  MARK_RIGHT,
  MARK_TRANSFORM,
  VIEW_BOX,
} from "./markGeometry";
import { burst, draw, parseColor, step, type Particle } from "./sparks";
import {
  CAP_MS,
  DURATION,
  FADE_MS,
  FINISHED_FRAME,
  frameAt,
  REDUCED_DURATION,
  T_NOTE,
  type GlyphState,
  type SplashFrame,
} from "./timeline";
import "./splash.css";

export interface SplashScreenProps {
  onFinish: () => void;
  capMs?: number;
}

function prefersReducedMotion(): boolean {
  try {
    return typeof window.matchMedia === "function" && window.matchMedia("(prefers-reduced-motion: reduce)").matches;
  } catch {
    return false;
  }
}

export function SplashScreen({ onFinish, capMs = CAP_MS }: SplashScreenProps) {
  const t = useT();
  const status = useBootStatus();
  const [leaving, setLeaving] = useState(false);
  const rootRef = useRef<HTMLDivElement>(null);
  const stageRef = useRef<HTMLDivElement>(null);
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const markRef = useRef<SVGSVGElement>(null);
  const caretRef = useRef<SVGRectElement>(null);
  const glyphRefs = useRef<Record<"left" | "centre" | "right", SVGTextElement | null>>({ left: null, centre: null, right: null });
  const outlineRefs = useRef<Record<"left" | "centre" | "right", SVGPathElement | null>>({ left: null, centre: null, right: null });
  const onFinishRef = useRef(onFinish);
  onFinishRef.current = onFinish;

  useEffect(() => {
    const reduced = prefersReducedMotion();
    let raf = 0;
    let start: number | null = null;
    let finished = false;
    let left = false;
    let fired = false;
    let particles: Particle[] = [];
    let fadeTimer: ReturnType<typeof setTimeout> | undefined;
    let cssWidth = 0;
    let cssHeight = 0;
    let unitsPerPx = 1;

    const root = rootRef.current;
    const canvas = canvasRef.current;
    const accent = parseColor(root ? getComputedStyle(root).getPropertyValue("--mv-accent") : "");
    let ctx: CanvasRenderingContext2D | null = null;
    try {
      ctx = canvas?.getContext("2d") ?? null;
    } catch {
      ctx = null;
    }

    const resize = () => {
      const stage = stageRef.current;
      if (!stage || !canvas) return;
      const box = stage.getBoundingClientRect();
      const ratio = window.devicePixelRatio || 1;
      cssWidth = box.width;
      cssHeight = box.height;
      unitsPerPx = box.width > 0 ? VIEW_BOX / box.width : 1;
      canvas.width = Math.round(box.width * ratio);
      canvas.height = Math.round(box.height * ratio);
      ctx?.setTransform(ratio, 0, 0, ratio, 0, 0);
    };
    resize();
    window.addEventListener("resize", resize);

    const leave = () => {
      if (left) return;
      left = true;
      setLeaving(true);
      fadeTimer = setTimeout(() => onFinishRef.current(), FADE_MS);
    };
    // A minimised or hidden window gets no frames; the overlay must still come off.
    const failsafe = setTimeout(leave, capMs);

    const paintGlyph = (el: SVGTextElement | null, g: GlyphState) => {
      if (!el) return;
      el.style.visibility = g.visible ? "visible" : "hidden";
      el.style.opacity = String(g.opacity);
      el.style.transform = g.scale === 1 ? "" : `scale(${g.scale})`;
      el.style.filter = g.blur > 0 ? `blur(${(g.blur * unitsPerPx).toFixed(2)}px)` : "";
    };
    const paint = (f: SplashFrame) => {
      const caret = caretRef.current;
      if (caret) {
        caret.style.visibility = f.caretVisible ? "visible" : "hidden";
        caret.setAttribute("x", String(CARET_X[f.caretIndex] - CARET_WIDTH / 2));
      }
      paintGlyph(glyphRefs.current.left, f.left);
      paintGlyph(glyphRefs.current.centre, f.centre);
      paintGlyph(glyphRefs.current.right, f.right);
      for (const part of ["left", "centre", "right"] as const) {
        const path = outlineRefs.current[part];
        if (path) path.style.opacity = f.outlines[part] ? "1" : "0";
      }
      markRef.current?.setAttribute("data-glow", f.glow);
    };
    const finish = () => {
      if (finished) return;
      finished = true;
      leave();
    };

    const tick = (now: number) => {
      if (start === null) start = now;
      const elapsed = now - start;
      if (reduced) {
        paint(FINISHED_FRAME);
        if (elapsed >= REDUCED_DURATION) finish();
        else raf = requestAnimationFrame(tick);
        return;
      }
      paint(frameAt(elapsed));
      if (!fired && elapsed >= T_NOTE) {
        fired = true;
        if (ctx) particles = burst(particles, cssWidth / 2, cssHeight / 2);
      }
      if (ctx && (particles.length || fired)) {
        particles = step(particles);
        draw(ctx, particles, accent, cssWidth, cssHeight);
      }
      if (elapsed >= DURATION) finish();
      // Keep going while sparks live, so the burst is never cut off.
      if (elapsed < DURATION || particles.length) raf = requestAnimationFrame(tick);
    };
    if (reduced) paint(FINISHED_FRAME);
    raf = requestAnimationFrame(tick);

    return () => {
      cancelAnimationFrame(raf);
      clearTimeout(failsafe);
      if (fadeTimer) clearTimeout(fadeTimer);
      window.removeEventListener("resize", resize);
      particles = [];
    };
  }, [capMs]);

  const glyph = (part: "left" | "centre" | "right", text: string) => (
    <text
      ref={(el) => {
        glyphRefs.current[part] = el;
      }}
      className="mv-splash-glyph"
      x={GLYPH_X[part]}
      y={CENTER_Y}
      fontSize={FONT_SIZE}
      textAnchor="middle"
      dominantBaseline="central"
      style={{ visibility: "hidden" }}
    >
      {text}
    </text>
  );

  const outline = (part: "left" | "centre" | "right", d: string) => (
    <path
      ref={(el) => {
        outlineRefs.current[part] = el;
      }}
      className="mv-splash-outline"
      d={d}
      style={{ opacity: 0 }}
    />
  );

  return (
    <div
      ref={rootRef}
      className={leaving ? "mv-splash mv-splash-leaving" : "mv-splash"}
      role="progressbar"
      aria-label={t("app.splash.starting")}
      aria-busy={!leaving}
      data-mv-drag-region=""
      data-testid="splash"
    >
      <div className="mv-splash-rings" aria-hidden="true">
        <span />
        <span />
        <span />
      </div>
      <div ref={stageRef} className="mv-splash-stage">
        <canvas ref={canvasRef} className="mv-splash-canvas" aria-hidden="true" />
        <svg
          ref={markRef}
          className="mv-splash-mark"
          viewBox={`0 0 ${VIEW_BOX} ${VIEW_BOX}`}
          aria-hidden="true"
          data-glow="off"
        >
          <g transform={MARK_TRANSFORM}>
            {outline("centre", MARK_CENTRE)}
            {outline("left", MARK_LEFT)}
            {outline("right", MARK_RIGHT)}
          </g>
          {glyph("left", "<")}
          {glyph("centre", "/")}
          {glyph("right", ">")}
          <rect
            ref={caretRef}
            className="mv-splash-caret"
            x={CARET_X[0] - CARET_WIDTH / 2}
            y={CENTER_Y - CARET_HEIGHT / 2}
            width={CARET_WIDTH}
            height={CARET_HEIGHT}
          />
        </svg>
      </div>
      <div className="mv-splash-status" aria-live="polite" data-phase={status.phase}>
        {bootLineText(status.message)}
      </div>
    </div>
  );
}
