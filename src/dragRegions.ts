// Drag areas of the undecorated window: a primary-button press on an element that itself
// carries the marker moves the window, a double press toggles maximise. Controls never
// carry the marker, so their clicks are never taken by a drag.
import { isDesktopWindow, startWindowDragging, toggleMaximizeWindow } from "./desktopWindow";

export const DRAG_REGION_ATTR = "data-mv-drag-region";

export function onDragRegionMouseDown(event: MouseEvent): void {
  if (event.button !== 0) return;
  const target = event.target;
  if (!(target instanceof Element) || !target.hasAttribute(DRAG_REGION_ATTR)) return;
  event.preventDefault();
  if (event.detail === 2) void toggleMaximizeWindow();
  else void startWindowDragging();
}

let installed = false;

export function installDragRegions(): () => void {
  if (installed || typeof document === "undefined" || !isDesktopWindow()) return () => {};
  installed = true;
  document.addEventListener("mousedown", onDragRegionMouseDown);
  return () => {
    document.removeEventListener("mousedown", onDragRegionMouseDown);
    installed = false;
  };
}
