// A body of megabytes in the code editor. Two of the editor's features cost in proportion to the
// text, on every frame and every move of the caret: bracket pair colours decorate each bracket of
// the lines in view (a one-line body of 2 MB has tens of thousands, each mapped to the view on
// every render, 300-900 ms a frame) and bracket matching parses the whole text for the caret's
// pair. They are off while the text is large and back as they were when it shrinks.
import type { Monaco, MonacoEditor } from "./monacoSeam";

export const LARGE_TEXT_CHARS = 512 * 1024;
/** A large text counts as small again only well under the mark, so keys typed around it switch nothing. */
export const SMALL_AGAIN_CHARS = 384 * 1024;

export function isLargeText(chars: number, wasLarge: boolean): boolean {
  return chars >= (wasLarge ? SMALL_AGAIN_CHARS : LARGE_TEXT_CHARS);
}

type Model = NonNullable<ReturnType<MonacoEditor["getModel"]>>;
type BracketColours = ReturnType<Model["getOptions"]>["bracketPairColorizationOptions"];
type MatchBrackets = "never" | "near" | "always";

export interface TextSizeFollower {
  /**
   * Switches for a text about to become `chars` long. A change of the model's options rebuilds
   * its bracket tree over the whole text (hundreds of milliseconds for 2 MB), so it is done
   * while the old text is still there.
   */
  before(chars: number): void;
  stop(): void;
}

/**
 * Switches the costly features with the size of the editor's text, from now on and on every
 * change of its text or model, and before a paste lands.
 */
export function followTextSize(editor: MonacoEditor, monaco: Monaco): TextSizeFollower {
  let large: { model: Model; colours: BracketColours; match: MatchBrackets } | null = null;
  const restore = () => {
    if (!large) return;
    if (!large.model.isDisposed()) large.model.updateOptions({ bracketColorizationOptions: large.colours });
    editor.updateOptions({ matchBrackets: large.match });
    large = null;
  };
  const follow = (chars?: number) => {
    const model = editor.getModel();
    if (large && large.model !== model) restore();
    if (!model) return;
    const now = isLargeText(chars ?? model.getValueLength(), large !== null);
    if (now && !large) {
      const colours = model.getOptions().bracketPairColorizationOptions;
      large = { model, colours, match: editor.getOption(monaco.editor.EditorOption.matchBrackets) };
      model.updateOptions({ bracketColorizationOptions: { ...colours, enabled: false } });
      editor.updateOptions({ matchBrackets: "never" });
    } else if (!now && large) restore();
  };
  // Ahead of the editor's own paste handling, which reads the same text.
  const onPaste = (event: ClipboardEvent) => {
    const model = editor.getModel();
    const text = event.clipboardData?.getData("text/plain");
    if (!model || !text) return;
    const replaced = (editor.getSelections() ?? []).reduce((sum, s) => sum + model.getValueLengthInRange(s), 0);
    follow(model.getValueLength() - replaced + text.length);
  };
  const host = editor.getContainerDomNode();
  host.addEventListener("paste", onPaste, true);
  const subs = [editor.onDidChangeModelContent(() => follow()), editor.onDidChangeModel(() => follow())];
  follow();
  return {
    before: (chars) => follow(chars),
    stop() {
      host.removeEventListener("paste", onPaste, true);
      for (const s of subs) s.dispose();
      restore();
    },
  };
}
