// The body of a response: the event log of an event stream, a preview, or the body text in
// the read-only editor. Reports once the body is on screen.
import { memo, useEffect, useRef, useState, type MouseEvent } from "react";
import { useT } from "../i18n/react";
import type { Monaco, MonacoEditor } from "./monacoSetup";
import { HtmlPreview, ImagePreview, PdfPreview } from "./response/previews";
import { ResponseBody } from "./response/ResponseBody";
import { previewKindOf } from "./response/responsePreview";
import type { ResponseView } from "./response/viewChoice";
import { HIGHLIGHT_LIMIT_CHARS } from "./responseFormat";
import type { ResponseState, SseLine } from "./sendRun";
import { useWindowedRows } from "./useWindowedRows";

export const SSE_ROW_HEIGHT = 26;

async function copyText(value: unknown): Promise<boolean> {
  const text = typeof value === "string" ? value : JSON.stringify(value, null, 2);
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    return false;
  }
}

export function CopyBtn({ text }: { text: unknown }) {
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), 1500);
    return () => clearTimeout(timer);
  }, [copied]);
  const onClick = (event: MouseEvent) => {
    event.stopPropagation();
    void copyText(text).then((ok) => ok && setCopied(true));
  };
  return (
    <button type="button" className="mv-copy-btn" onClick={onClick} data-testid="copy-btn">
      {copied ? "✓" : "copy"}
    </button>
  );
}

// Events never change once logged, so a row re-renders only when it shows another event.
const SseRow = memo(function SseRow({ index, line }: { index: number; line: SseLine }) {
  const long = line.data.length > 2000;
  return (
    <div className="mv-sse-row" role="listitem" style={{ top: index * SSE_ROW_HEIGHT, height: SSE_ROW_HEIGHT }} data-testid="sse-row">
      {line.event ? <span className={line.event === "error" ? "mv-sse-event mv-sse-error" : "mv-sse-event"}>{line.event}</span> : null}
      <span className="mv-sse-data" title={long ? undefined : line.data}>
        {long ? `${line.data.slice(0, 2000)}…` : line.data}
      </span>
      <CopyBtn text={line.data} />
    </div>
  );
});

export function SseViewer({ lines }: { lines: readonly SseLine[] }) {
  const t = useT();
  if (lines.length === 0) return <div className="mv-resp-note" data-testid="sse-waiting">{t("response.viewer.waitingEvents")}</div>;
  return <SseLog lines={lines} />;
}

function SseLog({ lines }: { lines: readonly SseLine[] }) {
  const t = useT();
  const box = useRef<HTMLDivElement>(null);
  const spacer = useRef<HTMLDivElement>(null);
  const { start, end, onScroll } = useWindowedRows(lines.length, SSE_ROW_HEIGHT, box, spacer);
  const rows = [];
  for (let i = start; i < end; i++) rows.push(<SseRow key={i} index={i} line={lines[i]} />);
  return (
    <div className="mv-sse-log" ref={box} onScroll={onScroll} role="list" aria-label={t("response.viewer.eventLog")} data-testid="sse-log" data-count={lines.length}>
      <div className="mv-sse-spacer" ref={spacer} style={{ height: lines.length * SSE_ROW_HEIGHT }}>
        {rows}
      </div>
    </div>
  );
}

export interface ResponseViewerProps {
  responseState: ResponseState;
  view?: ResponseView;
  highlightLimit?: number;
  onReady?: () => void;
  onEditorReady?: (editor: MonacoEditor, monaco: Monaco) => void;
}

export function ResponseViewer({ responseState, view = "pretty", highlightLimit = HIGHLIGHT_LIMIT_CHARS, onReady, onEditorReady }: ResponseViewerProps) {
  const t = useT();
  const lines = responseState.sseLines ?? [];
  const noBody = responseState.data === null || responseState.data === undefined;
  if (noBody && lines.length === 0 && (!responseState.isSse || responseState.fromPreviousSession)) {
    return (
      <div className="mv-resp-note" data-testid="response-none">
        {responseState.fromPreviousSession ? t("response.viewer.fromPreviousSession") : t("response.viewer.none")}
      </div>
    );
  }
  if (responseState.isSse) return <SseViewer lines={lines} />;
  if (view === "preview") {
    const kind = previewKindOf(responseState);
    if (kind === "image") return <ImagePreview responseState={responseState} onReady={onReady} />;
    if (kind === "html") return <HtmlPreview responseState={responseState} onReady={onReady} />;
    if (kind === "pdf") return <PdfPreview responseState={responseState} onReady={onReady} />;
  }
  return (
    <ResponseBody
      body={responseState.data ?? ""}
      contentType={responseState.contentType}
      view={view}
      highlightLimit={highlightLimit}
      onReady={onReady}
      onEditorReady={onEditorReady}
    />
  );
}
