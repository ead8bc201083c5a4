// A screen with a guided tour announces itself while it shows, and offers its tour the
// first time its controls can really be seen.
import { useEffect } from "react";
import { useFirstRun } from "../onboarding/firstRunStore";
import { findAnchor, isReachable } from "./geometry";
import { getSeenVersion, getTourState, isTourOwed, registerTourScreen, startTours } from "./tourStore";
import { getTour, stepsFor } from "./tours";

export const FIRST_TRY_MS = 600;
export const RETRY_MS = 500;
export const GIVE_UP_AFTER = 40;

const NOT_TYPED_IN = new Set(["button", "checkbox", "radio", "range", "color", "file", "submit", "reset", "image"]);

/** The focus is in a field the person types in: a tour would take it from under their hands. */
export function isTyping(el: Element | null = typeof document !== "undefined" ? document.activeElement : null): boolean {
  if (!el) return false;
  if (el instanceof HTMLTextAreaElement) return !el.readOnly;
  if (el instanceof HTMLInputElement) return !el.readOnly && !NOT_TYPED_IN.has(el.type);
  return el instanceof HTMLElement && el.isContentEditable;
}

/** The tours on show that are owed and have a new step whose control can be seen now. */
function readyTours(): string[] {
  return getTourState().onShow.filter((id) => {
    const tour = getTour(id);
    if (!tour || !isTourOwed(id)) return false;
    return stepsFor(tour, getSeenVersion(id), true).some((step) => isReachable(findAnchor(step.anchor)));
  });
}

export function useTourScreen(id: string, when = true): void {
  const { needed: welcomeOwed } = useFirstRun();

  useEffect(() => {
    if (!when) return;
    return registerTourScreen(id);
  }, [id, when]);

  useEffect(() => {
    if (!when || welcomeOwed || !isTourOwed(id)) return;
    let attempts = 0;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const attempt = () => {
      timer = undefined;
      if (!isTourOwed(id)) return;
      // A field being typed in (a new request's name, say) keeps the focus: ask again once
      // it is left, without counting the wait against the tries.
      if (isTyping()) {
        timer = setTimeout(attempt, RETRY_MS);
        return;
      }
      if (!getTourState().active) {
        const ready = readyTours();
        if (ready.length > 0 && startTours(ready, true)) return;
      }
      attempts += 1;
      // After the last try the tour stays owed, for the next time the screen registers.
      if (attempts < GIVE_UP_AFTER) timer = setTimeout(attempt, RETRY_MS);
    };
    timer = setTimeout(attempt, FIRST_TRY_MS);
    return () => {
      if (timer !== undefined) clearTimeout(timer);
    };
  }, [id, when, welcomeOwed]);
}
