// The response half of the request pane: title row with status, time and size, the pending
// skeleton, and the Body, Headers and Cookies tabs.
import { useEffect, useMemo, useRef, useState } from "react";
import { formatNumber } from "../i18n/format";
import { useT } from "../i18n/react";
import { useAppSettings } from "../appSettings";
import { approxSize } from "./responseFormat";
import { ResponseCookiesTable, ResponseHeadersTable } from "./ResponseTables";
import { ResponseViewer } from "./ResponseViewer";
import type { ResponseState } from "./sendRun";

export const ELAPSED_TICK_MS = 100;
const SKELETON_WIDTHS = [72, 54, 88, 41, 66, 30];

export function formatElapsed(ms: number): string {
  if (ms < 1000) return `${formatNumber(Math.round(ms))}ms`;
  return `${formatNumber(ms / 1000, { minimumFractionDigits: 1, maximumFractionDigits: 1 })}s`;
}

// The send's start while it runs: the state carries it until the first response event;
// after that the panel keeps the anchor it derived, so the counter keeps ticking.
function useElapsed(state: ResponseState | null | undefined): number | null {
  const anchor = useRef<number | null>(null);
  const loading = !!state?.loading;
  if (!loading) anchor.current = null;
  else if (typeof state?.startedAt === "number") anchor.current = state.startedAt;
  else if (anchor.current === null && typeof state?.time === "number") anchor.current = Date.now() - state.time;
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!loading) return;
    setNow(Date.now());
    const timer = setInterval(() => setNow(Date.now()), ELAPSED_TICK_MS);
    return () => clearInterval(timer);
  }, [loading]);
  if (!loading || anchor.current === null) return null;
  return Math.max(0, now - anchor.current);
}

type SubTab = "body" | "headers" | "cookies";

export function ResponsePanel({ responseState, onCancel }: { responseState?: ResponseState | null; onCancel?: () => void }) {
  const t = useT();
  useAppSettings();
  const [subTab, setSubTab] = useState<SubTab>("body");
  const state = responseState ?? null;
  const elapsed = useElapsed(state);
  const lines = state?.sseLines ?? [];
  const isSse = !!state?.isSse;
  const hasContent = (state?.data !== null && state?.data !== undefined) || lines.length > 0;
  const loading = !!state?.loading;
  const status = state?.status ?? null;
  const shownTime = loading && elapsed !== null ? elapsed : typeof state?.time === "number" ? state.time : null;
  const bodySize = useMemo(() => (!isSse && typeof state?.data === "string" ? approxSize(state.data.length) : null), [isSse, state?.data]);
  const headers = state?.headers ?? [];
  const cookies = state?.cookies ?? [];

  let body;
  if (!state) {
    body = <div className="mv-resp-note" data-testid="response-none">{t("response.viewer.none")}</div>;
  } else if (loading && !hasContent) {
    body = (
      <div className="mv-resp-pending" data-testid="response-pending">
        <div className="mv-resp-pending-head">
          <span className="mv-spinner" aria-hidden="true" />
          <span role="status" aria-live="polite">
            {status !== null ? t("response.status.readingBody") : t("response.status.waitingServer")}
          </span>
          {elapsed !== null ? <span className="mv-resp-elapsed" aria-hidden="true">{formatElapsed(elapsed)}</span> : null}
          {onCancel ? (
            <button type="button" className="mv-resp-cancel" onClick={onCancel} data-testid="response-cancel">
              {t("common.action.cancel")}
            </button>
          ) : null}
        </div>
        <div className="mv-skeleton" aria-hidden="true">
          {SKELETON_WIDTHS.map((w, i) => (
            <div key={i} className="mv-skeleton-bar" style={{ width: `${w}%`, ["--mv-sk-delay" as string]: `${i * 0.09}s` }} />
          ))}
        </div>
      </div>
    );
  } else if (state.cancelled && !hasContent && !state.fromPreviousSession) {
    body = <div className="mv-resp-note" data-testid="response-cancelled">{t("response.status.cancelledEmpty")}</div>;
  } else if (subTab === "body" || isSse) {
    body = <ResponseViewer responseState={state} />;
  } else if (subTab === "headers") {
    body = <ResponseHeadersTable headers={headers} source={state.headersSource} />;
  } else {
    body = <ResponseCookiesTable cookies={cookies} source={state.headersSource} />;
  }

  const statusBadge =
    status !== null && status !== 0 ? (
      <span
        className={typeof status === "number" && status < 400 ? "mv-resp-badge mv-ok" : "mv-resp-badge mv-bad"}
        data-testid="response-status"
      >
        {String(status)}
        {shownTime !== null ? ` · ${formatElapsed(shownTime)}` : ""}
      </span>
    ) : null;

  const tabs: { id: SubTab; label: string; count: number }[] = [
    { id: "body", label: t("response.tabs.body"), count: 0 },
    { id: "headers", label: t("response.tabs.headers"), count: headers.length },
    { id: "cookies", label: t("response.tabs.cookies"), count: cookies.length },
  ];

  return (
    <section className="mv-resp" data-testid="response-panel" aria-label={t("response.title")}>
      <div className="mv-resp-title">
        <h2>{t("response.title")}</h2>
        {loading && isSse ? <span className="mv-resp-badge mv-live" data-testid="response-sse-live">{t("response.status.sse")}</span> : null}
        {loading && !isSse ? (
          <span className="mv-resp-phase" data-testid="response-phase">
            <span className="mv-resp-dot" aria-hidden="true" />
            {status !== null ? t("response.status.receiving") : t("response.status.waiting")}
            {shownTime !== null ? <span className="mv-resp-elapsed">{formatElapsed(shownTime)}</span> : null}
          </span>
        ) : null}
        {!loading && state?.cancelled ? <span className="mv-resp-badge mv-cancel" data-testid="response-cancelled-badge">{t("response.status.cancelled")}</span> : null}
        {statusBadge}
        {bodySize && hasContent ? <span className="mv-resp-size" data-testid="response-size">{bodySize}</span> : null}
      </div>
      {hasContent && !isSse ? (
        <div className="mv-resp-tabs" role="tablist" aria-label={t("response.tabs.view")}>
          {tabs.map((tab) => (
            <button
              key={tab.id}
              type="button"
              role="tab"
              aria-selected={subTab === tab.id}
              className={subTab === tab.id ? "mv-resp-tab mv-active" : "mv-resp-tab"}
              onClick={() => setSubTab(tab.id)}
              data-testid={`response-tab-${tab.id}`}
            >
              {tab.label}
              {tab.count > 0 ? <span className="mv-resp-tab-count">{tab.count}</span> : null}
            </button>
          ))}
        </div>
      ) : null}
      <div className="mv-resp-body">{body}</div>
    </section>
  );
}
