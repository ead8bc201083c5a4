import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { setTheme } from "../theme";
import {
  __setMonacoForTests,
  capTokenizedLines,
  deferDefines,
  defineMirevoxThemes,
  editorOverflowNode,
  installMonacoCancelGuard,
  isMonacoCancellation,
  loadBundleParts,
  loadMonaco,
  loadedMonaco,
  readPalette,
  themeData,
  useMonacoCancelGuard,
  withAlpha,
} from "./monacoSetup";
import type { Monaco } from "./monacoSetup";
import type * as MonacoApi from "monaco-editor";
import { ResponseMonacoEditor } from "./response/ResponseBody";
import "../messages";

type TokensProvider = Parameters<Monaco["languages"]["setTokensProvider"]>[1];

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("code editor set-up", () => {
  it.each([
    [{ name: "CancellationError", message: "x" }, true],
    [{ name: "Canceled", message: "Canceled" }, true],
    [{ name: "Canceled", message: "other" }, false],
    ["Canceled", false],
    [null, false],
  ])("%j is a cancellation: %s", (reason, yes) => {
    expect(isMonacoCancellation(reason)).toBe(yes);
  });

  it("gives each editor its own overflow node under the body, inside one parent that carries the editor's look", () => {
    setTheme("dark");
    const a = editorOverflowNode();
    const b = editorOverflowNode();
    const root = a.parentElement!;
    expect(b.parentElement).toBe(root);
    expect(a).not.toBe(b);
    expect(root.parentElement).toBe(document.body);
    expect([...root.classList]).toEqual(expect.arrayContaining(["monaco-editor", "vs-dark"]));
    setTheme("light");
    expect(root.classList.contains("vs")).toBe(true);
    expect(root.classList.contains("vs-dark")).toBe(false);
    // A page whose body was replaced (a test, a reload of the frame) gets the parent back.
    root.remove();
    const c = editorOverflowNode();
    expect(c.parentElement!.parentElement).toBe(document.body);
    expect(c.parentElement!.classList.contains("vs")).toBe(true);
    setTheme("dark");
    expect(c.parentElement!.classList.contains("vs-dark")).toBe(true);
    a.remove();
    b.remove();
    c.remove();
  });

  it("loads no editor while none is on screen", async () => {
    vi.useFakeTimers();
    function MainAreaProbe() {
      useMonacoCancelGuard();
      return null;
    }
    render(<MainAreaProbe />);
    await act(() => vi.advanceTimersByTimeAsync(2000));
    expect(document.querySelector('script[src$="/loader.js"]')).toBeNull();
  });

  it("holds the bundle's definitions while it runs, hands them on in order a turn at a time, then passes later ones straight on", async () => {
    vi.useFakeTimers();
    const passed: unknown[] = [];
    const real = Object.assign((id: unknown) => void passed.push(id), { amd: { jQuery: true } });
    const w: { define?: (id: unknown) => unknown } = { define: real };
    const held = deferDefines(w, 0);
    expect((w.define as typeof real).amd).toBe(real.amd);
    w.define!("a");
    w.define!("b");
    let settled = false;
    void held.passed().then(() => (settled = true));
    expect(passed).toEqual([]);
    vi.advanceTimersToNextTimer();
    expect(passed).toEqual(["a"]);
    // Arriving while others wait: after them.
    w.define!("c");
    vi.runAllTimers();
    expect(passed).toEqual(["a", "b", "c"]);
    await Promise.resolve();
    expect(settled).toBe(true);
    held.stop();
    w.define!("d");
    expect(passed).toEqual(["a", "b", "c", "d"]);
  });

  it("loads the bundle's parts in order, each in a task of its own, while their names are free", async () => {
    vi.useFakeTimers();
    const loaded: string[] = [];
    let pending: (() => void) | null = null;
    const load = (src: string) => new Promise<void>((resolve) => ((pending = resolve), loaded.push(src)));
    const parts = { count: 3, globals: ["ne", "se"] };
    const settle = async () => {
      for (let i = 0; i < 10; i++) await Promise.resolve();
    };
    const done = loadBundleParts({}, "/vs", parts, load);
    for (let i = 0; i < 3; i++) {
      await settle();
      expect(loaded.length).toBe(i + 1);
      pending!();
      // The next part waits for a task of its own.
      await settle();
      expect(loaded.length).toBe(i + 1);
      await vi.advanceTimersToNextTimerAsync();
    }
    await expect(done).resolves.toBe(true);
    expect(loaded).toEqual(["/vs/editor/editor.main.part0.js", "/vs/editor/editor.main.part1.js", "/vs/editor/editor.main.part2.js"]);
    // A name already on the page, or a build without parts: the bundle loads whole.
    await expect(loadBundleParts({ se: 1 }, "/vs", parts, load)).resolves.toBe(false);
    await expect(loadBundleParts({}, "/vs", { count: 0, globals: [] }, load)).resolves.toBe(false);
    expect(loaded.length).toBe(3);
  });

  it.each([
    ["with", true],
    ["without", false],
  ])("loads the bundle, then starts the editor's services, sets its theme, takes its styles, looks up its font's bold and italic faces, reads its font's faces and measures it, each in a task of its own (%s the font's modules)", async (_, fontModules) => {
    vi.useFakeTimers();
    document.querySelector("[data-testid=editor-overflow]")?.remove();
    const steps: string[] = [];
    const w = window as unknown as { define?: unknown; require?: unknown; monaco?: unknown; MonacoEnvironment?: unknown };
    const monaco = {
      languages: {},
      editor: {
        defineTheme: () => steps.push("theme"),
        colorize: () => (steps.push("styles"), Promise.resolve("")),
        setTheme: (name: string) => steps.push(name),
      },
    };
    const modules = {
      FontMeasurements: { readFontInfo: () => steps.push("font") },
      BareFontInfo: { _create: () => ({}) },
      PixelRatio: { getInstance: () => ({ value: 1 }) },
      EditorFontLigatures: { OFF: "" },
      EditorFontVariations: { OFF: "" },
      CharWidthRequest: class {
        constructor(
          readonly chr: string,
          readonly type: number,
        ) {}
      },
      readCharWidths: (_w: unknown, _bare: unknown, requests: { type: number }[]) => steps.push(["regular", "italic", "bold"][requests[0].type]),
      // As the editor's own: the font's regular face.
      applyFontInfo: (node: HTMLElement) => {
        node.style.fontWeight = "normal";
        faces.push(node);
        steps.push("face");
      },
    };
    const faces: HTMLElement[] = [];
    let onLoad = () => {};
    w.define = (id: string) => {
      steps.push(id);
      if (id !== "vs/editor/editor.main") return;
      w.monaco = monaco;
      onLoad();
    };
    w.require = Object.assign(
      (deps: string[] | string, loaded: () => void) => {
        if (typeof deps === "string") {
          if (fontModules) return modules;
          throw new Error(`no ${deps}`);
        }
        onLoad = loaded;
        // The bundle's script, defining its modules one after another.
        (w.define as (id: string) => void)("vs/base/common");
        (w.define as (id: string) => void)("vs/editor/editor.main");
      },
      { config() {} },
    );
    try {
      const settle = async () => {
        for (let i = 0; i < 10; i++) await Promise.resolve();
      };
      const done = loadMonaco();
      await settle();
      // The bundle has run; its modules wait for a turn.
      expect(steps).toEqual([]);
      const after: string[][] = [];
      while (!loadedMonaco()) {
        vi.advanceTimersToNextTimer();
        await settle();
        after.push(steps.splice(0));
      }
      expect(after.filter((s) => s.length > 0)).toEqual([
        ["vs/base/common", "vs/editor/editor.main"],
        ["theme", "theme"],
        ["mirevox-dark"],
        ["styles"],
        ...(fontModules ? [["face"], ["face"], ["regular"], ["bold"], ["italic"], ["font"]] : []),
      ]);
      expect(faces.map((node) => [node.style.fontWeight, node.style.fontStyle, node.isConnected])).toEqual(
        fontModules
          ? [
              ["bold", "", false],
              ["normal", "italic", false],
            ]
          : [],
      );
      expect(document.querySelector("[data-testid=editor-overflow]")).not.toBeNull();
      await expect(done).resolves.toBe(monaco);
    } finally {
      __setMonacoForTests(null);
      delete w.define;
      delete w.require;
      delete w.monaco;
      delete w.MonacoEnvironment;
    }
  });

  it("leaves a line past the tokenizer's cap uncoloured, carrying the state across it", async () => {
    const monaco = (await import("monaco-editor/esm/vs/editor/editor.api.js")) as unknown as Monaco;
    // The editor's theme service, which colours the tokens, asks the page for high contrast.
    vi.stubGlobal("matchMedia", () => ({ matches: false, addEventListener() {}, removeEventListener() {} }));
    const languages = { ...monaco.languages };
    capTokenizedLines(languages, 20);
    class Depth {
      constructor(readonly n: number) {}
      clone() {
        return new Depth(this.n);
      }
      equals(other: unknown) {
        return other instanceof Depth && other.n === this.n;
      }
    }
    const read: string[] = [];
    monaco.languages.register({ id: "capped" });
    languages.setTokensProvider("capped", {
      getInitialState: () => new Depth(0),
      tokenize(line, state) {
        read.push(line);
        const depth = (state as Depth).n + (line.startsWith("[") ? 1 : 0);
        return { tokens: [{ startIndex: 0, scopes: "delimiter" }, { startIndex: 1, scopes: `depth${depth}` }], endState: new Depth(depth) };
      },
    });
    const long = `[${"1,".repeat(20)}1]`;
    const lines = monaco.editor.tokenize(`[1\n${long}\n[2`, "capped");
    expect(read).toEqual(["[1", "[2"]);
    expect(lines.map((tokens) => tokens.map((t) => t.type))).toEqual([["delimiter", "depth1"], [""], ["delimiter", "depth2"]]);
    vi.unstubAllGlobals();
  });

  it("puts its own tokenizer in place of the JSON language's, under the same cap", () => {
    const registered = new Map<string, TokensProvider>();
    const languages = {
      setTokensProvider: (id: string, provider: TokensProvider) => {
        registered.set(id, provider);
        return { dispose() {} };
      },
    } as unknown as Monaco["languages"];
    capTokenizedLines(languages, 20);
    const theirs = { getInitialState: () => ({ clone: () => theirs.getInitialState(), equals: () => true }), tokenize: vi.fn(() => ({ tokens: [], endState: theirs.getInitialState() })) };
    languages.setTokensProvider("json", theirs);
    languages.setTokensProvider("other", theirs);
    const json = registered.get("json") as MonacoApi.languages.TokensProvider;
    const first = json.tokenize('{"a": [1,', json.getInitialState());
    expect(first.tokens.map((t) => `${t.startIndex}:${t.scopes}`)).toEqual([
      "0:delimiter.bracket.json",
      "1:string.key.json",
      "4:delimiter.colon.json",
      "5:",
      "6:delimiter.array.json",
      "7:number.json",
      "8:delimiter.comma.json",
    ]);
    const open = first.endState;
    expect(json.tokenize(`"${"x".repeat(20)}"`, open)).toEqual({ tokens: [{ startIndex: 0, scopes: "" }], endState: open });
    expect(json.tokenize('"b"', open).tokens[0].scopes).toBe("string.value.json");
    expect(theirs.tokenize).not.toHaveBeenCalled();
    (registered.get("other") as MonacoApi.languages.TokensProvider).tokenize("x", theirs.getInitialState());
    expect(theirs.tokenize).toHaveBeenCalledTimes(1);
  });

  it("counts and swallows the editor's cancellations only", () => {
    const target = new EventTarget() as unknown as Window & { __mvMonacoCanceled?: number };
    installMonacoCancelGuard(target);
    installMonacoCancelGuard(target);
    const fire = (reason: unknown) => {
      const event = new Event("unhandledrejection", { cancelable: true }) as Event & { reason: unknown };
      event.reason = reason;
      target.dispatchEvent(event);
      return event.defaultPrevented;
    };
    expect(fire({ name: "Canceled", message: "Canceled" })).toBe(true);
    expect(fire({ name: "Canceled", message: "boom" })).toBe(false);
    expect(target.__mvMonacoCanceled).toBe(1);
  });

  it("builds the themes from the page's tokens, with fallbacks and alpha on hex colours", () => {
    const palette = readPalette("light", (prop) => (prop === "--mv-accent" ? " #123456 " : ""));
    expect(palette.accent).toBe("#123456");
    expect(palette.bg).toBe("#eef0f4");
    const theme = themeData("vs", palette);
    expect(theme.colors["editor.selectionBackground"]).toBe("#1234563d");
    expect(theme.rules).toContainEqual({ token: "string.key.json", foreground: "9cdcfe" });
    expect(withAlpha("rgb(1, 2, 3)", "66")).toBe("rgb(1, 2, 3)");
  });

  it("defines the themes again only when the look or the loaded editor changed", () => {
    const editorLib = () => ({ languages: {}, editor: { defineTheme: vi.fn() } });
    const defined = (lib: ReturnType<typeof editorLib>) => lib.editor.defineTheme.mock.calls.map(([name, data]) => [name, data.colors["editor.selectionBackground"]]);
    const first = editorLib();
    const root = document.documentElement.style;
    root.setProperty("--mv-accent", "#123456");
    setTheme("dark");
    defineMirevoxThemes(first as unknown as Monaco);
    defineMirevoxThemes(first as unknown as Monaco);
    // The shown theme takes the page's tokens, the other its fallbacks.
    expect(defined(first)).toEqual([["mirevox-dark", "#1234563d"], ["mirevox-light", "#2f7ff03d"]]);
    setTheme("light");
    defineMirevoxThemes(first as unknown as Monaco);
    expect(defined(first).slice(2)).toEqual([["mirevox-dark", "#5b9dff3d"], ["mirevox-light", "#1234563d"]]);
    root.setProperty("--mv-accent", "#654321");
    defineMirevoxThemes(first as unknown as Monaco);
    expect(defined(first).slice(4)).toEqual([["mirevox-dark", "#5b9dff3d"], ["mirevox-light", "#6543213d"]]);
    const second = editorLib();
    defineMirevoxThemes(second as unknown as Monaco);
    expect(defined(second)).toHaveLength(2);
    root.removeProperty("--mv-accent");
  });

  it("gives way to the plain block for good when the editor has not mounted after 5 s", () => {
    vi.useFakeTimers();
    const onReady = vi.fn();
    render(<ResponseMonacoEditor formattedText={"a\n  b"} language="json" oversized={false} onReady={onReady} />);
    expect(screen.getByText("Loading editor…")).toBeTruthy();
    act(() => void vi.advanceTimersByTime(4999));
    expect(screen.queryByTestId("editor-fallback")).toBeNull();
    act(() => void vi.advanceTimersByTime(1));
    expect(screen.getByTestId("editor-fallback").textContent).toBe("no editor");
    expect(screen.getByTestId("response-body").textContent).toBe("a\n  b");
    expect(onReady).toHaveBeenCalled();
  });
});
