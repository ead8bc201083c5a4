// Every open tab, grouped by project: a filter, project tags, per-project "Save all" and
// "Close all", and closes that each need a second click.
import { useEffect, useMemo, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { useEscapeLayer } from "../escapeLayers";
import { Icon } from "../Icon";
import { formatNumber } from "../i18n/format";
import { useT } from "../i18n/react";
import { LAYER } from "../layers";
import type { TabRecord } from "../session/store";
import type { NodeRecord } from "../workspace/store";
import { useWorkspaceSelect } from "../workspace/useWorkspace";
import { createArmer, escapeLayer, filterGroups, pruneTags } from "./openRequestsModel";
import { groupTabsByProject, methodColor, projectAccent, projectLabel } from "./requestTabGroups";

export interface OpenRequestsDrawerProps {
  open: boolean;
  onClose: () => void;
  openTabs: readonly TabRecord[];
  activeTabId: string | null;
  getNode: (id: string | null | undefined) => NodeRecord | undefined;
  onSelectTab: (tabId: string) => void;
  onCloseTab: (tabId: string) => void;
  isTabDirty: (tab: TabRecord) => boolean;
  onSaveTabs?: (tabs: TabRecord[]) => Promise<boolean>;
}

type Tag = string | null;
const foldKey = (projectId: Tag) => projectId ?? "\u0000none";

export function OpenRequestsDrawer(props: OpenRequestsDrawerProps) {
  const { open, onClose, openTabs, activeTabId, getNode, onSelectTab, onCloseTab, isTabDirty, onSaveTabs } = props;
  const t = useT();
  const [filter, setFilter] = useState("");
  const [tags, setTags] = useState<ReadonlySet<Tag>>(() => new Set());
  const [folded, setFolded] = useState<ReadonlySet<string>>(() => new Set());
  const [armed, setArmed] = useState<string | null>(null);
  // One busy state per group: Save all on two projects at once runs two saves.
  const [saving, setSaving] = useState<ReadonlySet<Tag>>(() => new Set());
  const [armer] = useState(() => createArmer(setArmed));
  const filterRef = useRef<HTMLInputElement>(null);
  // Open, it follows the tabs' dirty flags itself: a save no longer renders the main area.
  useWorkspaceSelect(() => (open ? openTabs.map((x) => (isTabDirty(x) ? "1" : "0")).join("") : ""));

  useEffect(() => () => armer.disarm(), [armer]);

  useEffect(() => {
    setTags((prev) => pruneTags(prev, openTabs));
  }, [openTabs]);

  useEffect(() => {
    if (!open) return;
    armer.disarm();
    const timer = setTimeout(() => filterRef.current?.focus(), 30);
    return () => clearTimeout(timer);
  }, [open, armer]);

  const state = useRef({ armed, filter, tags: tags.size });
  state.current = { armed, filter, tags: tags.size };
  useEscapeLayer(open, LAYER.sideDrawer, () => {
    const s = state.current;
    const layer = escapeLayer(s.armed, s.filter, s.tags);
    if (layer === "disarm") armer.disarm();
    else if (layer === "clearFilter") {
      setFilter("");
      setTags(new Set());
    } else onClose();
  });

  const allGroups = useMemo(() => groupTabsByProject(openTabs), [openTabs]);
  const groups = useMemo(() => filterGroups(openTabs, filter, tags), [openTabs, filter, tags]);
  if (!open) return null;

  const filtering = filter.trim() !== "" || tags.size > 0;
  const shown = groups.reduce((n, g) => n + g.tabs.length, 0);
  const toggleTag = (tag: Tag) =>
    setTags((prev) => {
      const next = new Set(prev);
      if (next.has(tag)) next.delete(tag);
      else next.add(tag);
      return next;
    });
  const toggleFold = (projectId: Tag) =>
    setFolded((prev) => {
      const next = new Set(prev);
      const key = foldKey(projectId);
      if (next.has(key)) next.delete(key);
      else next.add(key);
      return next;
    });

  return createPortal(
    <div className="mv-ord-layer" onClick={onClose} data-testid="open-requests-backdrop">
      <div className="mv-ord-panel" role="dialog" aria-labelledby="mv-ord-title" onClick={(e) => e.stopPropagation()} data-testid="open-requests-drawer">
        <div className="mv-ord-head">
          <h2 id="mv-ord-title" className="mv-ord-title">
            {t("main.drawer.title")}
          </h2>
          <button type="button" className="mv-icon-btn" onClick={onClose} title={t("common.action.close")} aria-label={t("common.action.close")} data-testid="open-requests-close">
            ×
          </button>
        </div>
        {openTabs.length > 0 ? (
          <div className="mv-ord-filterbar">
            <label className="mv-ord-filter">
              <Icon.Search width={13} height={13} aria-hidden="true" />
              <input
                ref={filterRef}
                value={filter}
                onChange={(e) => setFilter(e.target.value)}
                placeholder={t("main.drawer.filter")}
                aria-label={t("main.drawer.filterAria")}
                data-testid="open-requests-filter"
              />
              {filter ? (
                <button type="button" className="mv-ord-clear" onClick={() => setFilter("")} title={t("main.drawer.clearFilter")} aria-label={t("main.drawer.clearFilter")}>
                  ×
                </button>
              ) : null}
            </label>
            <div className="mv-ord-tags">
              {allGroups.map((g) => {
                const label = projectLabel(getNode, g.projectId);
                const picked = tags.has(g.projectId);
                return (
                  <button
                    key={foldKey(g.projectId)}
                    type="button"
                    className="mv-ord-tag"
                    aria-pressed={picked}
                    style={{ ["--tag" as string]: projectAccent(g.projectId) }}
                    title={picked ? t("main.drawer.showingDrop", { project: label }) : t("main.drawer.showOnly", { project: label })}
                    onClick={() => toggleTag(g.projectId)}
                    data-testid="open-requests-tag"
                  >
                    {label} <span className="mv-ord-tag-count">{formatNumber(g.tabs.length)}</span>
                  </button>
                );
              })}
              {tags.size > 0 ? (
                <button type="button" className="mv-ord-all" onClick={() => setTags(new Set())}>
                  {t("main.drawer.allProjects")}
                </button>
              ) : null}
              {filtering ? (
                <span className="mv-ord-shown" data-testid="open-requests-shown">
                  {t("main.drawer.shownOf", { shown: formatNumber(shown), total: formatNumber(openTabs.length) })}
                </span>
              ) : null}
            </div>
          </div>
        ) : null}
        <div className="mv-ord-list">
          {openTabs.length === 0 ? (
            <p className="mv-ord-empty">{t("main.drawer.empty")}</p>
          ) : groups.length === 0 ? (
            <p className="mv-ord-empty" data-testid="open-requests-nomatch">
              {t("main.drawer.noMatches")}
              <br />
              {filter.trim() ? t("main.drawer.tryShorter") : t("main.drawer.noneInProjects")}
            </p>
          ) : (
            groups.map((g) => {
              const label = projectLabel(getNode, g.projectId);
              const isFolded = folded.has(foldKey(g.projectId));
              const dirtyTabs = g.tabs.filter(isTabDirty);
              const closable = g.tabs.filter((x) => !isTabDirty(x));
              const closeKey = `project:${g.projectId ?? ""}`;
              const closeArmed = armed === closeKey;
              const isSaving = saving.has(g.projectId);
              const closeTitle =
                closable.length === 0
                  ? t("main.drawer.nothingClosable")
                  : dirtyTabs.length > 0
                    ? t("main.drawer.closeSavedTitle", { count: closable.length, dirty: dirtyTabs.length })
                    : t("main.drawer.closeAllTitle", { count: closable.length });
              const closeLabel = closeArmed
                ? dirtyTabs.length > 0
                  ? t("main.drawer.closeAllArmedDirty", { count: formatNumber(closable.length), dirty: formatNumber(dirtyTabs.length) })
                  : t("main.drawer.closeAllArmed", { count: formatNumber(closable.length) })
                : t("main.drawer.closeAll");
              return (
                <section key={foldKey(g.projectId)} className={`mv-ord-group${isFolded ? " mv-folded" : ""}`} style={{ ["--accent-group" as string]: projectAccent(g.projectId) }} data-testid="open-requests-group" data-project-id={g.projectId ?? ""}>
                  <div className="mv-ord-group-head" onClick={() => toggleFold(g.projectId)}>
                    <button
                      type="button"
                      className="mv-ord-fold"
                      title={isFolded ? t("main.drawer.expandGroup") : t("main.drawer.collapseGroup")}
                      onClick={(e) => {
                        e.stopPropagation();
                        toggleFold(g.projectId);
                      }}
                    >
                      <Icon.Chevron className="mv-ord-chevron" width={12} height={12} aria-hidden="true" />
                      <span className="mv-ord-group-label">{label}</span>
                      <span className="mv-ord-group-count">{formatNumber(g.tabs.length)}</span>
                    </button>
                    {onSaveTabs ? (
                      <button
                        type="button"
                        className={`mv-ord-btn${dirtyTabs.length > 0 ? " mv-warn" : ""}`}
                        disabled={dirtyTabs.length === 0 || isSaving}
                        title={dirtyTabs.length === 0 ? t("main.drawer.nothingUnsaved") : t("main.drawer.saveGroupTitle", { count: dirtyTabs.length, project: label })}
                        onClick={(e) => {
                          e.stopPropagation();
                          const tag = g.projectId;
                          setSaving((prev) => new Set(prev).add(tag));
                          void onSaveTabs(dirtyTabs).finally(() =>
                            setSaving((prev) => {
                              const next = new Set(prev);
                              next.delete(tag);
                              return next;
                            }),
                          );
                        }}
                        data-testid="open-requests-save-all"
                      >
                        {isSaving ? t("main.drawer.saving") : dirtyTabs.length > 0 ? t("main.drawer.saveAllCount", { count: formatNumber(dirtyTabs.length) }) : t("main.drawer.saveAll")}
                      </button>
                    ) : null}
                    <button
                      type="button"
                      className={`mv-ord-btn${closeArmed ? " mv-armed" : ""}`}
                      disabled={closable.length === 0}
                      title={closeTitle}
                      onClick={(e) => {
                        e.stopPropagation();
                        if (armer.click(closeKey)) for (const tab of closable) onCloseTab(tab.id);
                      }}
                      data-testid="open-requests-close-all"
                    >
                      {closeLabel}
                    </button>
                  </div>
                  <div className="mv-ord-rows-track" aria-hidden={isFolded || undefined}>
                    <ul className="mv-ord-rows">
                      {g.tabs.map((tab) => {
                        const key = `tab:${tab.id}`;
                        const rowArmed = armed === key;
                        const dirty = isTabDirty(tab);
                        const method = String(tab.method || "GET").toUpperCase();
                        return (
                          <li
                            key={tab.id}
                            className={`mv-ord-row${tab.id === activeTabId ? " mv-active" : ""}`}
                            onClick={() => {
                              onSelectTab(tab.id);
                              onClose();
                            }}
                            data-testid="open-requests-row"
                            data-tab-id={tab.id}
                          >
                            <span className="mv-ord-method" style={{ color: methodColor(method) }}>
                              {method}
                            </span>
                            <span className="mv-ord-name">{tab.name}</span>
                            {dirty ? <span className="mv-tab-dot" role="img" aria-label={t("main.drawer.unsaved")} title={t("main.drawer.unsaved")} /> : null}
                            <button
                              type="button"
                              className={`mv-ord-row-close${rowArmed ? " mv-armed" : ""}`}
                              title={rowArmed ? t("main.drawer.closeTabArmed") : dirty ? t("main.drawer.closeTabDirty") : t("main.drawer.closeTab")}
                              aria-label={rowArmed ? t("main.drawer.confirmClosing", { name: tab.name }) : t("main.drawer.closeNamed", { name: tab.name })}
                              onClick={(e) => {
                                e.stopPropagation();
                                if (armer.click(key)) onCloseTab(tab.id);
                              }}
                              data-testid="open-requests-row-close"
                            >
                              {rowArmed ? <Icon.Check width={12} height={12} aria-hidden="true" /> : "×"}
                            </button>
                          </li>
                        );
                      })}
                    </ul>
                  </div>
                </section>
              );
            })
          )}
        </div>
      </div>
    </div>,
    document.body,
  );
}
