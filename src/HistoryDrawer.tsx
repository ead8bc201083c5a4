// The sliding shell of the whole request history, below the title bar.
import { useEffect } from "react";
import { createPortal } from "react-dom";
import "./history/texts";
import "./history/history.css";
import { useEscapeLayer } from "./escapeLayers";
import { HistoryPanel } from "./HistorySidebarPanel";
import { useT } from "./i18n/react";
import { LAYER } from "./layers";
import { useTourScreen } from "./tour/useTourScreen";

export function HistoryDrawer({ open, onClose }: { open: boolean; onClose: () => void }) {
  if (!open) return null;
  return <OpenHistoryDrawer onClose={onClose} />;
}

function OpenHistoryDrawer({ onClose }: { onClose: () => void }) {
  const t = useT();
  useTourScreen("history");
  // A detail opened from the drawer stands above it and takes Escape first.
  useEscapeLayer(true, LAYER.drawer, onClose);
  useEffect(() => {
    const before = document.body.style.overflow;
    document.body.style.overflow = "hidden";
    return () => {
      document.body.style.overflow = before;
    };
  }, []);
  return createPortal(
    <>
      <div
        className="mv-hist-backdrop"
        onMouseDown={(e) => {
          if (e.target === e.currentTarget) onClose();
        }}
        data-testid="history-backdrop"
      />
      <div className="mv-hist-drawer" role="dialog" aria-modal="true" aria-labelledby="mv-hist-title" data-testid="history-drawer">
        <div className="mv-hist-head" data-tour="history.head">
          <div>
            <h2 id="mv-hist-title" className="mv-hist-title">
              {t("history.drawer.title")}
            </h2>
            <p className="mv-hist-subtitle">{t("history.drawer.subtitle")}</p>
          </div>
          <button type="button" className="mv-icon-btn" onClick={onClose} title={t("history.drawer.closeTitle")} aria-label={t("history.drawer.close")} data-testid="history-close">
            ×
          </button>
        </div>
        <HistoryPanel />
      </div>
    </>,
    document.body,
  );
}

export default HistoryDrawer;
