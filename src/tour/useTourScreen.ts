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
