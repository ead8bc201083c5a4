// The tours: which controls each screen points out, in which order, at which edition.
import type { Side } from "./geometry";

export interface TourStep {
  readonly anchor: string;
  readonly key: string;
  readonly placement: Side;
  readonly since?: number;
}
export interface Tour {
  readonly id: string;
  readonly version: number;
  readonly order: number;
  readonly page: boolean;
  readonly steps: readonly TourStep[];
}

function tour(id: string, order: number, page: boolean, steps: [string, Side][]): Tour {
  return Object.freeze({
    id,
    version: 1,
    order,
    page,
    steps: Object.freeze(steps.map(([anchor, placement]) => Object.freeze({ anchor, key: `tour.${anchor}`, placement }))),
  });
}

export const TOURS: readonly Tour[] = Object.freeze([
  tour("shell", 10, false, [["shell.variables", "right"], ["shell.data", "bottom"]]),
  tour("request", 20, false, [
    ["request.baseUrl", "bottom"],
    ["request.endpoint", "bottom"],
    ["request.save", "bottom"],
    ["request.tabs", "bottom"],
  ]),
  tour("auth", 30, false, [["auth.fromProject", "bottom"], ["auth.credential", "bottom"]]),
  tour("response", 40, false, [["response.colour", "bottom"]]),
  tour("settings", 50, true, [["settings.search", "bottom"], ["settings.performance", "right"]]),
  tour("workspaces", 60, true, [["workspaces.export", "bottom"]]),
  tour("variables", 70, true, [["variables.tags", "left"], ["variables.move", "left"]]),
  tour("history", 80, true, [["history.head", "bottom"]]),
]);

export function getTour(id: string, tours: readonly Tour[] = TOURS): Tour | null {
  return tours.find((t) => t.id === id) ?? null;
}

export function stepsFor(tour: Tour, seen: number, onlyNew: boolean): readonly TourStep[] {
  return onlyNew ? tour.steps.filter((s) => (s.since ?? 1) > seen) : tour.steps;
}

/** The tours a manual start would run: a full-window page hides everything registered beneath it. */
export function toursOnShow(registered: readonly string[], tours: readonly Tour[] = TOURS): string[] {
  const known = registered.map((id) => getTour(id, tours)).filter((t): t is Tour => t !== null);
  const pages = known.filter((t) => t.page);
  if (pages.length > 0) return [pages[pages.length - 1].id];
  const distinct = [...new Map(known.map((t) => [t.id, t])).values()];
  return distinct.sort((a, b) => a.order - b.order).map((t) => t.id);
}

/** The stored record cleaned: only plain objects count, and only finite versions above 0. */
export function readSeenRecord(raw: unknown): Record<string, number> {
  const out: Record<string, number> = {};
  if (typeof raw !== "object" || raw === null || Array.isArray(raw)) return out;
  for (const [id, v] of Object.entries(raw as Record<string, unknown>)) {
    if (typeof v === "number" && Number.isFinite(v) && v > 0) out[id] = v;
  }
  return out;
}
