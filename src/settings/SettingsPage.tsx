// The settings page: one full-window page over the application, ten sections and one
// search box that searches them all. It exists in the document only while open.
import { useDeferredValue, useEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { useEscapeLayer } from "../escapeLayers";
import { LAYER } from "../layers";
import { Icon } from "../Icon";
import { useT } from "../i18n/react";
import { useTourScreen } from "../tour/useTourScreen";
import type { PanelProps } from "./panels/types";
import { SettingsSearchProvider } from "./search";
import { findSection, SECTIONS } from "./sections";
import { closeSettings, setSettingsSection, useSettingsDialog } from "./settingsStore";
import "./settings.css";

export const SETTINGS_LAYER = LAYER.page;

export function SettingsPage(props: PanelProps) {
  const { open, section } = useSettingsDialog();
  if (!open || typeof document === "undefined") return null;
  return createPortal(<PageBody {...props} section={section} />, document.body);
}

function PageBody({ section, onOpenVariables, onOpenHistory }: PanelProps & { section: string }) {
  const t = useT();
  const [query, setQuery] = useState("");
  const contentRef = useRef<HTMLDivElement>(null);
  const current = findSection(section);
  // The field answers each key at once; the ten panels follow when there is time.
  const q = useDeferredValue(query.trim());
  useTourScreen("settings");

  useEscapeLayer(true, SETTINGS_LAYER, () => closeSettings());

  useEffect(() => {
    const body = document.body;
    const previous = body.style.overflow;
    body.style.overflow = "hidden";
    return () => {
      body.style.overflow = previous;
    };
  }, []);

  // A section asked for again (a re-targeted open) is never filtered away before it is seen.
  useEffect(() => setQuery(""), [section]);
  useEffect(() => {
    if (contentRef.current) contentRef.current.scrollTop = 0;
  }, [current.id, q]);

  const panelProps: PanelProps = { onOpenVariables, onOpenHistory };
  const searchPlaceholder = t("settings.searchPlaceholder");

  return (
    <div
      className="mv-set-backdrop"
      data-testid="settings-page"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) closeSettings();
      }}
    >
      <div className="mv-set-page" role="dialog" aria-modal="true" aria-label={t("settings.title")}>
        <header className="mv-set-header">
          <div className="mv-set-title">
            <Icon.Gear size={16} />
            <span>{t("settings.title")}</span>
          </div>
          <div className="mv-set-search" data-tour="settings.search">
            <Icon.Search size={14} />
            <span className="mv-set-search-fit" data-fit={searchPlaceholder}>
              <input
                type="search"
                value={query}
                placeholder={searchPlaceholder}
                aria-label={t("settings.searchLabel")}
                spellCheck={false}
                data-no-variables=""
                data-testid="settings-search"
                onChange={(e) => setQuery(e.target.value)}
                onKeyDown={(e) => {
                  if (e.key === "Escape" && query !== "") {
                    e.preventDefault();
                    e.stopPropagation();
                    setQuery("");
                  }
                }}
              />
            </span>
            {query ? (
              <button type="button" className="mv-set-clear" aria-label={t("settings.clearSearch")} onClick={() => setQuery("")}>
                <Icon.Close size={12} />
              </button>
            ) : null}
          </div>
          <button type="button" className="mv-set-close" aria-label={t("settings.close")} title={t("settings.closeTitle")} onClick={closeSettings} data-testid="settings-close">
            <Icon.Close size={18} />
          </button>
        </header>
        <div className="mv-set-body">
          <nav className="mv-set-nav" aria-label={t("settings.navLabel")}>
            {SECTIONS.map((s) => {
              const currentItem = !q && s.id === current.id;
              return (
                <button
                  key={s.id}
                  type="button"
                  className={currentItem ? "mv-set-nav-item mv-current" : "mv-set-nav-item"}
                  aria-current={currentItem ? "page" : undefined}
                  title={t(s.labelKey)}
                  data-tour={s.id === "performance" ? "settings.performance" : undefined}
                  data-section={s.id}
                  onClick={() => {
                    setQuery("");
                    setSettingsSection(s.id);
                  }}
                >
                  <s.icon size={16} />
                  <span className="mv-set-nav-label">{t(s.labelKey)}</span>
                </button>
              );
            })}
          </nav>
          <div className="mv-set-content" ref={contentRef} data-searching={q ? "" : undefined} data-testid="settings-content">
            <SettingsSearchProvider query={q}>
              {q ? (
                <>
                  <div className="mv-set-lede">
                    <h2>{t("settings.results.title")}</h2>
                    <p>{t("settings.results.lede", { query: q })}</p>
                  </div>
                  {SECTIONS.map((s) => (
                    <div key={s.id} className="mv-set-block" data-settings-block={s.id}>
                      <h2 className="mv-set-block-title">{t(s.labelKey)}</h2>
                      <s.Panel {...panelProps} />
                    </div>
                  ))}
                  <p className="mv-set-nomatch">{t("settings.results.noMatch")}</p>
                </>
              ) : (
                <>
                  <div className="mv-set-lede">
                    <h2>{t(current.labelKey)}</h2>
                    <p>{t(current.blurbKey)}</p>
                  </div>
                  <div className="mv-set-block" data-settings-block={current.id}>
                    <current.Panel {...panelProps} />
                  </div>
                </>
              )}
            </SettingsSearchProvider>
          </div>
        </div>
      </div>
    </div>
  );
}
