// Draws the active tour run: the window dimmed around one control, a ring on it and a
// bubble beside it. Each step is checked against the screen as it shows.
import { useCallback, useEffect, useId, useLayoutEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { useT } from "../i18n/react";
import { findAnchor, isReachable, nextReachable, placeBubble, spotRect, TOUR_LAYER_ATTR, type Placement, type Rect } from "./geometry";
import { endTour, setTourIndex, useTourState, type TourRun } from "./tourStore";
import "./texts";
import "./tour.css";

interface Geometry {
  spot: Rect;
  bubble: Placement;
}

function rounded(g: Geometry): string {
  const r = (n: number) => Math.round(n);
  return [g.spot.left, g.spot.top, g.spot.width, g.spot.height, g.bubble.left, g.bubble.top, g.bubble.pointer].map(r).join(",") + g.bubble.side;
}

export function TourOverlay() {
  const { active } = useTourState();
  const returnFocus = useRef<Element | null>(null);
  const running = active !== null;

  useLayoutEffect(() => {
    if (!running) return;
    returnFocus.current = document.activeElement;
    return () => {
      const el = returnFocus.current as HTMLElement | null;
      returnFocus.current = null;
      if (el && el.isConnected && typeof el.focus === "function") el.focus({ preventScroll: true });
    };
  }, [running]);

  if (!active) return null;
  return createPortal(<Run run={active} />, document.body);
}

function Run({ run }: { run: TourRun }) {
  const t = useT();
  const titleId = useId();
  const bodyId = useId();
  const direction = useRef<1 | -1>(1);
  const shown = useRef(false);
  const control = useRef<Element | null>(null);
  const bubbleRef = useRef<HTMLDivElement>(null);
  const primaryRef = useRef<HTMLButtonElement>(null);
  const [visible, setVisible] = useState<number[]>([run.index]);
  const [geometry, setGeometry] = useState<Geometry | null>(null);
  const geometryKey = useRef("");
  const step = run.steps[run.index];

  // The current step's control is gone or covered: travel on, or end the run.
  const moveOn = useCallback(() => {
    const next = nextReachable(run.steps, run.index + direction.current, direction.current);
    if (next) setTourIndex(next.index);
    else endTour(shown.current);
  }, [run]);

  const measure = useCallback(() => {
    const el = control.current;
    if (!isReachable(el)) {
      moveOn();
      return;
    }
    const win = { width: window.innerWidth, height: window.innerHeight };
    const spot = spotRect(el.getBoundingClientRect(), win);
    const box = bubbleRef.current?.getBoundingClientRect();
    const size = { width: box?.width || 320, height: box?.height || 140 };
    const next = { spot, bubble: placeBubble(spot, size, win, step.placement) };
    const key = rounded(next);
    if (key === geometryKey.current) return;
    geometryKey.current = key;
    setGeometry(next);
  }, [moveOn, step]);

  useLayoutEffect(() => {
    const el = findAnchor(step.anchor);
    if (!isReachable(el)) {
      moveOn();
      return;
    }
    control.current = el;
    shown.current = true;
    setVisible(run.steps.map((s, i) => (i === run.index || isReachable(findAnchor(s.anchor)) ? i : -1)).filter((i) => i >= 0));
    measure();
  }, [run, step, moveOn, measure]);

  useEffect(() => {
    let frame = 0;
    const schedule = () => {
      if (frame) return;
      frame = requestAnimationFrame(() => {
        frame = 0;
        measure();
      });
    };
    window.addEventListener("resize", schedule);
    window.addEventListener("scroll", schedule, true);
    const observer = typeof ResizeObserver === "function" ? new ResizeObserver(schedule) : null;
    if (observer && control.current) observer.observe(control.current);
    if (observer) observer.observe(document.documentElement);
    if (observer && bubbleRef.current) observer.observe(bubbleRef.current);
    return () => {
      if (frame) cancelAnimationFrame(frame);
      window.removeEventListener("resize", schedule);
      window.removeEventListener("scroll", schedule, true);
      observer?.disconnect();
    };
  }, [measure, run.index]);

  const position = Math.max(0, visible.indexOf(run.index));
  const total = Math.max(1, visible.length);
  const last = position >= visible.length - 1;
  const first = position === 0;

  const next = useCallback(() => {
    direction.current = 1;
    const found = nextReachable(run.steps, run.index + 1, 1);
    if (found) setTourIndex(found.index);
    else endTour(true);
  }, [run]);
  const back = useCallback(() => {
    direction.current = -1;
    const found = nextReachable(run.steps, run.index - 1, -1);
    if (found) setTourIndex(found.index);
  }, [run]);

  useEffect(() => {
    primaryRef.current?.focus({ preventScroll: true });
  }, [run.index, geometry !== null]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const take = () => {
        event.preventDefault();
        event.stopImmediatePropagation();
      };
      if (event.key === "Escape") {
        take();
        endTour(true);
      } else if (event.key === "ArrowRight") {
        take();
        next();
      } else if (event.key === "ArrowLeft") {
        take();
        back();
      } else if (event.key === "Tab") {
        take();
        const buttons = Array.from(bubbleRef.current?.querySelectorAll<HTMLButtonElement>("button:not(:disabled)") ?? []);
        if (buttons.length === 0) return;
        const at = buttons.indexOf(document.activeElement as HTMLButtonElement);
        const to = event.shiftKey ? (at <= 0 ? buttons.length - 1 : at - 1) : at < 0 || at >= buttons.length - 1 ? 0 : at + 1;
        buttons[to].focus({ preventScroll: true });
      }
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [next, back]);

  const hidden = geometry === null;
  const spot = geometry?.spot ?? { left: 0, top: 0, width: 0, height: 0 };
  const side = geometry?.bubble.side ?? "bottom";
  const block = (event: { preventDefault(): void; stopPropagation(): void }) => {
    event.preventDefault();
    event.stopPropagation();
  };

  return (
    <div className={hidden ? "mv-tour mv-tour-hidden" : "mv-tour"} {...{ [TOUR_LAYER_ATTR]: "" }} data-testid="tour">
      <div className="mv-tour-block" onMouseDown={block} />
      <div className="mv-tour-dim" style={{ left: 0, top: 0, right: 0, height: spot.top }} />
      <div className="mv-tour-dim" style={{ left: 0, top: spot.top + spot.height, right: 0, bottom: 0 }} />
      <div className="mv-tour-dim" style={{ left: 0, top: spot.top, width: spot.left, height: spot.height }} />
      <div className="mv-tour-dim" style={{ left: spot.left + spot.width, top: spot.top, right: 0, height: spot.height }} />
      <div className="mv-tour-ring" style={{ left: spot.left, top: spot.top, width: spot.width, height: spot.height }} />
      <div
        key={run.index}
        ref={bubbleRef}
        className={`mv-tour-bubble mv-tour-${side}`}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        aria-describedby={bodyId}
        style={{ left: geometry?.bubble.left ?? 0, top: geometry?.bubble.top ?? 0, ["--mv-tour-pointer" as string]: `${geometry?.bubble.pointer ?? 24}px` }}
        data-testid="tour-bubble"
      >
        <span className="mv-tour-pointer" aria-hidden="true" />
        <div className="mv-tour-head">
          <span className="mv-tour-progress">{t("tour.nav.progress", { current: position + 1, total })}</span>
          <button type="button" className="mv-tour-skip" onClick={() => endTour(true)} data-testid="tour-skip">
            {t("tour.nav.skip")}
          </button>
        </div>
        <h2 id={titleId} className="mv-tour-title">
          {t(`${step.key}.title`)}
        </h2>
        <p id={bodyId} className="mv-tour-body">
          {t(`${step.key}.body`)}
        </p>
        <div className="mv-tour-foot">
          <span className="mv-tour-dots" aria-hidden="true">
            {visible.map((i) => (
              <span key={i} className={i === run.index ? "mv-tour-dot mv-current" : "mv-tour-dot"} />
            ))}
          </span>
          {first ? null : (
            <button type="button" className="mv-tour-back" onClick={back} data-testid="tour-back">
              {t("tour.nav.back")}
            </button>
          )}
          <button type="button" ref={primaryRef} className="mv-tour-next" onClick={next} data-testid="tour-next">
            {last ? t("tour.nav.done") : t("tour.nav.next")}
          </button>
        </div>
      </div>
    </div>
  );
}
