import { useEffect, useRef, useState } from "react";
import type { ResponseState } from "./sendRun";

/**
 * How long a send runs before its sending state (Cancel in place of Send, the pending panel)
 * shows. An answer that comes sooner replaces what was on screen in one render and one paint,
 * where showing the wait first cost a second render and a repaint of the whole panel for a
 * state nobody could read. A longer wait still shows well inside a tenth of a second.
 */
export const SENDING_SHOWN_AFTER_MS = 80;

/**
 * The response state to put on screen: while a send is younger than the delay, what was shown
 * before it. The send itself is loading from the click on (Enter and Send do nothing twice).
 */
export function useSendingShown(state: ResponseState | null): ResponseState | null {
  const shown = useRef(state);
  const sendStart = useRef<number | null>(null);
  const [revealed, setRevealed] = useState<number | null>(null);
  const loading = !!state?.loading;
  if (!loading) sendStart.current = null;
  else if (typeof state?.startedAt === "number") sendStart.current = state.startedAt;
  else sendStart.current ??= Date.now();
  const start = sendStart.current;
  const holding = start !== null && revealed !== start && !shown.current?.loading && Date.now() < start + SENDING_SHOWN_AFTER_MS;

  useEffect(() => {
    if (!holding || start === null) return;
    const timer = setTimeout(() => setRevealed(start), Math.max(0, start + SENDING_SHOWN_AFTER_MS - Date.now()));
    return () => clearTimeout(timer);
  }, [holding, start]);

  if (!holding) shown.current = state;
  return shown.current;
}
