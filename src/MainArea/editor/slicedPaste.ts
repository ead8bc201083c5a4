// A paste of megabytes, put in after the task of its paste event (whose clipboard read alone
// holds the page 20-30 ms) and, over many lines, a slice at a time with the page free to paint
// between slices. The editor's own paste makes one edit of it, and for 2 MB of pretty-printed
// JSON that edit holds the page for 100-250 ms (the change event alone is built line by line).
// The editor is read-only until the last slice, the slices make one undo step, and the caret
// ends where the editor's paste leaves it.
import type { Monaco, MonacoEditor } from "./monacoSeam";

export const SLICE_CHARS = 256 * 1024;
// The first edit of a session costs 25 ms or more however small it is (code run for the first
// time), and a 256 KiB slice run cold costs 50-80 ms: the slices start small and double.
export const FIRST_SLICE_CHARS = 32 * 1024;

/**
 * The text cut after line ends into pieces of at least `first`, twice that, and so on up to
 * `size`, and its last line on its own; the whole text when it has nowhere to cut.
 */
export function lineSlices(text: string, size = SLICE_CHARS, first = FIRST_SLICE_CHARS): string[] {
  const slices: string[] = [];
  let from = 0;
  for (let piece = Math.min(first, size); text.length - from > piece; piece = Math.min(piece * 2, size)) {
    const cut = text.indexOf("\n", from + piece - 1) + 1;
    if (cut === 0 || cut === text.length) break;
    slices.push(text.slice(from, cut));
    from = cut;
  }
  // The last slice lands with the caret, the reveal and the paste's change: a line at most.
  const last = text.lastIndexOf("\n", text.length - 2) + 1;
  if (slices.length > 0 && last > from) {
    slices.push(text.slice(from, last));
    from = last;
  }
  slices.push(text.slice(from));
  return slices;
}

export interface SlicedPaste {
  /** While true, a change of the model's text is a slice of this paste. */
  readonly applying: boolean;
  /** No further slice lands; the text keeps what landed, for the caller to replace. */
  drop(): void;
}

type Position = { lineNumber: number; column: number };

/**
 * Replaces the editor's one selection with `slices` joined, a slice a task, the first after
 * the paste event's. `ended` runs when the paste is over, before the last slice lands, so that
 * slice's change reads as the paste's.
 */
export function pasteInSlices(editor: MonacoEditor, monaco: Monaco, slices: string[], ended: () => void): SlicedPaste {
  const model = editor.getModel()!;
  const before = editor.getSelections()!;
  const start: Position = before[0].getStartPosition();
  const readOnly = editor.getOption(monaco.editor.EditorOption.readOnly);
  let range = { startLineNumber: start.lineNumber, startColumn: start.column, endLineNumber: before[0].endLineNumber, endColumn: before[0].endColumn };
  let next = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let end: Position = start;
  const caretAtEnd = (inverse: { range: { endLineNumber: number; endColumn: number } }[]) => {
    end = { lineNumber: inverse[0].range.endLineNumber, column: inverse[0].range.endColumn };
    return [new monaco.Selection(end.lineNumber, end.column, end.lineNumber, end.column)];
  };
  const paste = {
    applying: false,
    drop() {
      clearTimeout(timer);
      editor.updateOptions({ readOnly });
      ended();
    },
  };
  const step = () => {
    const text = slices[next++];
    if (next < slices.length) {
      paste.applying = true;
      try {
        model.pushEditOperations(before, [{ range, text }], caretAtEnd);
      } finally {
        paste.applying = false;
      }
      range = { startLineNumber: end.lineNumber, startColumn: end.column, endLineNumber: end.lineNumber, endColumn: end.column };
      // A timer's turn, not a frame's: frames stop while the window is hidden. The page paints
      // between slices all the same (measured as well as or better than a slice a frame).
      timer = setTimeout(step);
      return;
    }
    paste.drop();
    editor.executeEdits("keyboard", [{ range, text }], caretAtEnd);
    model.pushStackElement();
    // The editor's paste brings its caret into view.
    editor.revealPosition(end);
    // What the editor's paste tells its own listeners (indentation of pasted lines among them).
    const pasted = (editor as unknown as { _onDidPaste?: { fire(e: unknown): void } })._onDidPaste;
    pasted?.fire({ clipboardEvent: undefined, range: new monaco.Range(start.lineNumber, start.column, end.lineNumber, end.column), languageId: null });
  };
  editor.updateOptions({ readOnly: true });
  model.pushStackElement();
  // A millisecond, not none: the frame the paste event held back is painted before the first slice.
  timer = setTimeout(step, 1);
  return paste;
}
