// The sends of one request, newest first, each opening a read-only detail.
import { useEffect, useMemo, useState, type KeyboardEvent as ReactKeyboardEvent } from "react";
import { createPortal } from "react-dom";
import { useEscapeLayer } from "../escapeLayers";
import { HistoryDetailDialog } from "./HistoryDetailDialog";
import "../history/history.css";
import { entryName, entryStatus, entryUrl, formatHistoryTime, historyForRequest, isOkStatus } from "../history/historyView";
import { useHistoryEntries } from "../history/useHistoryEntries";
import { useT } from "../i18n/react";
import { LAYER } from "../layers";
import type { HistoryEntry } from "../requestHistoryStorage";

export interface RequestHistoryDrawerProps {
  open: boolean;
  onClose: () => void;
  requestId: string;
  requestLabel: string;
}

export function RequestHistoryDrawer({ open, onClose, requestId, requestLabel }: RequestHistoryDrawerProps) {
  const t = useT();
  const entries = useHistoryEntries();
  const [detail, setDetail] = useState<HistoryEntry | null>(null);
  const shown = useMemo(() => historyForRequest(entries, requestId), [entries, requestId]);

  useEffect(() => {
    if (!open) setDetail(null);
  }, [open]);
  useEscapeLayer(open, LAYER.sideDrawer, onClose);

  if (!open) return null;
  return createPortal(
    <div className="mv-rh-layer" onClick={onClose} data-testid="request-history-backdrop">
      <div className="mv-rh-panel" role="dialog" aria-labelledby="mv-rh-title" onClick={(e) => e.stopPropagation()} data-testid="request-history-drawer">
        <div className="mv-rh-head">
          <div>
            <h2 id="mv-rh-title" className="mv-rh-title">
              {t("response.history.title")}
            </h2>
            <div className="mv-rh-label">{requestLabel}</div>
          </div>
          <button type="button" className="mv-icon-btn" onClick={onClose} title={t("common.action.close")} aria-label={t("common.action.close")} data-testid="request-history-close">
            ×
          </button>
        </div>
        {shown.length === 0 ? (
          <p className="mv-rh-empty" data-testid="request-history-empty">
            {t("response.history.empty")}
          </p>
        ) : (
          <ul className="mv-rh-list">
            {shown.map((entry) => {
              const status = entryStatus(entry);
              const time = (entry.response as { time?: unknown } | undefined)?.time;
              const open = () => setDetail(entry);
              const onKey = (e: ReactKeyboardEvent) => {
                if (e.key !== "Enter" && e.key !== " ") return;
                e.preventDefault();
                open();
              };
              return (
                <li key={String(entry.id)} className="mv-rh-row" role="button" tabIndex={0} onClick={open} onKeyDown={onKey} data-testid="request-history-row">
                  <div className="mv-rh-url">{entryUrl(entry) || "—"}</div>
                  <div className="mv-rh-meta">
                    <span>{formatHistoryTime(entry.at, false)}</span>
                    <span className={isOkStatus(status) ? "mv-ok" : "mv-err"} data-testid="request-history-status">
                      {status === undefined || status === null ? "—" : String(status)}
                      {typeof time === "number" ? ` · ${time}ms` : ""}
                    </span>
                  </div>
                </li>
              );
            })}
          </ul>
        )}
      </div>
      {detail ? (
        <HistoryDetailDialog
          variant="narrow"
          entry={detail}
          title={entryName(detail) || t("history.panel.unnamedRequest")}
          time={formatHistoryTime(detail.at, false)}
          requestLabel={t("response.history.snapshottedRequest")}
          responseLabel={t("response.history.response")}
          onClose={() => setDetail(null)}
        />
      ) : null}
    </div>,
    document.body,
  );
}
