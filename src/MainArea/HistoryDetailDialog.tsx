// One history entry beside its response: the stored request as JSON and the response panel.
import type { ReactNode } from "react";
import { createPortal } from "react-dom";
import { useEscapeLayer } from "../escapeLayers";
import { historyResponseForViewer } from "../historyResponseNormalize";
import { LAYER } from "../layers";
import { ResponsePanel } from "./ResponsePanel";
import type { ResponseState } from "./sendRun";
import type { HistoryEntry } from "../requestHistoryStorage";

export interface HistoryDetailDialogProps {
  entry: HistoryEntry;
  title: string;
  subtitle?: ReactNode;
  time: string;
  requestLabel: string;
  responseLabel: string;
  onClose: () => void;
  footer?: ReactNode;
  /** "wide" is the whole-history detail, "narrow" the per-request one. */
  variant: "wide" | "narrow";
}

export function HistoryDetailDialog({ entry, title, subtitle, time, requestLabel, responseLabel, onClose, footer, variant }: HistoryDetailDialogProps) {
  const response = historyResponseForViewer(entry.response) as unknown as ResponseState;
  useEscapeLayer(true, LAYER.dialog, onClose);
  return createPortal(
    <div className={`mv-hist-detail-layer mv-${variant}`} onClick={(e) => {
        // Portals bubble through the React tree: the drawer behind must not take this click.
        e.stopPropagation();
        onClose();
      }}
      data-testid="history-detail-backdrop"
    >
      <div className="mv-hist-detail" role="dialog" aria-modal="true" aria-label={title} onClick={(e) => e.stopPropagation()} data-testid="history-detail">
        <div className="mv-hist-detail-head">
          <div className="mv-hist-detail-titles">
            <div className="mv-hist-detail-title">{title}</div>
            {subtitle ? <div className="mv-hist-detail-url">{subtitle}</div> : null}
            <div className="mv-hist-detail-time">{time}</div>
          </div>
          <button type="button" className="mv-icon-btn" onClick={onClose} aria-label="×" data-testid="history-detail-x">
            ×
          </button>
        </div>
        <div className="mv-hist-detail-body">
          <section className="mv-hist-detail-col">
            <h3>{requestLabel}</h3>
            <pre className="mv-hist-detail-json" data-testid="history-detail-request">
              {JSON.stringify(entry.request ?? null, null, 2)}
            </pre>
          </section>
          <section className="mv-hist-detail-col">
            <h3>{responseLabel}</h3>
            <div className="mv-hist-detail-response">
              <ResponsePanel responseState={response} />
            </div>
          </section>
        </div>
        {footer ? <div className="mv-hist-detail-foot">{footer}</div> : null}
      </div>
    </div>,
    document.body,
  );
}
