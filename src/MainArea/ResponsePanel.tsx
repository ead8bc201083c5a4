// The response half of the request pane: title row with status, time, size and actions, the
// pending skeleton, the Body, Headers and Cookies tabs, the view switch and the cover held
// over a heavy body until its viewer is really showing.
import { useEffect, useMemo, useRef, useState } from "react";
import { formatNumber } from "../i18n/format";
import { useT } from "../i18n/react";
import { getAppSetting, responseLimits, useAppSettings } from "../appSettings";
import { forgetLastMatch } from "../ownText";
import { usePerfMode } from "../perfMode";
import { readPref, writePref } from "../prefs";
import { describeResponseBody, highlightLimitChars } from "./responseFormat";
import { FullScreenModal } from "./response/FullScreenModal";
import { ColourPicker, ResponseActions, ViewSwitch } from "./response/ResponseToolbar";
import { previewKindOf, type PreviewKind } from "./response/responsePreview";
import { SkeletonCover, SkeletonRows } from "./response/SkeletonCover";
import { warmTitleFonts } from "./response/titleFonts";
import { chooseView, isHeavyBody, normalizeView, useSkeletonHold, type ResponseView } from "./response/viewChoice";
import { ResponseCookiesTable, ResponseHeadersTable } from "./ResponseTables";
import { ResponseViewer } from "./ResponseViewer";
import type { ResponseState } from "./sendRun";
import { useTourScreen } from "../tour/useTourScreen";
import "./response/response.css";

export const ELAPSED_TICK_MS = 100;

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

/** The view a new response opens on, decided again whenever the body or what it allows changes. */
function useResponseView(kind: PreviewKind | null, oversized: boolean, body: string): [ResponseView, (v: ResponseView) => void] {
  const preferred = useRef(normalizeView(getAppSetting("respDefaultView")));
  const [choice, setChoice] = useState(() => ({ kind, oversized, body, view: chooseView(kind, oversized, preferred.current) }));
  let view = choice.view;
  if (choice.kind !== kind || choice.oversized !== oversized || choice.body !== body) {
    view = chooseView(kind, oversized, preferred.current);
    setChoice({ kind, oversized, body, view });
  }
  return [view, (v) => setChoice((c) => ({ ...c, view: v }))];
}

export function ResponsePanel({ responseState, onCancel }: { responseState?: ResponseState | null; onCancel?: () => void }) {
  const t = useT();
  useAppSettings();
  const [turbo] = usePerfMode();
  const [subTab, setSubTab] = useState<SubTab>("body");
  const [fullScreen, setFullScreen] = useState(false);
  const [highlight, setHighlight] = useState(() => String(readPref("highlightLimit")));
  // The viewer, its find and the previews match regular expressions on the body; the engine
  // would keep the last such body after the panel is gone.
  useEffect(() => forgetLastMatch, []);
  const section = useRef<HTMLElement>(null);
  useEffect(() => warmTitleFonts(section.current), []);
  const highlightChars = highlightLimitChars(highlight);
  const state = responseState ?? null;
  const elapsed = useElapsed(state);
  const lines = state?.sseLines ?? [];
  const isSse = !!state?.isSse;
  const hasContent = (state?.data !== null && state?.data !== undefined) || lines.length > 0;
  const loading = !!state?.loading;
  const status = state?.status ?? null;
  // A body comes into the state whole, at its end: until then the wait shows, and no editor is
  // built for the empty text meanwhile.
  const bodyArriving = loading && !isSse && !state?.data;
  const shownTime = loading && elapsed !== null ? elapsed : typeof state?.time === "number" ? state.time : null;
  const body = state?.data ?? "";
  const limits = responseLimits();
  const contentType = state?.contentType;
  const bodyTruncated = state?.bodyTruncated;
  const kind = useMemo(
    () => (state ? previewKindOf({ isSse, contentType, data: body, bodyTruncated }) : null),
    [state !== null, isSse, contentType, body, bodyTruncated], // eslint-disable-line react-hooks/exhaustive-deps
  );
  const description = useMemo(
    () => (isSse ? null : describeResponseBody(body, contentType, highlightChars, limits.formatChars, state?.bodyEncoding)),
    [isSse, body, contentType, highlightChars, limits.formatChars, state?.bodyEncoding],
  );
  const bodySize = description?.size ?? null;
  const oversized = !!description?.oversized;
  const rawExists = (state?.bodyFormat ?? "raw") === "raw";
  const showPretty = !isSse && !!description?.canPretty && rawExists;
  const [view, setView] = useResponseView(kind, oversized, body);
  const copySize = isSse ? lines.reduce((n, l) => n + l.data.length + 12, 0) : body.length;
  const headers = state?.headers ?? [];
  const cookies = state?.cookies ?? [];

  const heavy = isHeavyBody({ turbo, isSse, chars: body.length, skeletonChars: limits.skeletonChars }) && (view === "preview" || getAppSetting("plainEditor") !== true);
  const holdKey = useMemo(() => ({}), [heavy, body, view, subTab, fullScreen]); // eslint-disable-line react-hooks/exhaustive-deps
  const hold = useSkeletonHold(heavy, holdKey);

  useTourScreen("response", hasContent && !isSse && !loading && subTab === "body" && view !== "preview");

  const chooseHighlight = (value: string) => {
    setHighlight(value);
    writePref("highlightLimit", value);
  };

  // The editor of the last light body stays mounted, hidden, while the next send waits for its
  // answer: the new body then replaces its text, where creating an editor would block the page.
  const kept = useRef<{ state: ResponseState; view: ResponseView } | null>(null);
  let viewer: { state: ResponseState; view: ResponseView; shown: boolean } | null = null;

  let content;
  if (!state) {
    content = <div className="mv-resp-note" data-testid="response-none">{t("response.viewer.none")}</div>;
  } else if (loading && (!hasContent || (bodyArriving && subTab === "body"))) {
    content = (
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
        <SkeletonRows />
      </div>
    );
    if (kept.current && !fullScreen) viewer = { ...kept.current, shown: false };
  } else if (state.cancelled && !hasContent && !state.fromPreviousSession) {
    content = <div className="mv-resp-note" data-testid="response-cancelled">{t("response.status.cancelledEmpty")}</div>;
  } else if (subTab === "body" || isSse) {
    if (fullScreen) {
      content = <div className="mv-resp-note" data-testid="response-fullscreen-note">{t("response.status.showingFullScreen")}</div>;
    } else {
      viewer = { state, view, shown: true };
      const light = !isSse && !heavy && view !== "preview" && body.length <= limits.skeletonChars;
      kept.current = light && !loading ? { state, view } : null;
    }
  } else if (subTab === "headers") {
    content = <ResponseHeadersTable headers={headers} source={state.headersSource} />;
  } else {
    content = <ResponseCookiesTable cookies={cookies} source={state.headersSource} />;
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
    <section ref={section} className="mv-resp" data-testid="response-panel" aria-label={t("response.title")}>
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
        {state && hasContent ? (
          <ResponseActions
            responseState={state}
            copySize={copySize}
            copyLimit={limits.copyChars}
            sizeText={bodySize ?? ""}
            onFullScreen={() => setFullScreen(true)}
          />
        ) : null}
      </div>
      {state?.expansionLimited ? (
        <p className="mv-resp-warn" role="status" data-testid="response-expansion-limited">
          {t("main.send.expansionLimited")}
        </p>
      ) : null}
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
          {subTab === "body" && (kind || showPretty || rawExists) ? (
            <ViewSwitch
              view={view}
              onView={setView}
              previewKind={kind}
              showPretty={showPretty}
              showRaw={rawExists}
              oversized={oversized}
              size={bodySize ?? ""}
            />
          ) : null}
          {subTab === "body" && view !== "preview" ? <ColourPicker value={highlight} onChange={chooseHighlight} /> : null}
          {!rawExists ? (
            <span className="mv-resp-hint" title={t("response.toolbar.fromHistoryTitle")} data-testid="from-history">
              {t("response.toolbar.fromHistory")}
            </span>
          ) : null}
        </div>
      ) : null}
      <div className="mv-resp-body">
        {content}
        {viewer ? (
          <div className="mv-resp-viewer" hidden={!viewer.shown}>
            {hold.armed || !viewer.shown ? (
              <ResponseViewer responseState={viewer.state} view={viewer.view} highlightLimit={highlightChars} onReady={viewer.shown ? hold.markReady : undefined} />
            ) : null}
            {viewer.shown && !hold.ready ? <SkeletonCover size={bodySize} /> : null}
          </div>
        ) : null}
      </div>
      {fullScreen && state ? <FullScreenModal responseState={state} onClose={() => setFullScreen(false)} highlightLimit={highlightChars} /> : null}
    </section>
  );
}
