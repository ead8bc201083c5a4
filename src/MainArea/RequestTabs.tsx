// The tab bar: one group per project with its accent, label and count, its tabs in order.
import { memo, useEffect, useRef, useState, type MouseEvent as ReactMouseEvent } from "react";
import { Icon } from "../Icon";
import { useT } from "../i18n/react";
import type { TabRecord } from "../session/store";
import type { NodeRecord } from "../workspace/store";
import { useRequestDirty } from "../workspace/useWorkspace";
import { groupHeadTitle, groupTabsByProject, methodColor, projectAccent, projectLabel } from "./requestTabGroups";

export interface RequestTabsProps {
  openTabs: readonly TabRecord[];
  activeTabId: string | null;
  onSelect: (tabId: string) => void;
  onClose: (tabId: string) => void;
  getNode: (id: string | null | undefined) => NodeRecord | undefined;
  isTabDirty: (tab: TabRecord) => boolean;
  revealNonce: number;
}

const groupKey = (projectId: string | null) => projectId ?? "\u0000none";

/** Frames the bar waits for the active tab to hold still (a group unfolding) before it scrolls. */
export const REVEAL_FRAMES = 30;

/**
 * How far the strip scrolls to show a tab by its nearest edge: 0 when it is in view, else the
 * least distance; a tab wider than the strip lines up with its left edge.
 */
export function stripScrollDelta(strip: { left: number; right: number }, tab: { left: number; right: number }): number {
  if (tab.left < strip.left) return tab.left - strip.left;
  if (tab.right > strip.right) return Math.min(tab.right - strip.right, tab.left - strip.left);
  return 0;
}

export function RequestTabs({ openTabs, activeTabId, onSelect, onClose, getNode, isTabDirty, revealNonce }: RequestTabsProps) {
  const t = useT();
  const [folded, setFolded] = useState<ReadonlySet<string>>(() => new Set());
  const listRef = useRef<HTMLDivElement>(null);
  const handled = useRef<string | null>(null);
  const tabsRef = useRef(openTabs);
  tabsRef.current = openTabs;

  // Only a new (active tab, reveal) pair unfolds and scrolls, so the user may fold the
  // active tab's group without the bar reopening it.
  useEffect(() => {
    const pair = `${activeTabId ?? ""}\u0000${revealNonce}`;
    if (handled.current === pair || !activeTabId) return;
    handled.current = pair;
    const tab = tabsRef.current.find((x) => x.id === activeTabId);
    if (tab) {
      const key = groupKey(tab.projectId);
      setFolded((prev) => {
        if (!prev.has(key)) return prev;
        const next = new Set(prev);
        next.delete(key);
        return next;
      });
    }
    // A group that unfolds widens the strip over several frames; scrolling before it is done
    // stops short of a tab at the far end. So the tab must be out of its group's clip and
    // hold still (its box and the strip's width unchanged since the last frame) before the
    // strip alone scrolls: not scrollIntoView, which would also scroll the clipping track.
    let frames = 0;
    let raf = 0;
    let last = "";
    const look = () => {
      frames += 1;
      const list = listRef.current;
      const el = list?.querySelector<HTMLElement>('[role="tab"][aria-selected="true"]');
      const box = el?.getBoundingClientRect();
      const clip = el?.parentElement?.getBoundingClientRect();
      const unclipped = !!box && !!clip && clip.left <= box.left + 1 && clip.right >= box.right - 1;
      const now = box && list ? `${box.left}:${box.width}:${list.scrollWidth}` : "";
      const still = !!box && box.width > 0 && unclipped && now === last;
      last = now;
      if (list && box && box.width > 0 && (still || frames >= REVEAL_FRAMES)) {
        const delta = stripScrollDelta(list.getBoundingClientRect(), box);
        if (delta !== 0) list.scrollBy?.({ left: delta, behavior: "smooth" });
        return;
      }
      if (frames < REVEAL_FRAMES) raf = requestAnimationFrame(look);
    };
    raf = requestAnimationFrame(look);
    return () => cancelAnimationFrame(raf);
  }, [activeTabId, revealNonce]);

  if (openTabs.length === 0) return null;
  const groups = groupTabsByProject(openTabs);
  const toggle = (key: string) =>
    setFolded((prev) => {
      const next = new Set(prev);
      if (next.has(key)) next.delete(key);
      else next.add(key);
      return next;
    });

  return (
    <div className="mv-tabs" role="tablist" aria-label={t("main.drawer.byProject")} ref={listRef} data-testid="request-tabs">
      {groups.map((group) => {
        const key = groupKey(group.projectId);
        const isFolded = folded.has(key);
        const label = projectLabel(getNode, group.projectId);
        const holdsActive = group.tabs.some((x) => x.id === activeTabId);
        return (
          <div
            key={key}
            className={`mv-tab-group${isFolded ? " mv-folded" : ""}${holdsActive ? " mv-holds-active" : ""}`}
            style={{ borderLeftColor: projectAccent(group.projectId) }}
            data-testid="tab-group"
            data-project-id={group.projectId ?? ""}
            data-folded={isFolded || undefined}
          >
            <button type="button" className="mv-tab-group-head" onClick={() => toggle(key)} title={groupHeadTitle(label, group.tabs.length, isFolded)} data-testid="tab-group-head">
              <span className="mv-tab-group-label">{label}</span>
              <span className="mv-tab-group-count">{group.tabs.length}</span>
              <Icon.Chevron className="mv-tab-group-chevron" width={11} height={11} aria-hidden="true" />
            </button>
            <div className="mv-tab-track" aria-hidden={isFolded || undefined}>
              <div className="mv-tab-track-inner">
                {group.tabs.map((tab) => (
                  <TabButton key={tab.id} tab={tab} active={tab.id === activeTabId} isTabDirty={isTabDirty} onSelect={onSelect} onClose={onClose} />
                ))}
              </div>
            </div>
          </div>
        );
      })}
    </div>
  );
}

// A tab re-renders only for its own record, its place, or its request's dirty flag, which it
// follows itself: a save settling renders this tab, not the strip.
const TabButton = memo(function TabButton({ tab, active, isTabDirty, onSelect, onClose }: { tab: TabRecord; active: boolean; isTabDirty: (tab: TabRecord) => boolean; onSelect: (id: string) => void; onClose: (id: string) => void }) {
  const t = useT();
  const dirty = useRequestDirty(tab.requestId, () => isTabDirty(tab));
  const method = String(tab.method || "GET").toUpperCase();
  const onMouseDown = (e: ReactMouseEvent) => {
    if (e.button === 1) e.preventDefault();
  };
  const onAuxClick = (e: ReactMouseEvent) => {
    if (e.button !== 1) return;
    e.preventDefault();
    onClose(tab.id);
  };
  return (
    <div
      role="tab"
      tabIndex={0}
      aria-selected={active}
      className={`mv-tab${active ? " mv-active" : ""}${dirty ? " mv-dirty" : ""}`}
      onClick={() => onSelect(tab.id)}
      onKeyDown={(e) => {
        if (e.key === "Enter" || e.key === " ") {
          e.preventDefault();
          onSelect(tab.id);
        }
      }}
      onMouseDown={onMouseDown}
      onAuxClick={onAuxClick}
      title={tab.name}
      data-testid="tab"
      data-tab-id={tab.id}
    >
      <span className="mv-tab-method" style={{ color: methodColor(method) }}>
        {method}
      </span>
      <span className="mv-tab-name">{tab.name}</span>
      <span className="mv-tab-slot">
        {dirty ? <span className="mv-tab-dot" role="img" aria-label={t("main.drawer.unsaved")} title={t("main.drawer.unsaved")} data-testid="tab-dirty" /> : null}
        <button
          type="button"
          className="mv-tab-close"
          title={dirty ? t("main.drawer.closeTabDirtySimple") : t("main.drawer.closeTabSimple")}
          aria-label={t("main.drawer.closeNamed", { name: tab.name })}
          onClick={(e) => {
            e.stopPropagation();
            onClose(tab.id);
          }}
          data-testid="tab-close"
        >
          ×
        </button>
      </span>
    </div>
  );
});
