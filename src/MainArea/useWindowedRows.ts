// Mounts only the rows in view, plus a few of overscan, for a log of fixed-height rows that
// follows its end while the reader is there.
//
// Nothing here reads a size while React renders or commits: the box's height and the log's
// growth come from a resize observer, which runs once the engine has laid the log out anyway.
// Reading one while mounting forces the new log's first style and layout into that task, ahead
// of the paint that follows it.
import { useCallback, useEffect, useRef, useState, type RefObject } from "react";

const OVERSCAN = 6;
/** The height assumed until the box reports its own: a short first window lays out fast. */
export const FIRST_VIEW_HEIGHT = 300;

export interface WindowedRows {
  start: number;
  end: number;
  onScroll: () => void;
}

interface View {
  top: number;
  height: number;
  /** At the end: new rows scroll into view. Scrolling up stops it; back at the end resumes it. */
  follow: boolean;
}

export function useWindowedRows(
  count: number,
  rowHeight: number,
  box: RefObject<HTMLElement | null>,
  content: RefObject<HTMLElement | null>,
): WindowedRows {
  const [view, setView] = useState<View>({ top: 0, height: FIRST_VIEW_HEIGHT, follow: true });
  const latest = useRef({ view, count });
  latest.current = { view, count };
  const frame = useRef(0);
  // The content's height as last laid out: a scroll position belongs to that layout, not to
  // rows rendered since.
  const laidOut = useRef<number | null>(null);

  // Where the reader last scrolled to, and whether that was the end; the window catches up on
  // the next frame.
  const scrolled = useRef({ top: 0, follow: true });

  const toEnd = useCallback(() => {
    const el = box.current;
    // The browser stops the scroll at its end; the content's height is known without asking.
    if (el && scrolled.current.follow) el.scrollTop = latest.current.count * rowHeight;
  }, [box, rowHeight]);

  useEffect(() => {
    const el = box.current;
    const inner = content.current;
    if (!el || !inner || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver((entries) => {
      for (const entry of entries) {
        const height = Math.round(entry.contentRect.height);
        if (entry.target === inner) laidOut.current = height;
        else if (height > 0) setView((prev) => (prev.height === height ? prev : { ...prev, height }));
      }
      // Rows were added or the box changed: laid out already, so the scroll costs no layout.
      toEnd();
    });
    observer.observe(el);
    observer.observe(inner);
    return () => observer.disconnect();
  }, [box, content, toEnd]);

  // Where there is no observer, each new row count is followed on the next frame.
  useEffect(() => {
    if (typeof ResizeObserver !== "undefined") return;
    const id = requestAnimationFrame(toEnd);
    return () => cancelAnimationFrame(id);
  }, [count, toEnd]);

  // The position is read as the scroll event comes, before the frame's own changes to the log;
  // the window follows it once per frame, not once per event.
  const onScroll = useCallback(() => {
    const el = box.current;
    if (!el) return;
    const { view: v, count: n } = latest.current;
    const top = el.scrollTop;
    scrolled.current = { top, follow: top + v.height >= (laidOut.current ?? n * rowHeight) - rowHeight };
    if (frame.current) return;
    frame.current = requestAnimationFrame(() => {
      frame.current = 0;
      const { top: t, follow } = scrolled.current;
      setView((prev) => (prev.top === t && prev.follow === follow ? prev : { ...prev, top: t, follow }));
    });
  }, [box, rowHeight]);
  useEffect(() => () => cancelAnimationFrame(frame.current), []);

  const top = view.follow ? Math.max(0, count * rowHeight - view.height) : view.top;
  const start = Math.max(0, Math.floor(top / rowHeight) - OVERSCAN);
  const end = Math.min(count, Math.ceil((top + view.height) / rowHeight) + OVERSCAN);
  return { start, end, onScroll };
}
