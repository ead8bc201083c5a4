// The active tour run, the screens on show and the versions each tour was last seen at.
import { useSyncExternalStore } from "react";
import { setEscapeHeldAbove } from "../escapeLayers";
import { readPref, writePref } from "../prefs";
import { getTour, readSeenRecord, stepsFor, toursOnShow, type TourStep } from "./tours";

export interface RunStep extends TourStep {
  readonly tourId: string;
}
export interface TourRun {
  readonly tourIds: readonly string[];
  readonly steps: readonly RunStep[];
  readonly index: number;
}
export interface TourState {
  readonly active: TourRun | null;
  readonly onShow: readonly string[];
}

let active: TourRun | null = null;
let registrations: { id: string; token: object }[] = [];
let state: TourState = build();
const listeners = new Set<() => void>();

function build(): TourState {
  return Object.freeze({
    active,
    onShow: Object.freeze(toursOnShow(registrations.map((r) => r.id))),
  });
}

function publish(): void {
  state = build();
  for (const fn of [...listeners]) {
    try {
      fn();
    } catch (err) {
      console.error("mirevox: tour subscriber threw", err);
    }
  }
}

export const getTourState = (): TourState => state;

// A running tour is drawn above every panel and owns Escape.
setEscapeHeldAbove(() => getTourState().active !== null);
export const getToursOnShow = (): readonly string[] => state.onShow;

export function subscribeTour(fn: () => void): () => void {
  listeners.add(fn);
  return () => {
    listeners.delete(fn);
  };
}

export function useTourState(): TourState {
  return useSyncExternalStore(subscribeTour, getTourState, getTourState);
}

export function getSeenVersion(id: string): number {
  return readSeenRecord(readPref("toursSeen"))[id] ?? 0;
}

export function isTourOwed(id: string): boolean {
  const tour = getTour(id);
  return tour !== null && getSeenVersion(id) < tour.version;
}

function markSeen(ids: readonly string[]): void {
  const record = readSeenRecord(readPref("toursSeen"));
  let changed = false;
  for (const id of ids) {
    const tour = getTour(id);
    if (!tour) continue;
    if ((record[id] ?? 0) >= tour.version) continue;
    record[id] = tour.version;
    changed = true;
  }
  if (changed) writePref("toursSeen", record);
}

export function startTours(ids: readonly string[], onlyNew: boolean): boolean {
  const tourIds: string[] = [];
  const steps: RunStep[] = [];
  for (const id of ids) {
    if (tourIds.includes(id)) continue;
    const tour = getTour(id);
    if (!tour) continue;
    const own = stepsFor(tour, getSeenVersion(id), onlyNew);
    if (own.length === 0) continue;
    tourIds.push(id);
    for (const step of own) steps.push(Object.freeze({ ...step, tourId: id }));
  }
  if (steps.length === 0) return false;
  active = Object.freeze({ tourIds: Object.freeze(tourIds), steps: Object.freeze(steps), index: 0 });
  publish();
  return true;
}

export function startTipsOnShow(): boolean {
  return startTours(state.onShow, false);
}

export function setTourIndex(index: number): void {
  if (!active || index === active.index || !Number.isInteger(index) || index < 0 || index >= active.steps.length) return;
  active = Object.freeze({ ...active, index });
  publish();
}

export function endTour(seen = true): void {
  if (!active) return;
  const ids = active.tourIds;
  active = null;
  if (seen) markSeen(ids);
  publish();
}

export function registerTourScreen(id: string): () => void {
  const token = {};
  registrations = [...registrations, { id, token }];
  publish();
  return () => {
    const before = registrations.length;
    registrations = registrations.filter((r) => r.token !== token);
    if (registrations.length !== before) publish();
  };
}

/** Test seam: no run, nothing registered. */
export function __resetToursForTests(): void {
  active = null;
  registrations = [];
  publish();
}
