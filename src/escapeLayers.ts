// Escape goes to the topmost open layer only. Layers that listen on the window each for
// themselves run in the order they were added, so the page under a drawer would close
// with it; here one listener asks which open layer stands highest. It listens in the
// bubble phase, so a menu or field that takes Escape for itself (and stops it) wins.
import { useEffect, useRef } from "react";

interface Layer {
  level: number;
  seq: number;
  handle: (event: KeyboardEvent) => boolean | void;
}

const layers = new Set<Layer>();
// Something drawn above every layer (a running guided tour) may own Escape. It says so
// here, from above; a layer that listens for itself asks before it acts.
let heldAbove: () => boolean = () => false;
let seq = 0;
let attached = false;

function onKey(event: KeyboardEvent): void {
  if (event.key !== "Escape" || event.defaultPrevented) return;
  let top: Layer | null = null;
  for (const layer of layers) {
    if (!top || layer.level > top.level || (layer.level === top.level && layer.seq > top.seq)) top = layer;
  }
  if (!top) return;
  // A handler that answers false lets the key go on as if no layer had seen it.
  if (top.handle(event) === false) return;
  event.preventDefault();
  event.stopPropagation();
}

/** Registers a layer at a stacking level; returns the removal. */
export function addEscapeLayer(level: number, handle: (event: KeyboardEvent) => boolean | void): () => void {
  const layer: Layer = { level, seq: ++seq, handle };
  layers.add(layer);
  if (!attached && typeof window !== "undefined") {
    window.addEventListener("keydown", onKey);
    attached = true;
  }
  return () => {
    layers.delete(layer);
  };
}

export function useEscapeLayer(active: boolean, level: number, handle: (event: KeyboardEvent) => boolean | void): void {
  const ref = useRef(handle);
  ref.current = handle;
  useEffect(() => (active ? addEscapeLayer(level, (event) => ref.current(event)) : undefined), [active, level]);
}

/** Called once by whatever is drawn above every layer. */
export function setEscapeHeldAbove(fn: () => boolean): void {
  heldAbove = fn;
}

export function isEscapeHeldAbove(): boolean {
  return heldAbove();
}
