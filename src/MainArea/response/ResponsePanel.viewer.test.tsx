import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setAppSetting } from "../../appSettings";
import { setPerfMode } from "../../perfMode";
import { __setMonacoForTests, type Monaco } from "../monacoSetup";
import { ResponsePanel } from "../ResponsePanel";
import { LARGE_TEXT_CHARS } from "../editor/largeText";
import { SPLIT_MOUNT_ABOVE_CHARS } from "./ResponseBody";
import type { ResponseState } from "../sendRun";
import "../../messages";
// @ts-expect-error the editor library ships no types for its internals
import { PieceTreeTextBufferBuilder } from "monaco-editor/esm/vs/editor/common/model/pieceTreeTextBuffer/pieceTreeTextBufferBuilder.js";

type BufferFactory = { create(eol: number): { textBuffer: { getLinesContent(): string[]; getEOL(): string } } };
const readFactory = (factory: BufferFactory) => {
  const { textBuffer } = factory.create(1);
  return textBuffer.getLinesContent().join(textBuffer.getEOL());
};

/** Just enough of the editor for the viewer: a model that can search, an editor that holds it. */
function fakeMonaco() {
  const created: { text: string; language: string }[] = [];
  const models: { getValue(): string; disposed: boolean; colours(): boolean; settingsChanged(): void }[] = [];
  const selections: unknown[] = [];
  const reveals: (number | undefined)[] = [];
  // What the editor library keeps in its global registries, and live editors.
  const registered = new Set<unknown>();
  const editors = new Set<unknown>();
  // The options of the last editor made, as its updates left them.
  let options: Record<string, unknown> = {};
  // Which of the features that go over the whole text the options leave on (the library has them on).
  const on = (value: unknown) => value !== false;
  const wholeText = () => {
    const { stickyScroll, links, minimap, unicodeHighlight } = options as Record<string, Record<string, unknown> | undefined>;
    return {
      stickyScroll: on(stickyScroll?.enabled),
      links: on(links),
      sectionHeaders: on(minimap?.showRegionSectionHeaders) || on(minimap?.showMarkSectionHeaders),
      unicodeHighlight: ["ambiguousCharacters", "invisibleCharacters", "nonBasicASCII"].some((flag) => on(unicodeHighlight?.[flag])),
    };
  };
  const monaco = {
    languages: {},
    editor: {
      defineTheme: vi.fn(),
      setTheme: vi.fn(),
      setModelLanguage: vi.fn(),
      createModel(source: string | BufferFactory, language: string) {
        const text = typeof source === "string" ? source : readFactory(source);
        created.push({ text, language });
        let value = text;
        // Bracket pair colours as the editor library's settings give them to every model.
        let colours = { enabled: true, independentColorPoolPerBracketType: false };
        const optionListeners = new Set<() => void>();
        const model = {
          getValue: () => value,
          getOptions: () => ({ bracketPairColorizationOptions: colours }),
          updateOptions(next: { bracketColorizationOptions?: typeof colours }) {
            if (next.bracketColorizationOptions) colours = next.bracketColorizationOptions;
            for (const listener of [...optionListeners]) listener();
          },
          onDidChangeOptions(listener: () => void) {
            optionListeners.add(listener);
            return { dispose: () => void optionListeners.delete(listener) };
          },
          colours: () => colours.enabled,
          // What the library does to a model when an editor's options change its settings.
          settingsChanged: () => model.updateOptions({ bracketColorizationOptions: { enabled: true, independentColorPoolPerBracketType: false } }),
          setValue: (v: string) => void (value = v),
          getLineCount: () => value.split("\n").length,
          getLineMaxColumn: (line: number) => value.split("\n")[line - 1].length + 1,
          // Appending is all the viewer edits.
          applyEdits([{ range, text }]: { range: { startLineNumber: number; startColumn: number }; text: string }[]) {
            const lines = value.split("\n");
            if (range.startLineNumber !== lines.length || range.startColumn !== lines.at(-1)!.length + 1) throw new Error("not at the end");
            value += text;
          },
          disposed: false,
          dispose() {
            model.disposed = true;
          },
          findMatches(term: string, _a: boolean, _b: boolean, _c: boolean, _d: null, _e: boolean, limit: number) {
            const out = [];
            const hay = value.toLowerCase();
            for (let at = hay.indexOf(term.toLowerCase()); at >= 0 && out.length < limit; at = hay.indexOf(term.toLowerCase(), at + 1)) out.push({ range: { at } });
            return out;
          },
        };
        models.push(model);
        return model;
      },
      create(_el: HTMLElement, made: { model: unknown }) {
        let model = made.model;
        options = { ...made };
        const editor = {
          getModel: () => model,
          setModel: (next: unknown) => void (model = next),
          dispose: () => void editors.delete(editor),
          addAction: vi.fn((action: unknown) => {
            registered.add(action);
            return { dispose: () => void registered.delete(action) };
          }),
          updateOptions(next: Record<string, unknown>) {
            options = { ...options, ...next };
          },
          setScrollPosition() {},
          setSelection: (r: unknown) => selections.push(r),
          revealRangeInCenter: (_r: unknown, scrollType?: number) => reveals.push(scrollType),
        };
        editors.add(editor);
        return editor;
      },
    },
  };
  return { monaco: monaco as unknown as Monaco, created, models, selections, reveals, registered, editors, wholeText };
}

const json = (chars: number) => `{"k":"${"x".repeat(chars - 8)}"}`;
const state = (over: Partial<ResponseState>): ResponseState => ({ loading: false, status: 200, time: 12, isSse: false, data: "", bodyFormat: "raw", ...over });

let fake: ReturnType<typeof fakeMonaco>;
let frames: (() => void)[] = [];
beforeEach(() => {
  localStorage.clear();
  setAppSetting("plainEditor", false);
  setAppSetting("respCopyLimitMb", 16);
  setPerfMode(false);
  fake = fakeMonaco();
  __setMonacoForTests(fake.monaco);
  frames = [];
  vi.spyOn(window, "requestAnimationFrame").mockImplementation((cb) => frames.push(() => cb(0)));
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  vi.useRealTimers();
  __setMonacoForTests(null);
});
const tick = () => act(() => frames.splice(0).forEach((f) => f()));

describe("response panel viewer", () => {
  it("holds a 600 KiB JSON behind the cover, mounts it pretty after two frames and its layout, lays it out in its editor a task and a frame later, then uncovers it", async () => {
    render(<ResponsePanel responseState={state({ data: json(614_400), contentType: "application/json" })} />);
    expect(screen.getByTestId("response-cover").textContent).toContain("Rendering 600.0 KB…");
    expect(fake.created).toHaveLength(0);
    tick();
    expect(fake.created).toHaveLength(0);
    tick();
    // The pretty text of a large body is laid out apart (a worker in the window).
    expect(fake.created).toHaveLength(0);
    expect(screen.getByTestId("response-cover")).toBeTruthy();
    await act(async () => {});
    expect(fake.created).toHaveLength(1);
    expect(fake.created[0].text.startsWith('{\n  "k"')).toBe(true);
    expect(fake.created[0].language).toBe("json");
    expect(fake.editors.size).toBe(0);
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    const [editor] = fake.editors as Set<{ getModel(): unknown }>;
    expect(editor.getModel()).toBeNull();
    expect(screen.getByTestId("response-cover")).toBeTruthy();
    tick();
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(editor.getModel()).toBe(fake.models[0]);
    expect(screen.queryByTestId("response-cover")).toBeNull();
  });

  it("builds a very large body's model and its editor in two tasks, under the cover, and drops a model left unattached", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const body = json(SPLIT_MOUNT_ABOVE_CHARS + 1);
    const { unmount } = render(<ResponsePanel responseState={state({ data: body, contentType: "application/json" })} />);
    tick();
    tick();
    expect(fake.created).toHaveLength(1);
    expect(fake.editors.size).toBe(0);
    expect(screen.getByTestId("response-cover")).toBeTruthy();
    act(() => void vi.advanceTimersByTime(0));
    expect(fake.editors.size).toBe(1);
    expect(screen.getByTestId("response-cover")).toBeTruthy();
    tick();
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(screen.queryByTestId("response-cover")).toBeNull();
    unmount();

    render(<ResponsePanel responseState={state({ data: body, contentType: "application/json" })} />);
    tick();
    tick();
    expect(fake.created).toHaveLength(2);
    cleanup();
    act(() => vi.runOnlyPendingTimers());
    expect(fake.models[1].disposed).toBe(true);
    expect(fake.editors.size).toBe(0);
  });

  it("builds the first editor of all in steps: its model and overflow node, after a frame the editor, after another its model", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const show = () => render(<ResponsePanel responseState={state({ data: '{"ok":true}', contentType: "application/json" })} />);
    const overflowNodes = () => document.querySelector("[data-testid=editor-overflow]")?.children.length ?? 0;
    const before = overflowNodes();
    const frame = async () => {
      tick();
      await act(() => vi.advanceTimersByTimeAsync(0));
    };
    __setMonacoForTests(fake.monaco, { pending: true });
    show();
    await act(async () => {});
    expect(fake.created).toHaveLength(1);
    expect(overflowNodes()).toBe(before + 1);
    act(() => void vi.advanceTimersByTime(0));
    expect(fake.editors.size).toBe(0);
    await frame();
    const [editor] = fake.editors as Set<{ getModel(): unknown }>;
    expect(editor.getModel()).toBeNull();
    expect(screen.getByText("Loading editor…")).toBeTruthy();
    act(() => void vi.advanceTimersByTime(0));
    expect(editor.getModel()).toBeNull();
    await frame();
    expect(editor.getModel()).toBe(fake.models[0]);
    expect(screen.queryByText("Loading editor…")).toBeNull();
    expect(overflowNodes()).toBe(before + 1);
    cleanup();
    expect(fake.models[0].disposed).toBe(true);
    expect(overflowNodes()).toBe(before);

    // Closed before the editor, or between the editor and its model: nothing is left behind.
    for (const framesFirst of [0, 1]) {
      __setMonacoForTests(fake.monaco, { pending: true });
      show();
      await act(async () => {});
      for (let i = 0; i < framesFirst; i++) await frame();
      expect(fake.editors.size).toBe(framesFirst);
      cleanup();
      await frame();
      await act(() => vi.advanceTimersByTimeAsync(200));
      expect(fake.models.at(-1)!.disposed).toBe(true);
      expect(fake.editors.size).toBe(0);
      expect(overflowNodes()).toBe(before);
    }
  });

  it("takes a very large body into the loaded editor's text buffer over several tasks, then lays the editor over it", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    vi.stubGlobal("require", (id: string) => (id.endsWith("/pieceTreeTextBufferBuilder") ? { PieceTreeTextBufferBuilder } : undefined));
    // Every slice takes longer than a task's share.
    let clock = 0;
    vi.spyOn(performance, "now").mockImplementation(() => (clock += 100));
    const body = `[${'{"id":1},'.repeat(SPLIT_MOUNT_ABOVE_CHARS / 8)}0]`;
    const { unmount } = render(<ResponsePanel responseState={state({ data: body, contentType: "application/json" })} />);
    tick();
    tick();
    let turns = 0;
    while (fake.created.length === 0 && turns < 100) {
      expect(fake.editors.size).toBe(0);
      expect(screen.getByTestId("response-cover")).toBeTruthy();
      tick();
      act(() => vi.advanceTimersToNextTimer());
      turns++;
    }
    expect(turns).toBeGreaterThan(1);
    expect(fake.created).toHaveLength(1);
    expect(fake.created[0].text === body).toBe(true);
    act(() => vi.advanceTimersToNextTimer());
    expect(fake.editors.size).toBe(1);
    tick();
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(screen.queryByTestId("response-cover")).toBeNull();
    unmount();

    // Gone before the last slice: no model is made.
    render(<ResponsePanel responseState={state({ data: body, contentType: "application/json" })} />);
    tick();
    tick();
    tick();
    act(() => vi.advanceTimersToNextTimer());
    cleanup();
    act(() => vi.runAllTimers());
    expect(fake.created).toHaveLength(1);
    expect(fake.editors.size).toBe(0);
  });

  it("gives a large text of many lines to its editor as its first slice, the rest a slice a task, and uncovers it whole; a text replaced meanwhile goes in whole", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    // Every slice takes longer than a task's share.
    let clock = 0;
    vi.spyOn(performance, "now").mockImplementation(() => (clock += 100));
    const body = "a line of the body\n".repeat(Math.ceil((2.5 * LARGE_TEXT_CHARS) / 19));
    render(<ResponsePanel responseState={state({ data: body, contentType: "text/plain" })} />);
    tick();
    tick();
    await act(async () => {});
    const [model] = fake.models;
    const head = model.getValue();
    expect(head.length).toBeLessThan(body.length);
    expect(body.startsWith(head) && body[head.length] === "\n").toBe(true);
    act(() => void vi.advanceTimersByTime(0));
    const [editor] = fake.editors as Set<{ getModel(): unknown }>;
    tick();
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(editor.getModel()).toBe(model);
    let turns = 0;
    while (screen.queryByTestId("response-cover") && turns < 20) {
      expect(model.getValue().length).toBeLessThan(body.length);
      await act(() => vi.advanceTimersToNextTimerAsync());
      turns++;
    }
    expect(turns).toBeGreaterThan(1);
    expect(model.getValue() === body).toBe(true);
    cleanup();

    // Raw pressed while the pretty text goes in.
    const list = `[${"1,".repeat(LARGE_TEXT_CHARS / 3)}1]`;
    render(<ResponsePanel responseState={state({ data: list, contentType: "application/json" })} />);
    tick();
    tick();
    await act(async () => {});
    act(() => void vi.advanceTimersByTime(0));
    tick();
    await act(() => vi.advanceTimersByTimeAsync(0));
    const pretty = fake.models[1];
    expect(pretty.getValue().startsWith("[\n  1,\n")).toBe(true);
    fireEvent.click(screen.getByTestId("view-raw"));
    await act(() => vi.runAllTimersAsync());
    expect(fake.models).toHaveLength(2);
    expect(pretty.getValue() === list).toBe(true);
    expect(screen.queryByTestId("response-cover")).toBeNull();
  });

  it.each([
    ["just under the large-text mark in one task", LARGE_TEXT_CHARS - 1, true],
    ["at the mark in steps", LARGE_TEXT_CHARS, false],
  ])("mounts a text %s", async (_name, chars, oneTask) => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    render(<ResponsePanel responseState={state({ data: "x".repeat(chars), contentType: "text/plain" })} />);
    tick();
    tick();
    await act(async () => {});
    expect(fake.created).toHaveLength(1);
    expect([...(fake.editors as Set<{ getModel(): unknown }>)].map((e) => e.getModel())).toEqual(oneTask ? [fake.models[0]] : []);
  });

  it("shows the same body in Turbo as a plain block without a cover", async () => {
    setPerfMode(true);
    render(<ResponsePanel responseState={state({ data: json(614_400), contentType: "application/json" })} />);
    expect(screen.queryByTestId("response-cover")).toBeNull();
    await act(async () => {});
    expect(screen.getByTestId("response-body").textContent?.startsWith(`{\n  "k": "xxx`)).toBe(true);
  });

  it("opens a body above the pretty-print limit raw, uncoloured past the Colour limit, with the oversized Pretty title", () => {
    render(<ResponsePanel responseState={state({ data: json(3 * 1048576), contentType: "application/json" })} />);
    expect(screen.getByTestId("view-raw").getAttribute("aria-checked")).toBe("true");
    expect(screen.getByTestId("view-pretty").getAttribute("title")).toBe("Pretty-print 3.0 MB on the main thread — this will pause the window for a moment.");
    tick();
    tick();
    expect(fake.created[0]).toEqual(expect.objectContaining({ language: "json" }));
    expect(fake.created[0].text.startsWith('{"k"')).toBe(true);
    cleanup();
    localStorage.setItem("mirevox.highlightLimit", "2m");
    render(<ResponsePanel responseState={state({ data: json(3 * 1048576), contentType: "application/json" })} />);
    tick();
    tick();
    expect(fake.created[1].language).toBe("plaintext");
  });

  it("opens small previewable bodies on Preview, large ones raw and covered when Preview is pressed", () => {
    const page = "<!DOCTYPE html><html><body><script>fetch('/x')</script></body></html>";
    render(<ResponsePanel responseState={state({ data: page, contentType: "text/html" })} />);
    const frame = screen.getByTitle("HTML Response Preview");
    expect(frame.getAttribute("sandbox")).toBe("");
    expect(frame.getAttribute("srcdoc")).toBe(page);
    expect(screen.queryByTestId("colour-picker")).toBeNull();
    cleanup();
    const big = `<html><body>${"<p>x</p>".repeat(400_000)}</body></html>`;
    render(<ResponsePanel responseState={state({ data: big, contentType: "text/html" })} />);
    expect(screen.getByTestId("view-raw").getAttribute("aria-checked")).toBe("true");
    fireEvent.click(screen.getByTestId("view-preview"));
    expect(screen.getByTestId("response-cover")).toBeTruthy();
    expect(screen.queryByTitle("HTML Response Preview")).toBeNull();
    tick();
    tick();
    expect(screen.getByTitle("HTML Response Preview")).toBeTruthy();
    expect(screen.queryByTestId("response-cover")).toBeNull();
  });

  it("shows a history body without a raw original as such, and a cut image as text", () => {
    render(<ResponsePanel responseState={state({ data: '{\n  "a": 1\n}', contentType: "application/json", bodyFormat: "pretty" })} />);
    expect(screen.getByTestId("from-history").textContent).toBe("from history");
    expect(screen.queryByTestId("view-pretty")).toBeNull();
    expect(screen.queryByTestId("view-raw")).toBeNull();
    cleanup();
    render(<ResponsePanel responseState={state({ data: "iVBORw0KGgo…", contentType: "image/png", bodyTruncated: true })} />);
    expect(screen.queryByTestId("view-preview")).toBeNull();
    expect(screen.queryByTestId("preview-image")).toBeNull();
  });

  it("copies only what the clipboard took, and nothing above the copy limit", async () => {
    const writeText = vi.fn().mockRejectedValueOnce(new Error("denied")).mockResolvedValue(undefined);
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    render(<ResponsePanel responseState={state({ data: "hello", contentType: "text/plain" })} />);
    const copy = screen.getByTestId("response-copy");
    await act(async () => fireEvent.click(copy));
    expect(copy.getAttribute("data-state")).toBe("warn");
    expect(copy.getAttribute("title")).toBe("The clipboard refused the copy");
    await act(async () => fireEvent.click(copy));
    expect(copy.getAttribute("data-state")).toBe("done");
    expect(copy.getAttribute("title")).toBe("Copied");
    cleanup();
    writeText.mockClear();
    setAppSetting("respCopyLimitMb", 1);
    render(<ResponsePanel responseState={state({ data: "x".repeat(1048577), contentType: "text/plain" })} />);
    const big = screen.getByTestId("response-copy");
    expect(big.getAttribute("title")).toBe("1.0 MB is too much to put on the clipboard — copying it would stall the window and may fail silently");
    await act(async () => fireEvent.click(big));
    expect(writeText).not.toHaveBeenCalled();
  });

  it("keeps one editor across sends, hidden under the pending skeleton, and leaves nothing registered when it goes", () => {
    const { rerender, unmount } = render(<ResponsePanel responseState={state({ data: "first", contentType: "text/plain" })} />);
    const editor = () => [...fake.editors][0] as { getModel(): { getValue(): string } };
    for (let i = 0; i < 3; i++) {
      rerender(<ResponsePanel responseState={state({ loading: true, status: null, data: null })} />);
      expect(screen.getByTestId("response-pending")).toBeTruthy();
      expect(screen.getByTestId("response-editor").closest("[hidden]")).not.toBeNull();
      rerender(<ResponsePanel responseState={state({ data: `answer ${i}`, contentType: "text/plain" })} />);
      expect(editor().getModel().getValue()).toBe(`answer ${i}`);
      expect([fake.created.length, fake.editors.size, fake.registered.size]).toEqual([1, 1, 1]);
    }
    unmount();
    expect([fake.editors.size, fake.registered.size]).toEqual([0, 0]);
  });

  it("shows the first send's wait without an editor, and no editor after a cancel that received nothing", () => {
    const { rerender } = render(<ResponsePanel responseState={state({ loading: true, status: null, data: null })} onCancel={() => {}} />);
    expect(screen.getByTestId("response-pending")).toBeTruthy();
    expect(fake.editors.size).toBe(0);
    rerender(<ResponsePanel responseState={state({ data: "x", contentType: "text/plain" })} />);
    expect(fake.editors.size).toBe(1);
    rerender(<ResponsePanel responseState={state({ loading: true, status: null, data: null })} />);
    rerender(<ResponsePanel responseState={state({ loading: false, cancelled: true, status: null, data: null })} />);
    expect(screen.getByTestId("response-cancelled")).toBeTruthy();
    expect(fake.editors.size).toBe(0);
  });

  it("builds no editor while a body arrives: the wait shows beside its headers until the body comes whole", () => {
    // Its headers are in, its body comes into the state only at its end.
    const { rerender } = render(<ResponsePanel responseState={state({ loading: true, data: "", contentType: "text/plain" })} onCancel={() => {}} />);
    expect(screen.getByTestId("response-pending").textContent).toContain("Reading the response…");
    expect(screen.getByTestId("response-tab-headers")).toBeTruthy();
    expect(fake.created).toHaveLength(0);
    rerender(<ResponsePanel responseState={state({ data: "whole body", contentType: "text/plain" })} />);
    expect(fake.created).toHaveLength(1);
    expect(screen.queryByTestId("response-pending")).toBeNull();
  });

  it("offers no save for a failed send and says why; a response's body can be saved", () => {
    render(<ResponsePanel responseState={state({ status: "Error", data: "Request error: connection refused", contentType: "text/plain" })} />);
    const save = screen.getByTestId("response-save") as HTMLButtonElement;
    expect(save.disabled).toBe(true);
    expect(save.title).toBe("The request failed, so there is no response body to save. Copy the error text instead, or fix the request and send it again.");
    expect((screen.getByTestId("response-copy") as HTMLButtonElement).disabled).toBe(false);
    cleanup();
    render(<ResponsePanel responseState={state({ status: 500, data: "boom", contentType: "text/plain" })} />);
    expect((screen.getByTestId("response-save") as HTMLButtonElement).disabled).toBe(false);
  });

  it("finds in full screen with the editor's own search, unmounting the panel's editor meanwhile", () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const body = Array.from({ length: 12 }, (_, i) => `Needle ${i}`).join("\n");
    render(<ResponsePanel responseState={state({ data: body, contentType: "text/plain" })} />);
    fireEvent.click(screen.getByTestId("response-fullscreen"));
    expect(screen.getByTestId("response-fullscreen-note").textContent).toBe("Showing full screen…");
    const find = screen.getByTestId("fullscreen-find");
    expect(find.getAttribute("placeholder")).toBe("Find…  Enter ↓  Shift+Enter ↑");
    fireEvent.change(find, { target: { value: "needle" } });
    expect(screen.queryByTestId("fullscreen-count")).toBeNull();
    act(() => void vi.advanceTimersByTime(120));
    expect(screen.getByTestId("fullscreen-count").textContent).toBe("1 / 12");
    fireEvent.keyDown(find, { key: "Enter" });
    fireEvent.keyDown(find, { key: "Enter" });
    expect(screen.getByTestId("fullscreen-count").textContent).toBe("3 / 12");
    fireEvent.keyDown(find, { key: "Enter", shiftKey: true });
    expect(screen.getByTestId("fullscreen-count").textContent).toBe("2 / 12");
    // Each match is jumped to (ScrollType.Immediate): a smooth scroll paints every frame between.
    expect(fake.reveals.length).toBeGreaterThan(0);
    expect(fake.reveals.every((type) => type === 1)).toBe(true);
    fireEvent.change(find, { target: { value: "absent" } });
    act(() => void vi.advanceTimersByTime(120));
    expect(screen.getByTestId("fullscreen-count").textContent).toBe("no results");
    fireEvent.keyDown(find, { key: "Escape" });
    expect(screen.queryByTestId("fullscreen")).toBeNull();
    expect(screen.queryByTestId("response-fullscreen-note")).toBeNull();
  });

  it("keeps the editor of a light body through the next send and gives it the new text", () => {
    const { rerender } = render(<ResponsePanel responseState={state({ data: '{"a":1}', contentType: "application/json" })} />);
    expect(fake.created).toHaveLength(1);
    rerender(<ResponsePanel responseState={{ loading: true, status: null, isSse: false, data: null, startedAt: Date.now() }} />);
    expect(screen.getByTestId("response-pending")).toBeTruthy();
    rerender(<ResponsePanel responseState={state({ data: '{"b":9007199254740993}', contentType: "application/json" })} />);
    expect(fake.created).toHaveLength(1);
    // The one editor's model now holds the new body, laid out as received.
    expect(fake.models[0].getValue()).toBe('{\n  "b": 9007199254740993\n}');
    expect(screen.getByTestId("response-editor").closest("[hidden]")).toBeNull();
  });

  it("builds the viewer's editor without the contributions for typing, and leaves them all to the next editor", () => {
    // The editor library's registry, as its widget reads it while it is built.
    const ids = ["editor.contrib.findController", "editor.contrib.folding", "editor.contrib.contextmenu", "editor.contrib.inlineCompletionsController", "editor.contrib.suggestController"];
    const registry = { getEditorContributions: () => ids.map((id) => ({ id })) };
    vi.stubGlobal("require", (id: string) => {
      if (id !== "vs/editor/browser/editorExtensions") throw new Error(`not loaded: ${id}`);
      return { EditorExtensionsRegistry: registry };
    });
    const built: string[][] = [];
    const create = fake.monaco.editor.create;
    fake.monaco.editor.create = (...args) => {
      built.push(registry.getEditorContributions().map((c) => c.id));
      return create(...args);
    };
    render(<ResponsePanel responseState={state({ data: '{"a":1}', contentType: "application/json" })} />);
    expect(built).toEqual([["editor.contrib.findController", "editor.contrib.folding", "editor.contrib.contextmenu"]]);
    // The request body editor's build, straight through the library.
    fake.monaco.editor.create(document.createElement("div"), {});
    expect(built[1]).toEqual(ids);
  });

  it("turns the features that go over the whole text off while the kept editor shows a large body, and on again for a small one", async () => {
    const all = (enabled: boolean) => ({ stickyScroll: enabled, links: enabled, sectionHeaders: enabled, unicodeHighlight: enabled });
    const { rerender } = render(<ResponsePanel responseState={state({ data: "small", contentType: "text/plain" })} />);
    expect(fake.wholeText()).toEqual(all(true));
    for (const [chars, enabled] of [[LARGE_TEXT_CHARS, false], [LARGE_TEXT_CHARS - 1, true]] as const) {
      rerender(<ResponsePanel responseState={state({ loading: true, status: null, data: null })} />);
      rerender(<ResponsePanel responseState={state({ data: "x".repeat(chars), contentType: "text/plain" })} />);
      tick();
      tick();
      await act(async () => {});
      expect(fake.models.at(-1)?.getValue()).toHaveLength(chars);
      expect([fake.editors.size, fake.wholeText()]).toEqual([1, all(enabled)]);
    }
  });

  it("keeps bracket pair colours off in the viewer's model, also when the editor library's settings put them back", async () => {
    render(<ResponsePanel responseState={state({ data: json(LARGE_TEXT_CHARS), contentType: "application/json" })} />);
    tick();
    tick();
    await act(async () => {});
    const [model] = fake.models;
    expect(model.colours()).toBe(false);
    model.settingsChanged();
    expect(model.colours()).toBe(false);
  });

  it("shows a cancelled exchange's status without a time", () => {
    render(<ResponsePanel responseState={{ loading: false, status: 200, isSse: false, data: "", cancelled: true }} />);
    expect(screen.getByTestId("response-status").textContent).toBe("200");
    expect(screen.getByTestId("response-cancelled-badge")).toBeTruthy();
  });

  it("finds in full screen in Turbo, where the body is plain text, and marks the match", () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    setPerfMode(true);
    const body = Array.from({ length: 12 }, (_, i) => `Needle ${i}`).join("\n");
    render(<ResponsePanel responseState={state({ data: body, contentType: "text/plain" })} />);
    fireEvent.click(screen.getByTestId("response-fullscreen"));
    const find = screen.getByTestId("fullscreen-find");
    fireEvent.change(find, { target: { value: "NEEDLE 1" } });
    act(() => void vi.advanceTimersByTime(120));
    // "Needle 1" and "Needle 10", "Needle 11".
    expect(screen.getByTestId("fullscreen-count").textContent).toBe("1 / 3");
    fireEvent.keyDown(find, { key: "Enter" });
    expect(screen.getByTestId("fullscreen-count").textContent).toBe("2 / 3");
    const hit = within(screen.getByTestId("fullscreen")).getByTestId("plain-find-hit");
    expect(hit.textContent).toBe("Needle 1");
    expect(hit.nextSibling?.textContent?.startsWith("0\nNeedle 11")).toBe(true);
    fireEvent.change(find, { target: { value: "absent" } });
    act(() => void vi.advanceTimersByTime(120));
    expect(screen.getByTestId("fullscreen-count").textContent).toBe("no results");
  });

  it("leaves no body as the engine's last match once the panel is gone", () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    setPerfMode(true);
    // The engine keeps the text of the last successful match (RegExp.input), here the body
    // find matched on: it would outlive its tab.
    const lastMatched = () => (RegExp as unknown as { input: string }).input;
    const head = `mv-${Math.random().toString(36).slice(2, 10)}`;
    const { unmount } = render(<ResponsePanel responseState={state({ data: `${head}\n${"Needle\n".repeat(20)}`, contentType: "text/plain" })} />);
    fireEvent.click(screen.getByTestId("response-fullscreen"));
    fireEvent.change(screen.getByTestId("fullscreen-find"), { target: { value: "needle" } });
    act(() => void vi.advanceTimersByTime(120));
    expect(screen.getByTestId("fullscreen-count").textContent).toBe("1 / 20");
    expect(lastMatched().startsWith(head)).toBe(true);
    unmount();
    expect(lastMatched().startsWith(head)).toBe(false);
  });

  it("says under the title when a variable's expansion reached its size bound", () => {
    render(<ResponsePanel responseState={state({ data: "{}", contentType: "application/json", expansionLimited: true })} />);
    expect(screen.getByTestId("response-expansion-limited").textContent).toBe("A variable grew past 8 MB as it expanded: some references were sent as written.");
  });
});
