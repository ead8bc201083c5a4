import { beforeAll, describe, expect, it } from "vitest";
import type { Monaco, MonacoEditor } from "./monacoSeam";
import { followTextSize, LARGE_TEXT_CHARS, SMALL_AGAIN_CHARS } from "./largeText";

// The editor library's real models; the widget itself needs a canvas, so a stand-in holds the
// model and its options as the editor does.
let monaco: Monaco;
beforeAll(async () => {
  monaco = (await import("monaco-editor/esm/vs/editor/editor.api.js")) as unknown as Monaco;
});

type Model = ReturnType<Monaco["editor"]["createModel"]>;

function standIn(first: Model) {
  let model: Model | null = first;
  const options: Record<string, unknown> = {
    matchBrackets: "always",
    stickyScroll: { enabled: true, maxLineCount: 5, defaultModel: "outlineModel", scrollWithEditor: true },
    pasteAs: { enabled: true, showPasteSelector: "afterPaste" },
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
    getSelections: () => selections,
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
