// A body of megabytes in the code editor. Some of the editor's features cost in proportion to the
// text, on every frame and every move of the caret: bracket pair colours decorate each bracket of
// the lines in view (a one-line body of 2 MB has tens of thousands, each mapped to the view on
// every render, 300-900 ms a frame) and bracket matching parses the whole text for the caret's
// pair. Sticky scroll asks the language worker for the outline of the whole text after each
// change; for 2 MB of JSON the answer is a tree of a hundred thousand symbols, which this thread
// copies in and rebuilds in one go (350-550 ms). The paste-as handling takes every paste through
// a chain of promises that reads the clipboard again and puts the text in later. They are off
// while the text is large and back as they were when it shrinks.
import type { Monaco, MonacoEditor } from "./monacoSeam";
import { FIRST_SLICE_CHARS, lineSlices, pasteInSlices, type SlicedPaste } from "./slicedPaste";

export const LARGE_TEXT_CHARS = 512 * 1024;
/** A large text counts as small again only well under the mark, so keys typed around it switch nothing. */
export const SMALL_AGAIN_CHARS = 384 * 1024;

export function isLargeText(chars: number, wasLarge: boolean): boolean {
  return chars >= (wasLarge ? SMALL_AGAIN_CHARS : LARGE_TEXT_CHARS);
}

type Model = NonNullable<ReturnType<MonacoEditor["getModel"]>>;
type BracketColours = ReturnType<Model["getOptions"]>["bracketPairColorizationOptions"];
type EditorOptions = Parameters<MonacoEditor["updateOptions"]>[0];
/** The editor's options while its text is large. */
const LARGE_OPTIONS = { matchBrackets: "never", stickyScroll: { enabled: false }, pasteAs: { enabled: false } } satisfies EditorOptions;

/** Turns off a model's bracket pair colours, which build and query a tree over its whole text. */
function bracketColoursOff(model: Model): void {
  model.updateOptions({ bracketColorizationOptions: { ...model.getOptions().bracketPairColorizationOptions, enabled: false } });
}

/**
 * A model without bracket pair colours for as long as it lives. The editor option does not
 * reach models, and the editor library gives a model its settings' colours again when an
 * editor's options change its settings: always the first time after the model is made (a
 * viewer's model is made before its editor), later when the model's own settings change.
 */
export function keepBracketColoursOff(model: Model): { dispose(): void } {
  const off = () => {
    if (model.getOptions().bracketPairColorizationOptions.enabled) bracketColoursOff(model);
  };
  off();
  return model.onDidChangeOptions(off);
}

export interface TextSizeFollower {
  /**
   * Switches for a text about to become `chars` long. A change of the model's options rebuilds
   * its bracket tree over the whole text (hundreds of milliseconds for 2 MB), so it is done
   * while the old text is still there.
   */
  before(chars: number): void;
  /** A large paste is landing in slices: its text is not the editor's to report yet. */
  pasting(): boolean;
  stop(): void;
}

/**
 * Switches the costly features with the size of the editor's text, from now on and on every
 * change of its text or model, and before a paste lands.
 */
export function followTextSize(editor: MonacoEditor, monaco: Monaco): TextSizeFollower {
  let large: { model: Model; colours: BracketColours; options: EditorOptions } | null = null;
  const restore = () => {
    if (!large) return;
    if (!large.model.isDisposed()) large.model.updateOptions({ bracketColorizationOptions: large.colours });
    editor.updateOptions(large.options);
    large = null;
  };
  const follow = (chars?: number) => {
    const model = editor.getModel();
    if (large && large.model !== model) restore();
    if (!model) return;
    const now = isLargeText(chars ?? model.getValueLength(), large !== null);
    if (now && !large) {
      const colours = model.getOptions().bracketPairColorizationOptions;
      const { matchBrackets, stickyScroll, pasteAs } = monaco.editor.EditorOption;
      const options = { matchBrackets: editor.getOption(matchBrackets), stickyScroll: { ...editor.getOption(stickyScroll) }, pasteAs: { ...editor.getOption(pasteAs) } };
      large = { model, colours, options };
      bracketColoursOff(model);
      editor.updateOptions(LARGE_OPTIONS);
    } else if (!now && large) restore();
  };
  // Ahead of the editor's own paste handling, which listens on its element as it captures.
  const host = editor.getContainerDomNode();
  const page = host.ownerDocument;
  // A copy made in a code editor may carry what only the editor reads back (a whole line, one
  // text per caret), from the clipboard or from its own memory.
  let editorCopy = false;
  const onCopy = (event: ClipboardEvent) => {
    editorCopy = event.target instanceof Element && event.target.closest(".monaco-editor") !== null;
  };
  let paste: SlicedPaste | null = null;
  const dropPaste = () => paste?.drop();
  const onPaste = (event: ClipboardEvent) => {
    const model = editor.getModel();
    if (!(event.target instanceof Node) || !host.contains(event.target)) return;
    if (paste) {
      event.preventDefault();
      event.stopPropagation();
      return;
    }
    const text = event.clipboardData?.getData("text/plain");
    if (!model || !text) return;
    const replaced = (editor.getSelections() ?? []).reduce((sum, s) => sum + model.getValueLengthInRange(s), 0);
    follow(model.getValueLength() - replaced + text.length);
    // The editor's own paste reads the clipboard again: 25-40 ms more for 2 MB. This text goes
    // in through the same command, and the editor's handlers below never see the event.
    if (large && !editorCopy && editor.hasTextFocus()) {
      event.preventDefault();
      event.stopPropagation();
      const selections = editor.getSelections() ?? [];
      // Slices are model edits, which a read-only editor would not refuse: its paste command does.
      const sliceable = selections.length === 1 && !editor.getOption(monaco.editor.EditorOption.readOnly);
      // One line goes in whole, but after this task, which the clipboard read already fills.
      if (sliceable && text.length > FIRST_SLICE_CHARS) paste = pasteInSlices(editor, monaco, lineSlices(text), () => (paste = null));
      else editor.trigger("keyboard", "paste", { text });
    }
  };
  page.addEventListener("paste", onPaste, true);
  page.addEventListener("copy", onCopy, true);
  page.addEventListener("cut", onCopy, true);
  const onContent = () => {
    if (paste?.applying) return;
    // Something else changed the text under the paste.
    dropPaste();
    follow();
  };
  const onModel = () => {
    dropPaste();
    follow();
  };
  const subs = [editor.onDidChangeModelContent(onContent), editor.onDidChangeModel(onModel)];
  follow();
  return {
    before: (chars) => follow(chars),
    pasting: () => paste !== null,
    stop() {
      dropPaste();
      page.removeEventListener("paste", onPaste, true);
      page.removeEventListener("copy", onCopy, true);
      page.removeEventListener("cut", onCopy, true);
      for (const s of subs) s.dispose();
      restore();
    },
  };
}
