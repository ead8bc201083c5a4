// The web view takes a tooltip from the element under the pointer only as the pointer moves:
// a control that changes role, or goes, under a still pointer leaves the old tooltip standing.
// The engine looks again, with a pointer move of its own, after a style pass that leaves the
// hovered element without a box. That pass is run here, and the element shown again at once,
// in the same task: nothing is painted in between.
import { useLayoutEffect, useRef, type RefObject } from "react";

/** Has the tooltip follow what is now under the pointer. */
export function refreshHoverTooltip(doc: Document = document): void {
  const hovered = doc.querySelectorAll(":hover");
  const inner = hovered[hovered.length - 1] as (Element & ElementCSSInlineStyle) | undefined;
  if (!inner?.style) return;
  const value = inner.style.getPropertyValue("display");
  const priority = inner.style.getPropertyPriority("display");
  inner.style.setProperty("display", "none", "important");
  // Reading a size runs the style pass now.
  void doc.documentElement.offsetHeight;
  if (value) inner.style.setProperty("display", value, priority);
  else inner.style.removeProperty("display");
}

/**
 * A menu trigger's tooltip: none while its menu is open, where the toolkit would show it over
 * the menu's first entry; the one on screen goes at once, and comes back once the menu closes.
 */
export function useMenuTriggerTitle(title: string | undefined, open: boolean, trigger: RefObject<Element | null>): string | undefined {
  const was = useRef(open);
  useLayoutEffect(() => {
    if (was.current === open) return;
    was.current = open;
    if (title && trigger.current?.matches(":hover")) refreshHoverTooltip(trigger.current.ownerDocument);
  }, [open, title, trigger]);
  return open ? undefined : title;
}
