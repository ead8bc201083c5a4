// The pointer drag of tree rows: armed on a row's press, started after 5 px of travel,
// hit-tested through the rows' data attributes, ended on release, cancel or Escape.
import { useCallback, useSyncExternalStore, type PointerEvent as ReactPointerEvent } from "react";
import { createChannels } from "./channels";
import { edgeDelta, resolveDrop, zoneFromPointer, type DropPlan, type PlanAccessors, type Zone } from "./dropPlan";

export const START_THRESHOLD = 5;
export const AUTO_EXPAND_MS = 650;
export const CLICK_SUPPRESS_MS = 250;

export interface FinishedPlan extends DropPlan {
  targetId: string;
  x: number;
  y: number;
}

export interface DragConfig extends PlanAccessors {
  getScrollContainer(): HTMLElement | null;
  setExpanded(id: string, open: boolean): void;
  resolveSources(pressedId: string): string[];
  onDrop(plan: FinishedPlan): void;
}

const ACTIVE = "active";
const channels = createChannels("drag");
const pointerListeners = new Set<(x: number, y: number) => void>();

let config: DragConfig | null = null;
let active = false;
let sourceId: string | null = null;
let sourceIds: readonly string[] = [];
let sourceSet: ReadonlySet<string> = new Set();
let overId: string | null = null;
let zone: Zone | null = null;
let valid = false;
let reason: string | undefined;
let plan: DropPlan | null = null;
let press: { id: string; x: number; y: number } | null = null;
let expandCandidate: { id: string; since: number } | null = null;
let scrollFrame = 0;
let scrollDelta = 0;
let lastEnded = -Infinity;
const now = () => (typeof performance !== "undefined" ? performance.now() : Date.now());

export function configureDragSession(next: Partial<DragConfig>): void {
  config = { ...(config ?? ({} as DragConfig)), ...next };
}

export const isDragging = (): boolean => active;
export const getSourceId = (): string | null => sourceId;
export const getSourceIds = (): readonly string[] => sourceIds;
export const isDragSource = (id: string): boolean => active && sourceSet.has(id);
export const didJustDrag = (): boolean => now() - lastEnded < CLICK_SUPPRESS_MS;
export const getDragReason = (): string | undefined => reason;

export function getIndicator(id: string): Zone | "blocked" | null {
  if (!active || overId !== id || !zone) return null;
  return valid ? zone : "blocked";
}

export const subscribeActive = (fn: () => void) => channels.on(ACTIVE, fn);
export const subscribeRow = (id: string, fn: () => void) => channels.on(`row:${id}`, fn);
export function subscribePointer(fn: (x: number, y: number) => void): () => void {
  pointerListeners.add(fn);
  return () => {
    pointerListeners.delete(fn);
  };
}

function stopScroll(): void {
  scrollDelta = 0;
  if (scrollFrame) cancelAnimationFrame(scrollFrame);
  scrollFrame = 0;
}

function scrollStep(): void {
  scrollFrame = 0;
  const area = config?.getScrollContainer();
  if (!area || !area.isConnected || scrollDelta === 0) return;
  area.scrollTop += scrollDelta;
  scrollFrame = requestAnimationFrame(scrollStep);
}

function updateScroll(y: number): void {
  const area = config?.getScrollContainer();
  if (!area) return stopScroll();
  const rect = area.getBoundingClientRect();
  scrollDelta = edgeDelta(y, rect.top, rect.bottom);
  if (scrollDelta === 0) return stopScroll();
  if (!scrollFrame) scrollFrame = requestAnimationFrame(scrollStep);
}

function clearTarget(): void {
  const was = overId;
  overId = null;
  zone = null;
  valid = false;
  reason = undefined;
  plan = null;
  if (was) channels.wakeRow(was);
}

function updateTarget(x: number, y: number): void {
  if (!config) return;
  const hit = typeof document.elementFromPoint === "function" ? document.elementFromPoint(x, y) : null;
  const row = hit?.closest<HTMLElement>("[data-tree-id]") ?? null;
  const id = row?.dataset.treeId;
  if (!row || !id) {
    expandCandidate = null;
    return clearTarget();
  }
  const canContain = row.dataset.treeContainer === "true";
  const open = row.dataset.treeExpanded === "true";
  const nextZone = zoneFromPointer(y, row.getBoundingClientRect(), canContain);
  const nextPlan = resolveDrop([...sourceIds], id, nextZone, open, config);
  // Auto-expand: the first move at least 650 ms after entering a closed container's middle.
  if (!canContain || open || nextZone !== "inside") expandCandidate = null;
  else if (!expandCandidate || expandCandidate.id !== id) expandCandidate = { id, since: now() };
  else if (now() - expandCandidate.since >= AUTO_EXPAND_MS) {
    expandCandidate = null;
    config.setExpanded(id, true);
  }
  const changed = id !== overId || nextZone !== zone || nextPlan.valid !== valid;
  const previous = overId;
  overId = id;
  zone = nextZone;
  valid = nextPlan.valid;
  reason = nextPlan.reason;
  plan = nextPlan;
  if (changed) {
    if (previous && previous !== id) channels.wakeRow(previous);
    channels.wakeRow(id);
  }
}

function onMove(event: PointerEvent): void {
  if (!press) return;
  if (!active) {
    if (Math.abs(event.clientX - press.x) + Math.abs(event.clientY - press.y) < START_THRESHOLD) return;
    active = true;
    sourceId = press.id;
    const resolved = config?.resolveSources(press.id) ?? [press.id];
    sourceIds = Object.freeze(resolved.length > 0 ? resolved : [press.id]);
    sourceSet = new Set(sourceIds);
    document.body.classList.add("mv-dragging");
    for (const id of sourceIds) channels.wakeRow(id);
    channels.wake(ACTIVE);
  }
  event.preventDefault();
  for (const fn of [...pointerListeners]) fn(event.clientX, event.clientY);
  updateTarget(event.clientX, event.clientY);
  updateScroll(event.clientY);
}

function teardown(): void {
  const wasActive = active;
  const dragged = sourceIds;
  press = null;
  expandCandidate = null;
  stopScroll();
  active = false;
  sourceId = null;
  sourceIds = [];
  sourceSet = new Set();
  clearTarget();
  window.removeEventListener("pointermove", onMove);
  window.removeEventListener("pointerup", onUp);
  window.removeEventListener("pointercancel", onCancel);
  window.removeEventListener("keydown", onKey, true);
  document.body.classList.remove("mv-dragging");
  if (wasActive) {
    for (const id of dragged) channels.wakeRow(id);
    channels.wake(ACTIVE);
  }
}

function onUp(event: PointerEvent): void {
  const wasActive = active;
  const finished = plan;
  const target = overId;
  const sources = [...sourceIds];
  teardown();
  if (!wasActive) return;
  lastEnded = now();
  if (finished && finished.valid && !finished.isNoop && target) {
    config?.onDrop({ ...finished, sourceIds: finished.sourceIds.length ? finished.sourceIds : sources, targetId: target, x: event.clientX, y: event.clientY });
  }
}

function onCancel(): void {
  const wasActive = active;
  teardown();
  if (wasActive) lastEnded = now();
}

function onKey(event: KeyboardEvent): void {
  if (event.key !== "Escape") return;
  if (active) event.stopPropagation();
  onCancel();
}

export function armDrag(id: string, event: Pick<PointerEvent, "button" | "clientX" | "clientY" | "target">): void {
  if (event.button !== 0) return;
  const el = event.target instanceof Element ? event.target : null;
  if (el?.closest("button, input, textarea, select, a, [role='menu']")) return;
  if (press || active) teardown();
  press = { id, x: event.clientX, y: event.clientY };
  window.addEventListener("pointermove", onMove, { passive: false });
  window.addEventListener("pointerup", onUp);
  window.addEventListener("pointercancel", onCancel);
  window.addEventListener("keydown", onKey, true);
}

/** Ends any drag without dropping (tests and unmounts). */
export function cancelDrag(): void {
  teardown();
}

export function useDragSource(id: string, options: { disabled?: boolean } = {}): (event: ReactPointerEvent) => void {
  const disabled = !!options.disabled;
  return useCallback(
    (event: ReactPointerEvent) => {
      if (!disabled) armDrag(id, event.nativeEvent);
    },
    [id, disabled],
  );
}

export function useIsDragging(): boolean {
  return useSyncExternalStore(subscribeActive, isDragging, isDragging);
}
