// One response body over the whole window, with find, its own view switch and the size.
// Find asks the editor's model, which already holds the text: no second pass over the body.
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { createPortal } from "react-dom";
import { useEscapeLayer } from "../../escapeLayers";
import { LAYER } from "../../layers";
import { usePerfMode } from "../../perfMode";
import { Icon } from "../../Icon";
import { formatNumber } from "../../i18n/format";
import { useT } from "../../i18n/react";
import { loadedMonaco, type MonacoEditor } from "../monacoSetup";
import { useResponseBody } from "../responseFormat";
import type { ResponseState } from "../sendRun";
import { findInText, findRanges, hiddenMatch, stepMatch, useDebounced, type MatchExcerpt } from "./find";
import { HtmlPreview, ImagePreview, PdfPreview } from "./previews";
import { plainShown, ResponseMonacoEditor, useShownBody } from "./ResponseBody";
import { flattenSse } from "./responseSave";
import { previewKindOf } from "./responsePreview";
import { ViewSwitch } from "./ResponseToolbar";
import { chooseView, isHeavyBody, useSkeletonHold, type ResponseView } from "./viewChoice";
import { responseLimits } from "../../appSettings";
import { SkeletonCover } from "./SkeletonCover";

// The editor's ScrollType.Immediate.
const SCROLL_IMMEDIATE = 1;
// Past these the editor library treats a model as too large to colour, or to wrap.
const UNWRAPPED_MODEL_CHARS = 20 * 1048576;
const UNWRAPPED_MODEL_LINES = 300_000;

/**
 * How many characters of a line the editor draws; -1 when it wraps lines, and so draws them
 * whole. A model too large to colour is never wrapped, whatever the options say.
 */
function drawnChars(editor: MonacoEditor): number {
  const option = loadedMonaco()?.editor.EditorOption;
  const model = editor.getModel();
  if (!option || !model || typeof editor.getOption !== "function") return -1;
  const wrap = editor.getOption(option.wrappingInfo);
  const unwrapped = model.getValueLength() > UNWRAPPED_MODEL_CHARS || model.getLineCount() > UNWRAPPED_MODEL_LINES;
  if ((wrap.isViewportWrapping || wrap.wrappingColumn > 0) && !unwrapped) return -1;
  return editor.getOption(option.stopRenderingLineAfter);
}

interface Props {
  responseState: ResponseState;
  onClose: () => void;
  highlightLimit: number;
}

export function FullScreenModal({ responseState, onClose, highlightLimit }: Props) {
  const t = useT();
  const [turbo] = usePerfMode();
  const isSse = !!responseState.isSse;
  const lines = responseState.sseLines;
  const text = useMemo(() => (isSse ? flattenSse(lines ?? [], "message") : (responseState.data ?? "")), [isSse, lines, responseState.data]);
  const contentType = isSse ? "text/plain" : responseState.contentType;
  const kind = isSse ? null : previewKindOf(responseState);
  const oversizedBody = text.length > responseLimits().formatChars;

  const [choice, setChoice] = useState<{ key: unknown[]; view: ResponseView }>(() => ({ key: [kind, text, contentType], view: chooseView(kind, oversizedBody) }));
  let view = choice.view;
  if (choice.key[0] !== kind || choice.key[1] !== text || choice.key[2] !== contentType) {
    view = chooseView(kind, oversizedBody);
    setChoice({ key: [kind, text, contentType], view });
  }
  const setView = (v: ResponseView) => setChoice((c) => ({ ...c, view: v }));
  const shown = useResponseBody(text, contentType, view === "preview" ? "raw" : view, highlightLimit, isSse ? undefined : responseState.bodyEncoding);
  const visible = useShownBody(text, shown);

  const heavy = isHeavyBody({ turbo, isSse: false, chars: text.length, skeletonChars: responseLimits().skeletonChars });
  const holdKey = useMemo(() => ({}), [text, view, heavy]); // eslint-disable-line react-hooks/exhaustive-deps
  const hold = useSkeletonHold(heavy, holdKey);

  const [query, setQuery] = useState("");
  const term = useDebounced(query);
  const [index, setIndex] = useState(0);
  const [editorCount, setEditorCount] = useState(0);
  const [editor, setEditor] = useState<MonacoEditor | null>(null);
  const [excerpt, setExcerpt] = useState<MatchExcerpt | null>(null);
  const findBox = useRef<HTMLInputElement>(null);

  // Without an editor (Turbo, the plain-editor setting, an editor that never came) the body
  // shows as plain text, and find searches that text.
  const plainHits = useMemo(
    () => (editor || view === "preview" || !visible ? [] : findInText(plainShown(visible.text, shown.description.oversized), term)),
    [editor, view, visible, shown.description.oversized, term],
  );
  const count = editor ? editorCount : plainHits.length;
  const plainMark = plainHits.length > 0 ? plainHits[index % plainHits.length] : null;

  useEffect(() => setIndex(0), [term]);
  useEffect(() => {
    const model = editor?.getModel();
    const ranges = findRanges(model, term);
    setEditorCount(ranges.length);
    if (!editor || !model || ranges.length === 0) return setExcerpt(null);
    const range = ranges[index % ranges.length] as Parameters<MonacoEditor["revealRangeInCenter"]>[0];
    editor.setSelection(range);
    // Past the end of what the editor draws of its line, the match shows in a strip of its own.
    const hidden = hiddenMatch(model, range, drawnChars(editor));
    setExcerpt(hidden);
    // A jump, not a glide: each frame of a smooth scroll through megabytes paints new lines.
    if (hidden) editor.revealLineInCenter(range.startLineNumber, SCROLL_IMMEDIATE);
    else editor.revealRangeInCenter(range, SCROLL_IMMEDIATE);
  }, [term, index, visible?.text, editor]);
  useEffect(() => {
    if (!editor || view === "preview") setExcerpt(null);
  }, [editor, view]);
  useEffect(() => {
    if (view !== "preview") findBox.current?.focus();
  }, [view]);
  useEffect(() => {
    if (view === "preview") setEditor(null);
  }, [view]);

  // Escape closes the reader wherever the focus is (a preview has no find box), and only the
  // reader: a history detail beneath it stays open.
  useEscapeLayer(true, LAYER.reader, onClose);

  const step = (direction: 1 | -1) => {
    if (count > 0) setIndex((i) => stepMatch(i, count, direction));
  };
  const onFindKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Escape") {
      event.preventDefault();
      onClose();
    } else if (event.key === "Enter") {
      event.preventDefault();
      step(event.shiftKey ? -1 : 1);
    }
  };

  let body;
  if (view === "preview" && kind === "image") body = <ImagePreview responseState={responseState} onReady={hold.markReady} />;
  else if (view === "preview" && kind === "html") body = <HtmlPreview responseState={responseState} onReady={hold.markReady} />;
  else if (view === "preview" && kind === "pdf") body = <PdfPreview responseState={responseState} onReady={hold.markReady} />;
  else if (!visible) body = <div className="mv-monaco-box" />;
  else
    body = (
      <ResponseMonacoEditor
        formattedText={visible.text}
        language={visible.language}
        oversized={shown.description.oversized}
        degraded={shown.degraded}
        onEditorReady={(ed) => setEditor(ed)}
        onReady={hold.markReady}
        plainMark={plainMark}
      />
    );

  return createPortal(
    <div className="mv-fs-backdrop" onMouseDown={(e) => e.target === e.currentTarget && onClose()} data-testid="fullscreen">
      <div className="mv-fs-dialog" role="dialog" aria-modal="true" aria-label={t("response.fullScreen.dialog")}>
        <div className="mv-fs-bar">
          {view !== "preview" ? (
            <div className="mv-fs-find">
              <Icon.Search size={14} />
              <input
                ref={findBox}
                className="mv-fs-find-input"
                value={query}
                placeholder={t("response.fullScreen.find")}
                aria-label={t("response.fullScreen.find")}
                onChange={(e) => setQuery(e.target.value)}
                onKeyDown={onFindKey}
                data-testid="fullscreen-find"
              />
              {term ? (
                count === 0 ? (
                  <span className="mv-fs-count mv-muted" data-testid="fullscreen-count">{t("response.fullScreen.noResults")}</span>
                ) : (
                  <>
                    <span className="mv-fs-count" data-testid="fullscreen-count">
                      {formatNumber(Math.min((index % count) + 1, count))} / {formatNumber(count)}
                    </span>
                    <button type="button" className="mv-fs-step" aria-label={t("response.fullScreen.previousMatch")} onClick={() => step(-1)}>↑</button>
                    <button type="button" className="mv-fs-step" aria-label={t("response.fullScreen.nextMatch")} onClick={() => step(1)}>↓</button>
                  </>
                )
              ) : null}
            </div>
          ) : (
            <div className="mv-fs-find" />
          )}
          {!isSse && (kind || shown.description.canPretty) ? (
            <ViewSwitch
              view={view}
              onView={setView}
              previewKind={kind}
              showPretty={shown.description.canPretty}
              showRaw
              oversized={shown.description.oversized}
              size={shown.description.size}
              prettyOversizedKey="response.fullScreen.prettyOversized"
            />
          ) : null}
          <span className="mv-resp-size">{shown.description.size}</span>
          <button type="button" className="mv-fs-close" onClick={onClose} data-testid="fullscreen-close">
            {t("common.action.close")}
          </button>
        </div>
        {excerpt ? (
          <div className="mv-fs-excerpt" data-testid="fullscreen-excerpt">
            <span className="mv-fs-excerpt-where">
              {t("response.fullScreen.excerptWhere", { line: formatNumber(excerpt.line), column: formatNumber(excerpt.column) })}
            </span>
            <code className="mv-fs-excerpt-text">
              {excerpt.more[0] ? "…" : ""}
              {excerpt.before}
              <mark className="mv-find-hit" data-testid="fullscreen-excerpt-hit">{excerpt.hit}</mark>
              {excerpt.after}
              {excerpt.more[1] ? "…" : ""}
            </code>
          </div>
        ) : null}
        <div className="mv-fs-body">
          {hold.armed ? body : null}
          {!hold.ready ? <SkeletonCover size={shown.description.size} /> : null}
        </div>
      </div>
    </div>,
    document.body,
  );
}
