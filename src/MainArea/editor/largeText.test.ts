import { beforeAll, describe, expect, it } from "vitest";
import type { Monaco, MonacoEditor } from "./monacoSeam";
import { followTextSize, LARGE_TEXT_CHARS, SMALL_AGAIN_CHARS } from "./largeText";
import { lineSlices } from "./slicedPaste";

// The editor library's real models; the widget itself needs a canvas, so a stand-in holds the
// model and its options as the editor does.
let monaco: Monaco;
beforeAll(async () => {
  monaco = (await import("monaco-editor/esm/vs/editor/editor.api.js")) as unknown as Monaco;
});

type Model = ReturnType<Monaco["editor"]["createModel"]>;
type Range = { startLineNumber: number; startColumn: number; endLineNumber: number; endColumn: number };

function standIn(first: Model) {
  let model: Model | null = first;
  const options: Record<string, unknown> = {
    matchBrackets: "always",
    stickyScroll: { enabled: true, maxLineCount: 5, defaultModel: "outlineModel", scrollWithEditor: true },
    pasteAs: { enabled: true, showPasteSelector: "afterPaste" },
    readOnly: false,
  };
  const optionName = (id: number) => Object.keys(monaco.editor.EditorOption).find((k) => monaco.editor.EditorOption[k as keyof typeof monaco.editor.EditorOption] === id)!;
  const changed = new Set<() => void>();
  const contentSubs = new Map<() => void, { dispose(): void }>();
  const host = Object.assign(document.body.appendChild(document.createElement("div")), { seen: [] as boolean[] });
  host.addEventListener("paste", () => host.seen.push(colours(model!)), true);
  let selections: { startLineNumber: number; startColumn: number; endLineNumber: number; endColumn: number }[] = [];
  // What reached the editor's paste command, and through which road.
  const pasted: string[] = [];
  const editor = {
    getContainerDomNode: () => host,
    hasTextFocus: () => true,
    trigger(source: string, id: string, payload: { text: string }) {
      host.seen.push(colours(model!));
      pasted.push(`${source} ${id} ${payload.text.length}`);
    },
    getSelections: () => selections.map((s) => monaco.Selection.liftSelection({ selectionStartLineNumber: s.startLineNumber, selectionStartColumn: s.startColumn, positionLineNumber: s.endLineNumber, positionColumn: s.endColumn })),
    // As the editor does: refused while read-only, the caret placed from the edit.
    executeEdits(_source: string, edits: { range: Range; text: string }[], after: (inverse: { range: Range }[]) => typeof selections) {
      if (options.readOnly) return false;
      const next = model!.pushEditOperations(selections as never, edits, after as never);
      if (next) selections = next;
      return true;
    },
    revealPosition: () => {},
    setSelections: (next: typeof selections) => (selections = next),
    getModel: () => model,
    setModel(next: Model | null) {
      model = next;
      for (const cb of [...changed]) cb();
      for (const [cb, sub] of contentSubs) {
        sub.dispose();
        if (next) contentSubs.set(cb, next.onDidChangeContent(cb));
      }
    },
    getOption: (id: number) => options[optionName(id)],
    updateOptions: (next: Record<string, unknown>) => Object.assign(options, next),
    onDidChangeModelContent(cb: () => void) {
      contentSubs.set(cb, model!.onDidChangeContent(cb));
      return { dispose: () => (contentSubs.get(cb)?.dispose(), contentSubs.delete(cb)) };
    },
    onDidChangeModel(cb: () => void) {
      changed.add(cb);
      return { dispose: () => changed.delete(cb) };
    },
  };
  return { editor: editor as unknown as MonacoEditor & { setModel(m: Model | null): void; setSelections(s: typeof selections): void }, options, host, pasted };
}

const colours = (model: Model) => model.getOptions().bracketPairColorizationOptions.enabled;
/**
 * A paste into a text area inside the editor's element: what the editor's own paste handling,
 * listening there as the event captures since before the follower, saw of the bracket colours.
 */
function pasteEvent(host: HTMLElement, text: string) {
  const inner = host.appendChild(document.createElement("textarea"));
  const event = new Event("paste", { bubbles: true, cancelable: true });
  Object.defineProperty(event, "clipboardData", { value: { getData: (kind: string) => (kind === "text/plain" ? text : "") } });
  inner.dispatchEvent(event);
  inner.remove();
  return (host as HTMLElement & { seen: boolean[] }).seen.splice(0);
}
const replace = (model: Model, text: string) => model.pushEditOperations([], [{ range: model.getFullModelRange(), text }], () => null);

describe("costly editor features follow the text's size", () => {
  it("go off with a large paste, stay off around the mark, and come back when it shrinks or on undo", () => {
    const model = monaco.editor.createModel('{ "a": [1] }', "json");
    const { editor, options } = standIn(model);
    const stop = followTextSize(editor, monaco);
    const on = (name: string) => (options[name] as { enabled: boolean }).enabled;
    const features = () => [colours(model), options.matchBrackets, on("stickyScroll"), on("pasteAs")];
    expect(features()).toEqual([true, "always", true, true]);

    replace(model, `[${"1,".repeat(LARGE_TEXT_CHARS / 2)}1]`);
    expect(features()).toEqual([false, "never", false, false]);

    // Between the two marks a large text stays large.
    replace(model, "x".repeat(SMALL_AGAIN_CHARS + 10));
    expect(colours(model)).toBe(false);

    // As Ctrl+Z does, through the model's undo stack.
    const undo = () => (model as unknown as { undo(): void }).undo();
    undo();
    undo();
    expect(model.getValue()).toBe('{ "a": [1] }');
    expect(features()).toEqual([true, "always", true, true]);
    expect(options.pasteAs).toEqual({ enabled: true, showPasteSelector: "afterPaste" });
    expect(options.stickyScroll).toEqual({ enabled: true, maxLineCount: 5, defaultModel: "outlineModel", scrollWithEditor: true });
    stop.stop();
    model.dispose();
  });

  it("keeps what was set before, follows a new model, and puts everything back when stopped", () => {
    const big = monaco.editor.createModel("x".repeat(LARGE_TEXT_CHARS), "json");
    big.updateOptions({ bracketColorizationOptions: { enabled: true, independentColorPoolPerBracketType: true } });
    const { editor, options } = standIn(big);
    options.matchBrackets = "near";
    const stop = followTextSize(editor, monaco);
    expect([colours(big), options.matchBrackets]).toEqual([false, "never"]);

    const small = monaco.editor.createModel("{}", "json");
    editor.setModel(small);
    expect([colours(big), colours(small), options.matchBrackets]).toEqual([true, true, "near"]);
    expect(big.getOptions().bracketPairColorizationOptions.independentColorPoolPerBracketType).toBe(true);

    replace(small, "y".repeat(LARGE_TEXT_CHARS));
    expect(colours(small)).toBe(false);
    stop.stop();
    expect([colours(small), options.matchBrackets]).toEqual([true, "near"]);
    replace(small, "z".repeat(LARGE_TEXT_CHARS + 1));
    expect(colours(small)).toBe(true);
    big.dispose();
    small.dispose();
  });

  it("switches before a paste or a new value lands, by the size it will leave", () => {
    const model = monaco.editor.createModel("[1, 2]", "json");
    const { editor, host } = standIn(model);
    const follower = followTextSize(editor, monaco);
    // Small enough once it replaces the selected text: nothing switches.
    replace(model, "x".repeat(LARGE_TEXT_CHARS - 10));
    editor.setSelections([model.getFullModelRange()]);
    expect(pasteEvent(host, "y".repeat(100))).toEqual([true]);
    // The editor's own handler already sees the switch, while the old text is still there.
    editor.setSelections([{ startLineNumber: 1, startColumn: 1, endLineNumber: 1, endColumn: 1 }]);
    expect(pasteEvent(host, "y".repeat(100))).toEqual([false]);
    follower.before(10);
    expect(colours(model)).toBe(true);
    follower.before(LARGE_TEXT_CHARS);
    expect(colours(model)).toBe(false);
    follower.stop();
    expect(pasteEvent(host, "y".repeat(LARGE_TEXT_CHARS))).toEqual([true]);
    model.dispose();
  });

  it("puts a large paste in through the editor's paste command, read once, unless an editor copied it", () => {
    const model = monaco.editor.createModel("[1, 2]", "json");
    const { editor, host, pasted } = standIn(model);
    const follower = followTextSize(editor, monaco);
    const reads: string[] = [];
    const paste = (text: string) => {
      const area = host.appendChild(document.createElement("textarea"));
      let areaSaw = false;
      area.addEventListener("paste", () => (areaSaw = true));
      const event = new Event("paste", { bubbles: true, cancelable: true });
      Object.defineProperty(event, "clipboardData", { value: { getData: (kind: string) => (reads.push(kind), kind === "text/plain" ? text : "") } });
      area.dispatchEvent(event);
      area.remove();
      host.seen.length = 0;
      return { areaSaw, prevented: event.defaultPrevented, pasted: pasted.splice(0), reads: reads.splice(0) };
    };
    const copy = (from: HTMLElement) => from.dispatchEvent(new Event("copy", { bubbles: true }));

    expect(paste("x".repeat(10))).toEqual({ areaSaw: true, prevented: false, pasted: [], reads: ["text/plain"] });
    const big = "y".repeat(LARGE_TEXT_CHARS);
    expect(paste(big)).toEqual({ areaSaw: false, prevented: true, pasted: [`keyboard paste ${big.length}`], reads: ["text/plain"] });

    // A copy inside a code editor, then one elsewhere on the page.
    const inEditor = document.body.appendChild(Object.assign(document.createElement("div"), { className: "monaco-editor" }));
    copy(inEditor.appendChild(document.createElement("textarea")));
    expect(paste(big)).toMatchObject({ areaSaw: true, prevented: false, pasted: [] });
    copy(document.body);
    expect(paste(big)).toMatchObject({ areaSaw: false, pasted: [`keyboard paste ${big.length}`] });
    follower.stop();
    inEditor.remove();
    model.dispose();
  });
});

describe("a large paste over many lines lands in slices", () => {
  it.each([
    { text: "ab\ncd\nef\n", size: 3, slices: ["ab\n", "cd\n", "ef\n"] },
    { text: "abcd\r\nef\r\ngh", size: 5, slices: ["abcd\r\n", "ef\r\n", "gh"] },
    { text: "a\nbcdefgh\ni", size: 3, slices: ["a\nbcdefgh\n", "i"] },
    { text: "abcdefgh", size: 3, slices: ["abcdefgh"] },
    { text: "abcdef\n", size: 3, slices: ["abcdef\n"] },
    // Small first, doubling up to the full size; the last line on its own.
    { text: "a\nb\nc\nd\ne\nf\ng\nh\ni\nj\n", size: 8, first: 1, slices: ["a\n", "b\n", "c\nd\n", "e\nf\ng\nh\n", "i\n", "j\n"] },
    { text: "ab\ncd\nef\n", size: 3, first: 6, slices: ["ab\n", "cd\n", "ef\n"] },
  ])("cuts $text only after line ends", ({ text, size, first, slices }) => {
    expect(lineSlices(text, size, first)).toEqual(slices);
  });

  const turn = () => new Promise((done) => setTimeout(done));
  const lines = (eol: string) => `  "key": "value",${eol}`.repeat(40_000);
  const caret = (line: number, column: number) => ({ startLineNumber: line, startColumn: column, endLineNumber: line, endColumn: column });
  function pasting(initial: string) {
    // The text typed just before, its undo step still open.
    const model = monaco.editor.createModel("", "json");
    model.pushEditOperations([], [{ range: caret(1, 1), text: initial }], () => null);
    const { editor, host, options, pasted } = standIn(model);
    editor.setSelections([caret(1, 1)]);
    const follower = followTextSize(editor, monaco);
    // What the editor's owner writes, as the code editor does on each change.
    const reported: string[] = [];
    editor.onDidChangeModelContent(() => {
      if (!follower.pasting()) reported.push(model.getValue());
    });
    const paste = (text: string) => {
      const area = host.appendChild(document.createElement("textarea"));
      const event = new Event("paste", { bubbles: true, cancelable: true });
      Object.defineProperty(event, "clipboardData", { value: { getData: () => text } });
      area.dispatchEvent(event);
      area.remove();
      return event.defaultPrevented;
    };
    const settle = async () => {
      while (follower.pasting()) await turn();
    };
    return { model, editor, options, follower, reported, paste, settle, pasted };
  }

  it.each([
    { name: "into an empty editor", initial: "", selection: caret(1, 1), text: lines("\n") },
    { name: "over a selection", initial: '{\n  "a": [1, 2],\n  "b": 3\n}', selection: { startLineNumber: 2, startColumn: 8, endLineNumber: 3, endColumn: 9 }, text: lines("\n") },
    { name: "at a caret inside a line, with CRLF", initial: "abc\ndef", selection: caret(2, 2), text: lines("\r\n") },
  ])("$name: the same text and caret as one edit, one undo step, input refused meanwhile", async ({ initial, selection, text }) => {
    const { model, editor, options, follower, reported, paste, settle, pasted } = pasting(initial);
    const whole = monaco.editor.createModel(initial, "json");
    const wholeCaret = whole.pushEditOperations([], [{ range: selection, text }], (inverse) => [monaco.Selection.fromPositions(inverse[0].range.getEndPosition())]);
    editor.setSelections([selection]);

    expect(paste(text)).toBe(true);
    expect(options.readOnly).toBe(true);
    await turn();
    const part = model.getValue();
    expect(part.length).toBeGreaterThan(initial.length);
    expect(part).not.toBe(whole.getValue());
    // Between slices: another paste is swallowed, a typed edit refused.
    expect(paste("x".repeat(LARGE_TEXT_CHARS))).toBe(true);
    expect(editor.executeEdits("keyboard", [{ range: caret(1, 1), text: "x" }])).toBe(false);
    expect(model.getValue()).toBe(part);

    await settle();
    expect(model.getValue()).toBe(whole.getValue());
    expect(editor.getSelections()).toEqual(wholeCaret);
    expect(options.readOnly).toBe(false);
    expect(pasted).toEqual([]);
    expect(reported).toEqual([whole.getValue()]);

    (model as unknown as { undo(): void }).undo();
    expect(model.getValue()).toBe(initial);
    (model as unknown as { redo(): void }).redo();
    expect(model.getValue()).toBe(whole.getValue());
    follower.stop();
    model.dispose();
    whole.dispose();
  });

  it("puts a one-line paste in whole after the paste event, input refused until then, one undo step", async () => {
    const { model, editor, options, reported, paste, settle, pasted, follower } = pasting("[]");
    editor.setSelections([{ startLineNumber: 1, startColumn: 2, endLineNumber: 1, endColumn: 2 }]);
    const oneLine = `${"1,".repeat(LARGE_TEXT_CHARS / 2)}1`;
    expect(paste(oneLine)).toBe(true);
    expect(model.getValue()).toBe("[]");
    expect(options.readOnly).toBe(true);
    expect(editor.executeEdits("keyboard", [{ range: caret(1, 1), text: "x" }])).toBe(false);

    await settle();
    expect(model.getValue()).toBe(`[${oneLine}]`);
    expect(editor.getSelections()).toEqual([monaco.Selection.fromPositions({ lineNumber: 1, column: oneLine.length + 2 })]);
    expect(options.readOnly).toBe(false);
    expect(pasted).toEqual([]);
    expect(reported).toEqual([`[${oneLine}]`]);
    (model as unknown as { undo(): void }).undo();
    expect(model.getValue()).toBe("[]");
    follower.stop();
    model.dispose();
  });

  it("leaves multi-caret pastes to the editor's paste command", () => {
    const { model, editor, follower, paste, pasted } = pasting("");
    editor.setSelections([caret(1, 1), caret(1, 2)]);
    paste(lines("\n"));
    expect(pasted).toEqual([`keyboard paste ${lines("\n").length}`]);
    expect(follower.pasting()).toBe(false);
    follower.stop();
    model.dispose();
  });

  it("leaves a paste into a read-only editor to the editor's paste command, which refuses it", () => {
    const { model, options, follower, paste, pasted } = pasting("[]");
    options.readOnly = true;
    paste(lines("\n"));
    expect(pasted).toEqual([`keyboard paste ${lines("\n").length}`]);
    expect(follower.pasting()).toBe(false);
    expect(model.getValue()).toBe("[]");
    follower.stop();
    model.dispose();
  });

  it.each([
    { name: "a new value for the editor", cut: (f: ReturnType<typeof pasting>) => (f.follower.before(5), f.model.setValue("fresh")), text: "fresh" },
    { name: "the editor going away", cut: (f: ReturnType<typeof pasting>) => f.follower.stop(), text: null },
  ])("stops at $name, and no part of the paste is reported", async ({ cut, text }) => {
    const f = pasting("[]");
    f.paste(lines("\n"));
    await turn();
    cut(f);
    const after = f.model.getValue();
    for (let i = 0; i < 4; i++) await turn();
    expect(f.model.getValue()).toBe(after);
    expect(f.follower.pasting()).toBe(false);
    expect(f.options.readOnly).toBe(false);
    expect(f.reported).toEqual(text === null ? [] : [text]);
    f.follower.stop();
    f.model.dispose();
  });
});
