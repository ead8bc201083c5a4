// Which view a new response opens on, when a body is heavy enough to hold the skeleton over
// it, and the two-frame arming that makes the skeleton the frame left on screen while the
// editor mounts and blocks the page.
import { useCallback, useEffect, useState } from "react";
import type { PreviewKind } from "./responsePreview";

export type ResponseView = "preview" | "pretty" | "raw";
export const VIEWER_READY_DEADLINE_MS = 30_000;

export function normalizeView(value: unknown): ResponseView {
  return value === "preview" || value === "raw" ? value : "pretty";
}

/**
 * A preview is something done to the body, like pretty-printing: above the pretty-print
 * limit a response opens raw and the preview waits for a click. The default-view setting
 * "raw" opens every response raw; "preview" and "pretty" leave the choice to the body.
 */
export function chooseView(previewKind: PreviewKind | null, oversized: boolean, preferred: unknown = "pretty"): ResponseView {
  const wanted = normalizeView(preferred);
  if (previewKind && !oversized && wanted !== "raw") return "preview";
  if (oversized || wanted === "raw") return "raw";
  return "pretty";
}

/** Heavy bodies get the skeleton cover, previews included: a page or picture of megabytes blocks as an editor does. */
export function isHeavyBody(opts: { turbo: boolean; isSse: boolean; chars: number; skeletonChars: number }): boolean {
  return !opts.turbo && !opts.isSse && opts.chars > opts.skeletonChars;
}

export type FrameScheduler = (cb: () => void) => number;
export type FrameCanceller = (id: number) => void;

const defaultFrame: FrameScheduler = (cb) => requestAnimationFrame(() => cb());
const defaultCancel: FrameCanceller = (id) => cancelAnimationFrame(id);

/** Calls `cb` after `count` successive frames; answers a function that stops it. */
export function afterFrames(count: number, cb: () => void, frame: FrameScheduler = defaultFrame, cancel: FrameCanceller = defaultCancel): () => void {
  let id = 0;
  let live = true;
  const step = (left: number) => {
    if (!live) return;
    if (left === 0) {
      cb();
      return;
    }
    id = frame(() => step(left - 1));
  };
  step(count);
  return () => {
    live = false;
    cancel(id);
  };
}

export interface SkeletonHold {
  armed: boolean;
  ready: boolean;
  markReady: () => void;
}

/**
 * While `heavy`, every change of `resetKey` hides the viewer behind the skeleton, mounts it
 * two painted frames later, and uncovers it on `markReady` or after the deadline.
 */
export function useSkeletonHold(
  heavy: boolean,
  resetKey: unknown,
  frame: FrameScheduler = defaultFrame,
  cancel: FrameCanceller = defaultCancel,
  deadlineMs = VIEWER_READY_DEADLINE_MS,
): SkeletonHold {
  const [state, setState] = useState({ key: resetKey, heavy, armed: !heavy, ready: !heavy });
  let current = state;
  if (state.key !== resetKey || state.heavy !== heavy) {
    current = { key: resetKey, heavy, armed: !heavy, ready: !heavy };
    setState(current);
  }
  useEffect(() => {
    if (!heavy) return;
    const stop = afterFrames(2, () => setState((s) => (s.key === resetKey ? { ...s, armed: true } : s)), frame, cancel);
    const timer = setTimeout(() => setState((s) => (s.key === resetKey ? { ...s, armed: true, ready: true } : s)), deadlineMs);
    return () => {
      stop();
      clearTimeout(timer);
    };
  }, [heavy, resetKey, frame, cancel, deadlineMs]);
  const markReady = useCallback(() => {
    setState((s) => (s.key === resetKey && s.armed && !s.ready ? { ...s, ready: true } : s));
  }, [resetKey]);
  return { armed: current.armed, ready: current.ready, markReady };
}
