// {{name}} support inside the code editor: completion and hover providers (once per Monaco
// instance), decorations of the visible lines, and the variable picker's access to the text.
import { useCallback, useEffect, useRef } from "react";
import { useVariables } from "../../variables/VariablesContext";
import { completionRangeAt, decorationsFor, hoverAt, MONACO_REF_CSS, suggestionsFor } from "../../variables/monacoRefs";
import type { Monaco, MonacoEditor } from "./monacoSeam";

type VarModel = { __mvVarField?: string };
type Vars = ReturnType<typeof useVariables>;

// The providers read the context of the editor that asks, through its model's field kind.
let current: Vars | null = null;
const registered = new WeakSet<object>();

function registerProviders(monaco: Monaco): void {
  if (registered.has(monaco)) return;
  registered.add(monaco);
  monaco.languages.registerCompletionItemProvider("*", {
    triggerCharacters: ["{"],
    provideCompletionItems(model, position) {
      const field = (model as unknown as VarModel).__mvVarField;
      if (!field || !current) return { suggestions: [] };
      const range = completionRangeAt(model.getLineContent(position.lineNumber), position.column);
      if (!range) return { suggestions: [] };
      const r = { startLineNumber: position.lineNumber, endLineNumber: position.lineNumber, startColumn: range.startColumn, endColumn: range.endColumn };
      const vars = current;
      return {
        suggestions: suggestionsFor(vars.allVariables ?? [], range.query, { contextField: field, tagsOf: vars.tagsOf }).map((s) => ({
          label: s.label,
          insertText: s.insertText,
          detail: s.detail,
          documentation: { value: s.documentation },
          sortText: s.sortText,
          filterText: `{{${s.filterText}`,
          kind: monaco.languages.CompletionItemKind.Variable,
          range: r,
        })),
      };
    },
  });
  monaco.languages.registerHoverProvider("*", {
    provideHover(model, position) {
      if (!(model as unknown as VarModel).__mvVarField || !current) return null;
      const map = current.scopeMap;
      const hit = hoverAt(model.getLineContent(position.lineNumber), position.column, (name) => {
        const e = map?.get(name);
        return e ? { name, value: e.value, scope: e.scope, secret: !!(e.variable as { secret?: boolean } | undefined)?.secret } : null;
      });
      if (!hit) return null;
      return {
        range: { startLineNumber: position.lineNumber, endLineNumber: position.lineNumber, startColumn: hit.startColumn, endColumn: hit.endColumn },
        contents: [{ value: hit.markdown }],
      };
    },
  });
}

/** The attach function for an editor's mount; nothing unless a field kind is given and enabled. */
export function useMonacoVariables({ varField, enabled }: { varField?: string; enabled: boolean }) {
  const vars = useVariables();
  const varsRef = useRef(vars);
  varsRef.current = vars;
  const repaint = useRef<(() => void) | null>(null);
  if (enabled && varField) current = vars;

  useEffect(() => {
    repaint.current?.();
  }, [vars?.scopeMap]);

  return useCallback(
    (editor: MonacoEditor, monaco: Monaco): (() => void) => {
      if (!enabled || !varField) return () => {};
      registerProviders(monaco);
      const model = editor.getModel();
      if (model) (model as unknown as VarModel).__mvVarField = varField;
      const collection = editor.createDecorationsCollection();
      const paint = () => {
        const m = editor.getModel();
        if (!m) return;
        const lines: { lineNumber: number; text: string }[] = [];
        for (const r of editor.getVisibleRanges()) for (let n = r.startLineNumber; n <= r.endLineNumber; n++) lines.push({ lineNumber: n, text: m.getLineContent(n) });
        const map = varsRef.current?.scopeMap;
        collection.set(
          decorationsFor(lines, (name) => map?.get(name)?.scope ?? null).map((d) => ({
            range: new monaco.Range(d.lineNumber, d.startColumn, d.lineNumber, d.endColumn),
            options: { inlineClassName: d.inlineClassName, stickiness: monaco.editor.TrackedRangeStickiness.NeverGrowsWhenTypingAtEdges },
          })),
        );
      };
      repaint.current = paint;
      const subs = [editor.onDidChangeModelContent(paint), editor.onDidScrollChange(paint), editor.onDidChangeModel(paint), editor.onDidFocusEditorText(() => (current = varsRef.current))];
      paint();
      const host = editor.getContainerDomNode() as HTMLElement & { __mvField?: unknown };
      host.setAttribute("data-mv-field-host", "true");
      host.setAttribute("data-var-field", varField);
      const offsets = () => {
        const m = editor.getModel()!;
        const s = editor.getSelection();
        if (!s) return { start: 0, end: 0 };
        const a = m.getOffsetAt(s.getStartPosition());
        const b = m.getOffsetAt(s.getEndPosition());
        return { start: a, end: b };
      };
      const select = (start: number, end = start) => {
        const m = editor.getModel()!;
        const a = m.getPositionAt(start);
        const b = m.getPositionAt(end);
        editor.setSelection(new monaco.Selection(a.lineNumber, a.column, b.lineNumber, b.column));
      };
      host.__mvField = {
        getText: () => editor.getValue(),
        getSelectedText: () => {
          const s = editor.getSelection();
          return s ? (editor.getModel()?.getValueInRange(s) ?? "") : "";
        },
        getSelection: offsets,
        setSelection: select,
        replaceRange: (from: number, to: number, insert: string) => {
          const m = editor.getModel()!;
          const a = m.getPositionAt(from);
          const b = m.getPositionAt(to);
          editor.executeEdits("mirevox-variables", [{ range: new monaco.Range(a.lineNumber, a.column, b.lineNumber, b.column), text: insert, forceMoveMarkers: true }]);
          select(from + insert.length);
          return from + insert.length;
        },
        setText: (text: string, caret?: number) => {
          editor.setValue(text);
          if (caret !== undefined) select(caret);
        },
        focus: () => editor.focus(),
      };
      return () => {
        for (const s of subs) s.dispose();
        collection.clear();
        if (repaint.current === paint) repaint.current = null;
        delete host.__mvField;
      };
    },
    [enabled, varField],
  );
}

/** The colours of {{name}} decorations, rendered once. */
export function MonacoVariableStyles() {
  return <style data-mv-monaco-vars="">{MONACO_REF_CSS}</style>;
}
