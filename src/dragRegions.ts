// Drag areas of the undecorated window. A primary-button press on an element that itself
// carries the marker arms a drag, which starts on the first movement; a double press
// toggles maximise. Starting the drag on the press itself would let the window manager's
// grab swallow the second press of a double click. Controls never carry the marker.
import { isDesktopWindow, startWindowDragging, toggleMaximizeWindow } from "./desktopWindow";

export const DRAG_REGION_ATTR = "data-mv-drag-region";
export const DRAG_THRESHOLD_PX = 3;
export const DOUBLE_PRESS_MS = 500;

interface Press {
  x: number;
  y: number;
  at: number;
}

let armed: Press | null = null;
let lastPress: Press | null = null;

function isDoublePress(event: MouseEvent, now: number): boolean {
  if (event.detail === 2) return true;
  if (!lastPress) return false;
  return (
    now - lastPress.at <= DOUBLE_PRESS_MS &&
    Math.abs(event.clientX - lastPress.x) <= 4 &&
    Math.abs(event.clientY - lastPress.y) <= 4
  );
}

export function onDragRegionMouseDown(event: MouseEvent): void {
  if (event.button !== 0) return;
  const target = event.target;
  if (!(target instanceof Element) || !target.hasAttribute(DRAG_REGION_ATTR)) return;
  event.preventDefault();
  const now = Date.now();
  if (isDoublePress(event, now)) {
    armed = null;
    lastPress = null;
    void toggleMaximizeWindow();
    return;
  }
  armed = { x: event.clientX, y: event.clientY, at: now };
  lastPress = armed;
}

export function onDragRegionMouseMove(event: MouseEvent): void {
  if (!armed) return;
  if ((event.buttons & 1) === 0) {
    armed = null;
    return;
  }
  if (Math.abs(event.clientX - armed.x) < DRAG_THRESHOLD_PX && Math.abs(event.clientY - armed.y) < DRAG_THRESHOLD_PX) return;
  armed = null;
  lastPress = null;
  void startWindowDragging();
}

export function onDragRegionMouseUp(): void {
  armed = null;
}

let installed = false;

export function installDragRegions(): () => void {
  if (installed || typeof document === "undefined" || !isDesktopWindow()) return () => {};
  installed = true;
  document.addEventListener("mousedown", onDragRegionMouseDown);
  document.addEventListener("mousemove", onDragRegionMouseMove);
  document.addEventListener("mouseup", onDragRegionMouseUp);
  return () => {
    document.removeEventListener("mousedown", onDragRegionMouseDown);
    document.removeEventListener("mousemove", onDragRegionMouseMove);
    document.removeEventListener("mouseup", onDragRegionMouseUp);
    installed = false;
    armed = null;
    lastPress = null;
  };
}
