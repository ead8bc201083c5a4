// The open-requests drawer's logic: filtering, the second-click closes and Escape's layers.
import type { TabRecord } from "../session/store";
import { groupTabsByProject, type TabGroup } from "./requestTabGroups";

export const ARM_TIMEOUT_MS = 2_600;

export function tabMatches(tab: TabRecord, filter: string): boolean {
  const q = filter.trim().toLowerCase();
  if (!q) return true;
  return String(tab.name ?? "").toLowerCase().includes(q) || String(tab.method ?? "").toLowerCase().includes(q);
}

export function filterGroups(tabs: readonly TabRecord[], filter: string, tags: ReadonlySet<string | null>): TabGroup[] {
  let groups = groupTabsByProject(tabs);
  if (tags.size > 0) groups = groups.filter((g) => tags.has(g.projectId));
  if (filter.trim()) {
    groups = groups.map((g) => ({ projectId: g.projectId, tabs: g.tabs.filter((t) => tabMatches(t, filter)) })).filter((g) => g.tabs.length > 0);
  }
  return groups;
}

/** Tags whose project no longer has an open tab drop out; the same set comes back when none does. */
export function pruneTags<T extends string | null>(tags: ReadonlySet<T>, tabs: readonly TabRecord[]): ReadonlySet<T> {
  const open = new Set(tabs.map((t) => t.projectId ?? null));
  const kept = [...tags].filter((tag) => open.has(tag));
  return kept.length === tags.size ? tags : new Set(kept);
}

export type EscapeLayer = "disarm" | "clearFilter" | "close";

export function escapeLayer(armed: string | null, filter: string, tagCount: number): EscapeLayer {
  if (armed) return "disarm";
  if (filter || tagCount > 0) return "clearFilter";
  return "close";
}

/**
 * One armed key at a time: the first click arms, a second click on the same key within the
 * timeout fires; arming another key disarms the first.
 */
export function createArmer(onChange: (armed: string | null) => void, timeoutMs = ARM_TIMEOUT_MS) {
  let armed: string | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  const set = (key: string | null) => {
    if (timer) clearTimeout(timer);
    timer = key ? setTimeout(() => set(null), timeoutMs) : null;
    if (armed === key) return;
    armed = key;
    onChange(key);
  };
  return {
    get armed() {
      return armed;
    },
    /** Answers true when this click should perform the action. */
    click(key: string): boolean {
      if (armed === key) {
        set(null);
        return true;
      }
      set(key);
      return false;
    },
    disarm: () => set(null),
  };
}
