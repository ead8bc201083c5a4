// The request history as the rest of the interface sees it: an in-memory list, newest
// first, filled from the database once when this module loads (its local_history_list is
// the first native command of every start); changes announce themselves with a window
// event and the database writes follow one at a time.
//
// This holds what the frame and the settings rely on (load, clear, flush, the event, the
// limits). Filing sends (append with its caps and redaction guard), removing one entry and
// the legacy browser log are added with the history views.
import { historyLimits } from "./appSettings";
import { localHistoryClear, localHistoryList } from "./desktopBackend";
import { registerShutdownFlush } from "./shutdown";

export const HISTORY_EVENT = "mirevox-history-changed";
export const MAX_ENTRIES = 500;

export type HistoryEntry = Record<string, unknown> & { id?: unknown; at?: unknown };

let cache: readonly HistoryEntry[] = Object.freeze([]);
let hydrated = false;
let tail: Promise<boolean> = Promise.resolve(true);

function fire(): void {
  if (typeof window !== "undefined" && typeof window.dispatchEvent === "function") {
    window.dispatchEvent(new Event(HISTORY_EVENT));
  }
}

function atOf(entry: HistoryEntry): number {
  return typeof entry.at === "number" && Number.isFinite(entry.at) ? entry.at : 0;
}

/** Deduplicated by id (first kept), swept of entries past the retention period, newest first, cut to the cap. */
export function orderHistory(list: readonly unknown[], now = Date.now()): HistoryEntry[] {
  const limits = historyLimits();
  const seen = new Set<unknown>();
  const out: HistoryEntry[] = [];
  for (const item of list) {
    if (!item || typeof item !== "object" || Array.isArray(item)) continue;
    const entry = item as HistoryEntry;
    if (entry.id !== undefined && entry.id !== null) {
      if (seen.has(entry.id)) continue;
      seen.add(entry.id);
    }
    out.push(entry);
  }
  const cutoff = limits.retentionDays > 0 ? now - limits.retentionDays * 86_400_000 : null;
  const kept = cutoff === null ? out : out.filter((e) => atOf(e) >= cutoff);
  // Array.prototype.sort is stable: equal times keep their order.
  kept.sort((a, b) => atOf(b) - atOf(a));
  return kept.slice(0, limits.maxEntries);
}

/** Queues one database write behind those already queued; a failure is logged and does not break the chain. */
function queue(op: () => Promise<unknown>): Promise<boolean> {
  tail = tail.then(() =>
    op().then(
      () => true,
      (err: unknown) => {
        console.error("mirevox: could not save request history to SQLite", err);
        return false;
      },
    ),
  );
  return tail;
}

async function hydrate(): Promise<void> {
  if (hydrated) return;
  hydrated = true;
  let list: unknown[] = [];
  try {
    const answer = await localHistoryList();
    list = Array.isArray(answer) ? answer : [];
  } catch (err) {
    console.warn("mirevox: could not load request history from SQLite", err);
  }
  cache = Object.freeze(orderHistory(list));
  fire();
}

export function loadRequestHistory(): HistoryEntry[] {
  return orderHistory(cache);
}

export function clearRequestHistory(): Promise<boolean> {
  cache = Object.freeze([]);
  fire();
  return queue(() => localHistoryClear());
}

/** Settles when every history write queued so far has landed. */
export function flushRequestHistory(): Promise<boolean> {
  return tail;
}

registerShutdownFlush(flushRequestHistory);
void hydrate();
