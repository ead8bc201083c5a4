// Mounts only the rows in view, plus a few of overscan, for lists of fixed-height rows.
import { useCallback, useLayoutEffect, useRef, useState, type RefObject } from "react";

const OVERSCAN = 6;

export interface WindowedRows {
  start: number;
  end: number;
  onScroll: () => void;
}

export function useWindowedRows(count: number, rowHeight: number, box: RefObject<HTMLElement | null>): WindowedRows {
  const [view, setView] = useState({ top: 0, height: 600 });
  const frame = useRef(0);
  const measure = useCallback(() => {
    const el = box.current;
    if (!el) return;
    const next = { top: el.scrollTop, height: el.clientHeight || 600 };
    setView((prev) => (prev.top === next.top && prev.height === next.height ? prev : next));
  }, [box]);
  useLayoutEffect(() => {
    measure();
    const el = box.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [box, measure]);
  // Scroll events are read once per frame, not once per event.
  const onScroll = useCallback(() => {
    if (frame.current) return;
    frame.current = requestAnimationFrame(() => {
      frame.current = 0;
      measure();
    });
  }, [measure]);
  const start = Math.max(0, Math.floor(view.top / rowHeight) - OVERSCAN);
  const end = Math.min(count, Math.ceil((view.top + view.height) / rowHeight) + OVERSCAN);
  return { start, end, onScroll };
}
