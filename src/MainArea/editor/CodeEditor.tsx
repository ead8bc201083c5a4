// The editable code editor: Monaco with a toolbar, a painted placeholder and the {{name}}
// support, or a text area in Turbo / plain mode and when Monaco never arrives.
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { editorFontOptions, useAppSettings } from "../../appSettings";
import { useT } from "../../i18n/react";
import { usePerfMode } from "../../perfMode";
import { defineMirevoxThemes, editorOverflowNode, useMonacoTheme } from "../monacoSetup";
import { loadCodeEditorMonaco, type Monaco, type MonacoEditor } from "./monacoSeam";
import { followTextSize, type TextSizeFollower } from "./largeText";
import { useMonacoVariables } from "./monacoVariables";

export const MONACO_LOAD_TIMEOUT_MS = 5000;

export interface CodeEditorProps {
  value?: string;
  onChange?: (text: string) => void;
  language?: string;
  placeholder?: string;
  label?: ReactNode;
  minHeight?: number;
  flex?: boolean;
  readOnly?: boolean;
  status?: ReactNode;
  actions?: ReactNode;
  varField?: string;
  testId?: string;
}

/** Pretty-prints JSON text with two-space indentation; null when it does not parse. */
export function formatJsonText(text: string): string | null {
  if (!text.trim()) return null;
  try {
    return JSON.stringify(JSON.parse(text), null, 2);
  } catch {
    return null;
  }
}

export function ParseStatus({ problem, okLabel }: { problem: string | null | undefined; okLabel?: string }) {
  const t = useT();
  if (problem === undefined) return null;
  if (problem === null) return <span className="mv-pill mv-pill-ok" data-testid="parse-status">{okLabel ?? t("main.editor.valid")}</span>;
  return (
    <span className="mv-pill mv-pill-bad" title={problem} data-testid="parse-status">
      {t("main.editor.invalid")}
    </span>
  );
}

export function CodeEditor({ value = "", onChange, language = "json", placeholder, label, minHeight = 180, flex, readOnly, status, actions, varField, testId }: CodeEditorProps) {
  const t = useT();
  const settings = useAppSettings();
  const [turbo] = usePerfMode();
  const plain = turbo || settings.plainEditor === true;
  const [failed, setFailed] = useState(false);
  const [mounted, setMounted] = useState(false);
  const [wrap, setWrap] = useState(false);
  const [gutter, setGutter] = useState(62);
  const editorRef = useRef<MonacoEditor | null>(null);
  const sizeRef = useRef<TextSizeFollower | null>(null);
  const hostRef = useRef<HTMLDivElement>(null);
  const latest = useRef({ value, onChange, language });
  latest.current = { value, onChange, language };
  const theme = useMonacoTheme();
  const themeRef = useRef(theme);
  themeRef.current = theme;
  const attachVars = useMonacoVariables({ varField, enabled: !plain });
  const textMode = plain || failed;

  // Monaco can hang rather than fail: after the deadline the text area takes over for good.
  useEffect(() => {
    if (plain || mounted) return;
    const timer = setTimeout(() => setFailed(true), MONACO_LOAD_TIMEOUT_MS);
    return () => clearTimeout(timer);
  }, [plain, mounted]);

  useLayoutEffect(() => {
    if (textMode) return;
    let disposed = false;
    let cleanup: (() => void) | null = null;
    loadCodeEditorMonaco().then(
      (monaco: Monaco) => {
        if (disposed || !hostRef.current) return;
        defineMirevoxThemes(monaco);
        const overflow = editorOverflowNode();
        const editor = monaco.editor.create(hostRef.current, {
          value: latest.current.value,
          language: latest.current.language,
          theme: themeRef.current,
          minimap: { enabled: false },
          scrollBeyondLastLine: false,
          automaticLayout: true,
          lineNumbers: "on",
          renderWhitespace: "none",
          folding: true,
          glyphMargin: false,
          contextmenu: true,
          tabSize: 2,
          scrollbar: { verticalScrollbarSize: 10, horizontalScrollbarSize: 10, useShadows: false },
          padding: { top: 10, bottom: 10 },
          overviewRulerLanes: 0,
          fixedOverflowWidgets: true,
          overflowWidgetsDomNode: overflow,
          smoothScrolling: !turbo,
          cursorBlinking: turbo ? "solid" : "blink",
          readOnly: !!readOnly,
          ...editorFontOptions(),
        });
        editorRef.current = editor;
        const sized = (sizeRef.current = followTextSize(editor, monaco));
        const sub = editor.onDidChangeModelContent(() => {
          // The text is written once the paste is all in, not per slice.
          if (sized.pasting()) return;
          const text = editor.getValue();
          if (text !== latest.current.value) latest.current.onChange?.(text);
        });
        const layout = editor.onDidLayoutChange((info) => setGutter(info.contentLeft));
        setGutter(editor.getLayoutInfo().contentLeft);
        const detach = attachVars(editor, monaco);
        setMounted(true);
        cleanup = () => {
          detach();
          sized.stop();
          sizeRef.current = null;
          sub.dispose();
          layout.dispose();
          editor.getModel()?.dispose();
          editor.dispose();
          overflow.remove();
          editorRef.current = null;
        };
      },
      () => {
        if (!disposed) setFailed(true);
      },
    );
    return () => {
      disposed = true;
      cleanup?.();
    };
    // The editor is created once per mode; value and language follow below.
  }, [textMode]);

  useEffect(() => {
    const editor = editorRef.current;
    if (editor && editor.getValue() !== value) {
      sizeRef.current?.before(value.length);
      editor.setValue(value);
    }
  }, [value, mounted]);
  useEffect(() => {
    editorRef.current?.updateOptions({ wordWrap: wrap ? "on" : "off" });
  }, [wrap, mounted]);
  // Apart from the wrap: a paste landing in slices holds the editor read-only.
  useEffect(() => {
    editorRef.current?.updateOptions({ readOnly: !!readOnly });
  }, [readOnly, mounted]);
  useEffect(() => {
    const editor = editorRef.current;
    const model = editor?.getModel();
    const monaco = (window as unknown as { monaco?: Monaco }).monaco;
    if (model && monaco) monaco.editor.setModelLanguage(model, language);
  }, [language, mounted]);

  const format = () => {
    if (editorRef.current && !textMode) {
      void editorRef.current.getAction("editor.action.formatDocument")?.run();
      return;
    }
    if (language !== "json") return;
    const pretty = formatJsonText(value);
    if (pretty !== null) onChange?.(pretty);
  };

  const langText = plain ? `${language} (plain)` : failed ? t("main.editor.plainText") : language;
  return (
    <div className={flex ? "mv-code mv-code-flex" : "mv-code"} style={flex ? undefined : { minHeight }} data-testid={testId}>
      <div className="mv-code-bar">
        {label ? <span className="mv-code-label">{label}</span> : null}
        <span className="mv-code-lang" data-testid="code-lang">{langText}</span>
        {failed && !plain ? (
          <span className="mv-pill mv-pill-bad" title={t("main.editor.fallbackTitle")} data-testid="code-fallback">
            {t("main.editor.fallbackBadge")}
          </span>
        ) : null}
        {status}
        <span className="mv-code-grow" />
        {actions}
        {!readOnly ? (
          <button
            type="button"
            className="mv-code-btn"
            onClick={format}
            disabled={failed && !plain}
            title={failed && !plain ? t("main.editor.formatUnavailable") : t("main.editor.formatTitle")}
          >
            {t("main.editor.format")}
          </button>
        ) : null}
        <button type="button" className={wrap ? "mv-code-btn is-on" : "mv-code-btn"} aria-pressed={wrap} title={t("main.editor.wrapTitle")} onClick={() => setWrap((w) => !w)}>
          {t("main.editor.wrap")}
        </button>
      </div>
      {textMode ? (
        <textarea
          className="mv-code-plain"
          style={{ whiteSpace: wrap ? "pre-wrap" : "pre" }}
          spellCheck={false}
          value={value}
          readOnly={readOnly}
          placeholder={placeholder}
          onChange={(e) => onChange?.(e.target.value)}
          data-testid="code-plain"
        />
      ) : (
        <div className="mv-code-host-wrap">
          <div ref={hostRef} className="mv-code-host" />
          {!mounted ? <div className="mv-code-loading">{t("main.editor.loading")}</div> : null}
          {mounted && !value && placeholder ? (
            <div className="mv-code-placeholder" style={{ left: gutter }} aria-hidden="true">
              {placeholder}
            </div>
          ) : null}
        </div>
      )}
    </div>
  );
}
