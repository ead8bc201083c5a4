// The body text in a read-only code editor, with a plain block for Turbo, the plain-editor
// setting, and an editor that never arrives.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { useAppSettings } from "../../appSettings";
import { useT } from "../../i18n/react";
import { t as translate } from "../../i18n/t";
import { forgetLastMatch, ownCopy } from "../../ownText";
import { mem, startSpan } from "../../perf";
import { usePerfMode } from "../../perfMode";
import { afterFrame, createEditorWith, defineMirevoxThemes, editorOverflowNode, loadMonaco, loadedMonaco, newTextBufferBuilder, useMonacoTheme, type Monaco, type MonacoEditor } from "../monacoSetup";
import { colourOnRead } from "../colourOnRead";
import { keepBracketColoursOff, LARGE_TEXT_CHARS } from "../editor/largeText";
import { useResponseBody, VIEWER_CONTRIBUTIONS, viewerEditorOptions } from "../responseFormat";
import { appendCuts, appendInSlices, buildInSlices } from "./slicedModel";
import { followShownSize } from "./steadyLayout";

export const MONACO_LOAD_TIMEOUT_MS = 5000;
export const PLAIN_FALLBACK_CAP = 500_000;
/** Above this many characters the editor's model is built from its text over several tasks. */
export const SPLIT_MOUNT_ABOVE_CHARS = 4 * 1048576;
/** Up to the mark above, a large text reaches an editor that already holds its first slice a slice a task. */
const APPEND_SLICE_CHARS = 512 * 1024;

export function usePlainMode(): boolean {
  const [turbo] = usePerfMode();
  const settings = useAppSettings();
  return turbo || settings.plainEditor === true;
}

/**
 * What the plain block shows of a body: an oversized one is cut, since it renders every line.
 * The cut is a copy: find runs a regular expression on it, and a shared cut would keep the
 * whole body alive as long as the engine remembers that match.
 */
export const plainShown = (text: string, oversized: boolean) => (oversized ? ownCopy(text.slice(0, PLAIN_FALLBACK_CAP)) : text);

/** A stretch of the shown text to mark and scroll to (the reader's find). */
export interface PlainMark {
  start: number;
  end: number;
}

export function PlainBlock({ text, oversized, onReady, fallback, mark }: { text: string; oversized: boolean; onReady?: () => void; fallback?: boolean; mark?: PlainMark | null }) {
  const t = useT();
  const cut = plainShown(text, oversized);
  const hitRef = useRef<HTMLElement>(null);
  useEffect(() => {
    onReady?.();
  }, [onReady]);
  useEffect(() => {
    hitRef.current?.scrollIntoView?.({ block: "center", inline: "nearest" });
  }, [mark?.start, mark?.end]);
  return (
    <div className="mv-plain-wrap">
      {fallback ? (
        <span className="mv-editor-fallback" title={t("main.editor.fallbackTitle")} data-testid="editor-fallback">
          {t("main.editor.fallbackBadge")}
        </span>
      ) : null}
      <pre className="mv-plain-body" data-testid="response-body">
        {mark && mark.end <= cut.length ? (
          <>
            {cut.slice(0, mark.start)}
            <mark ref={hitRef} className="mv-find-hit" data-testid="plain-find-hit">
              {cut.slice(mark.start, mark.end)}
            </mark>
            {cut.slice(mark.end)}
          </>
        ) : (
          cut
        )}
      </pre>
    </div>
  );
}

function copySelection(editor: MonacoEditor): void {
  const selection = editor.getSelection();
  const model = editor.getModel();
  if (!selection || !model || selection.isEmpty()) return;
  const text = model.getValueInRange(selection);
  if (text) navigator.clipboard?.writeText(text).catch(() => undefined);
}

interface EditorProps {
  formattedText: string;
  language: string;
  oversized: boolean;
  degraded?: boolean;
  onEditorReady?: (editor: MonacoEditor, monaco: Monaco) => void;
  onReady?: () => void;
  /** Shown marked when the body shows as plain text. */
  plainMark?: PlainMark | null;
}

export function ResponseMonacoEditor({ formattedText, language, oversized, degraded = oversized, onEditorReady, onReady, plainMark }: EditorProps) {
  const plain = usePlainMode();
  const [fallback, setFallback] = useState(false);
  const mounted = useRef(false);
  // One timer per instance, armed at its first render: an editor that never mounts (loading
  // can hang rather than fail) gives way to the plain block for good.
  useEffect(() => {
    const timer = setTimeout(() => {
      if (!mounted.current) setFallback(true);
    }, MONACO_LOAD_TIMEOUT_MS);
    return () => clearTimeout(timer);
  }, []);
  if (plain || fallback) return <PlainBlock text={formattedText} oversized={oversized} onReady={onReady} fallback={fallback && !plain} mark={plainMark} />;
  return (
    <MonacoHost
      text={formattedText}
      language={language}
      degraded={degraded}
      onMounted={(editor, monaco) => {
        mounted.current = true;
        mem("resp: monaco mounted");
        onReady?.();
        // The action lives in the editor library's global registries, holding the editor:
        // it goes when the editor goes, or every response would keep its editor alive.
        const action = editor.addAction({
          id: "mirevox.copy-selection",
          label: translate("response.viewer.copySelection"),
          contextMenuGroupId: "9_cutcopypaste",
          contextMenuOrder: 1.45,
          run: (ed) => copySelection(ed as MonacoEditor),
        });
        onEditorReady?.(editor, monaco);
        return action;
      }}
    />
  );
}

type Mounted = (editor: MonacoEditor, monaco: Monaco) => { dispose(): void } | void;

function MonacoHost({ text, language, degraded, onMounted }: { text: string; language: string; degraded: boolean; onMounted: Mounted }) {
  const t = useT();
  const [turbo] = usePerfMode();
  const settings = useAppSettings();
  const theme = useMonacoTheme();
  const box = useRef<HTMLDivElement>(null);
  const editor = useRef<MonacoEditor | null>(null);
  const monacoRef = useRef<Monaco | null>(null);
  const attached = useRef<{ dispose(): void } | void>(undefined);
  const stopLayout = useRef<(() => void) | null>(null);
  const [ready, setReady] = useState(false);
  // Only which side of the mark the text is on changes the options.
  const large = text.length >= LARGE_TEXT_CHARS;
  const options = useMemo(
    () => viewerEditorOptions(degraded, turbo, undefined, text.length),
    // The options read these settings.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [degraded, turbo, large, settings.respWrap, settings.respLineNumbers, settings.editorFontFamily, settings.editorFontSize],
  );
  const latest = useRef({ text, language, options, theme, onMounted });
  latest.current = { text, language, options, theme, onMounted };
  const shown = useRef({ text, language });

  useLayoutEffect(() => {
    let live = true;
    let unattached: { dispose(): void } | null = null;
    let stopSlicing: (() => void) | null = null;
    let overflow: HTMLElement | null = null;
    type Model = ReturnType<Monaco["editor"]["createModel"]>;
    const catchUp = (monaco: Monaco, model: Model, built: { text: string; language: string }) => {
      const now = latest.current;
      // What changed while the model waited goes in before the editor shows it.
      if (now.text !== built.text) model.setValue(now.text);
      if (now.language !== built.language) monaco.editor.setModelLanguage(model, now.language);
      shown.current = { text: now.text, language: now.language };
    };
    const show = (monaco: Monaco, ed: MonacoEditor, model: Model) => {
      if (ed.getModel() !== model) ed.setModel(model);
      monacoRef.current = monaco;
      setReady(true);
      attached.current = latest.current.onMounted(ed, monaco);
    };
    const attach = (monaco: Monaco, model: Model, built: { text: string; language: string }, stepped: boolean, cuts: number[] | null = null) => {
      // Gone meanwhile: the cleanup has disposed the model already.
      if (!live) return;
      unattached = null;
      if (!box.current) {
        model.dispose();
        return;
      }
      catchUp(monaco, model, built);
      // A new text is in whole already.
      if (shown.current.text !== built.text) cuts = null;
      const now = latest.current;
      const host = box.current;
      // Its menu and hovers stand over the window, outside the main area that contains it.
      overflow ??= editorOverflowNode();
      const created = startSpan("resp: editor");
      // The first editor of all sets itself up for long, and a large model takes long to lay
      // out: such an editor takes its model in a later task.
      const ed = createEditorWith(monaco, host, { ...now.options, model: stepped ? null : model, theme: now.theme, fixedOverflowWidgets: true, overflowWidgetsDomNode: overflow }, VIEWER_CONTRIBUTIONS);
      created();
      stopLayout.current = followShownSize(host, { width: host.clientWidth, height: host.clientHeight }, () => ed.layout());
      editor.current = ed;
      if (!stepped) return show(monaco, ed, model);
      unattached = model;
      const seen = { ...shown.current };
      // After a frame: the new editor's first style and layout go in that frame, apart from
      // the first render of its text.
      void afterFrame().then(() => {
        if (!live) return;
        unattached = null;
        if (!cuts) {
          catchUp(monaco, model, seen);
          return show(monaco, ed, model);
        }
        ed.setModel(model);
        stopSlicing = appendInSlices(
          model,
          built.text,
          cuts,
          (complete) => {
            stopSlicing = null;
            // Cut short by a new text, which goes in whole.
            if (!complete) model.setValue(latest.current.text);
            catchUp(monaco, model, complete ? seen : { ...seen, text: latest.current.text });
            show(monaco, ed, model);
          },
          { stale: () => latest.current.text !== built.text },
        );
      });
    };
    const mount = (monaco: Monaco, loadedNow = false) => {
      if (!live || !box.current) return;
      const now = latest.current;
      defineMirevoxThemes(monaco);
      const built = { text: now.text, language: now.language };
      const withModel = (source: unknown, cuts: number[] | null = null) => {
        const modelled = startSpan("resp: model");
        // Its models take what a builder finished as they take a string.
        const model = monaco.editor.createModel(cuts ? built.text.slice(0, cuts[0]) : (source as string), built.language);
        // Its listener goes with the model.
        keepBracketColoursOff(model);
        colourOnRead(model);
        modelled();
        // Building a large model, laying an editor out and laying the model out in it each hold
        // the page for long, as does the first editor of all: tasks of their own, so that input
        // and painting get a turn between them.
        if (loadedNow) {
          unattached = model;
          // Putting its overflow node in restyles the page, for 12-17 ms inside the first
          // editor's build: a frame takes that first, apart from the build.
          overflow = editorOverflowNode();
          void afterFrame().then(() => attach(monaco, model, built, true, cuts));
        } else if (built.text.length >= LARGE_TEXT_CHARS) {
          unattached = model;
          setTimeout(() => attach(monaco, model, built, true, cuts), 0);
        } else attach(monaco, model, built, false);
      };
      const large = built.text.length > SPLIT_MOUNT_ABOVE_CHARS;
      const builder = large ? newTextBufferBuilder() : null;
      // The model's passes over a large text go a slice a task; the editor follows the last.
      if (builder) {
        stopSlicing = buildInSlices(built.text, builder, (source) => {
          stopSlicing = null;
          withModel(source);
        });
      } else withModel(built.text, built.text.length >= LARGE_TEXT_CHARS ? appendCuts(built.text, APPEND_SLICE_CHARS) : null);
    };
    // Already loaded: mount in this task, under the cover that is on screen.
    const now = loadedMonaco();
    if (now) mount(now);
    else loadMonaco().then((monaco) => mount(monaco, true), () => undefined);
    return () => {
      live = false;
      stopSlicing?.();
      unattached?.dispose();
      unattached = null;
      const ed = editor.current;
      editor.current = null;
      stopLayout.current?.();
      stopLayout.current = null;
      attached.current?.dispose();
      attached.current = undefined;
      if (ed) {
        const model = ed.getModel();
        ed.dispose();
        model?.dispose();
      }
      overflow?.remove();
      // The editor matches regular expressions on the whole text and on its lines.
      forgetLastMatch();
    };
  }, []);

  useEffect(() => {
    const ed = editor.current;
    const monaco = monacoRef.current;
    const model = ed?.getModel();
    if (!ed || !monaco || !model) return;
    if (shown.current.text !== text) {
      model.setValue(text);
      ed.setScrollPosition({ scrollTop: 0, scrollLeft: 0 });
    }
    if (shown.current.language !== language) monaco.editor.setModelLanguage(model, language);
    shown.current = { text, language };
  }, [text, language]);

  useEffect(() => {
    editor.current?.updateOptions(options);
  }, [options]);

  return (
    <div className="mv-monaco-box" data-testid="response-editor">
      <div ref={box} className="mv-monaco-host" />
      {!ready ? <div className="mv-monaco-loading">{t("response.viewer.loadingEditor")}</div> : null}
    </div>
  );
}

interface BodyProps {
  body: string | null | undefined;
  contentType: unknown;
  view: string;
  highlightLimit: number;
  onEditorReady?: (editor: MonacoEditor, monaco: Monaco) => void;
  onReady?: () => void;
}

/**
 * While a worker lays out the pretty text, the editor keeps what it showed of the same body
 * (the raw text after a switch); a new body waits in an empty box, under the panel's cover.
 */
export function useShownBody(body: string, shown: { text: string | null; language: string }): { text: string; language: string } | null {
  const last = useRef<{ body: string; text: string; language: string } | null>(null);
  if (shown.text !== null) {
    last.current = { body, text: shown.text, language: shown.language };
    return last.current;
  }
  return last.current && last.current.body === body ? last.current : null;
}

export function ResponseBody({ body, contentType, view, highlightLimit, onEditorReady, onReady }: BodyProps) {
  const shown = useResponseBody(body, contentType, view, highlightLimit);
  const visible = useShownBody(body ?? "", shown);
  if (!visible) return <div className="mv-monaco-box" data-testid="response-formatting" />;
  return (
    <ResponseMonacoEditor
      formattedText={visible.text}
      language={visible.language}
      oversized={shown.description.oversized}
      degraded={shown.degraded}
      onEditorReady={onEditorReady}
      onReady={onReady}
    />
  );
}

