// Everything about the code editor that happens once for the whole interface: loading it
// from the embedded assets, the two colour themes built from the interface's tokens, and a
// guard against its own cancellation noise.
import { useEffect, useState, useSyncExternalStore } from "react";
import type * as MonacoApi from "monaco-editor";
import editorParts from "virtual:mirevox-editor-parts";
import { editorFontOptions, subscribeAppSettings } from "../appSettings";
import { currentLocale } from "../i18n/store";
import { runSteps } from "../slicedWork";
import { getTheme, subscribeTheme } from "../theme";
import { jsonTokensProvider } from "./jsonTokens";
import type { TextBufferBuilder } from "./response/slicedModel";
import { packNewModel } from "./workerModelSync";

export type Monaco = typeof MonacoApi;
export type MonacoEditor = MonacoApi.editor.IStandaloneCodeEditor;

export const MV_THEME_DARK = "mirevox-dark";
export const MV_THEME_LIGHT = "mirevox-light";

/** The editor's files, served from the embedded asset table as plain AMD modules. */
export function monacoBaseUrl(): string {
  return `${window.location.origin}/monaco-editor/min/vs`;
}

interface AmdRequire {
  (deps: string[], onLoad: (...mods: unknown[]) => void, onError?: (err: unknown) => void): void;
  (id: string): unknown;
  config(options: Record<string, unknown>): void;
}

interface AmdDefine {
  (...args: unknown[]): unknown;
  amd?: unknown;
}

interface MonacoWindow {
  define?: AmdDefine;
  require?: AmdRequire;
  monaco?: Monaco;
  MonacoEnvironment?: unknown;
}

let loading: Promise<Monaco> | null = null;
let loaded: Monaco | null = null;

function amdRequire(deps: string[]): Promise<void> {
  const w = window as unknown as MonacoWindow;
  return new Promise((resolve, reject) => w.require!(deps, () => resolve(), reject));
}

function injectLoader(base: string): Promise<void> {
  const w = window as unknown as MonacoWindow;
  if (typeof w.require === "function" && typeof w.require.config === "function") return Promise.resolve();
  return loadScript(`${base}/loader.js`);
}

const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/** A task after the next frame, or after a while where no frame comes (a hidden window). */
export const afterFrame = () =>
  new Promise<void>((resolve) => {
    requestAnimationFrame(() => setTimeout(resolve, 0));
    setTimeout(resolve, 100);
  });

/**
 * The loader runs each module of the editor's bundle as the bundle defines it, so the bundle's
 * script held the page for hundreds of milliseconds. Its definitions are held while it runs and
 * handed on in order a turn at a time; after `stop`, later ones pass straight on. `passed`
 * settles once none is waiting.
 */
export function deferDefines(w: { define?: AmdDefine }, turnMs?: number): { stop(): void; passed(): Promise<void> } {
  const real = w.define;
  if (typeof real !== "function") return { stop() {}, passed: () => Promise.resolve() };
  const waiting: unknown[][] = [];
  const settled: (() => void)[] = [];
  let holding = true;
  let draining = false;
  const pass = () => {
    real(...waiting.shift()!);
    return waiting.length > 0;
  };
  const drained = () => {
    draining = false;
    for (const fn of settled.splice(0)) fn();
  };
  const define: AmdDefine = (...args) => {
    if (!holding && waiting.length === 0) return real(...args);
    waiting.push(args);
    if (draining) return undefined;
    draining = true;
    setTimeout(() => {
      runSteps(pass, drained, turnMs);
    }, 0);
    return undefined;
  };
  Object.assign(define, real);
  w.define = define;
  return {
    stop() {
      holding = false;
    },
    passed: () => (draining ? new Promise<void>((resolve) => settled.push(resolve)) : Promise.resolve()),
  };
}

function loadScript(src: string): Promise<void> {
  return new Promise((resolve, reject) => {
    const script = document.createElement("script");
    script.src = src;
    script.async = true;
    script.onload = () => resolve();
    script.onerror = () => reject(new Error(`${src} did not load`));
    document.head.appendChild(script);
  });
}

/**
 * The engine parses a script in one task, and the editor's bundle is one script of 3.7 MB. The
 * build also serves it in parts that, run in order, do what it does, and leave their top-level
 * names on the global object: where those names are free, the parts load one a task. Answers
 * whether they did; if not, the bundle loads whole.
 */
export async function loadBundleParts(
  w: object,
  base: string,
  parts: { count: number; globals: readonly string[] } = editorParts,
  load: (src: string) => Promise<void> = loadScript,
): Promise<boolean> {
  if (parts.count < 2 || parts.globals.some((name) => name in w)) return false;
  for (let i = 0; i < parts.count; i++) {
    await load(`${base}/editor/editor.main.part${i}.js`);
    await nextTask();
  }
  return true;
}

/** What the font's measure needs of the bundle's modules. */
interface FontModules {
  FontMeasurements: { readFontInfo(w: Window, bare: unknown): unknown };
  BareFontInfo: { _create(...args: unknown[]): unknown };
  PixelRatio: { getInstance(w: Window): { value: number } };
  EditorFontLigatures: { OFF: string };
  EditorFontVariations: { OFF: string };
  CharWidthRequest: new (chr: string, type: number) => unknown;
  readCharWidths(w: Window, bare: unknown, requests: unknown[]): void;
  applyFontInfo(node: HTMLElement, bare: unknown): void;
}

// The reader's request kinds (a constant enum in the bundle, so not exported by it).
const REGULAR = 0;
const ITALIC = 1;
const BOLD = 2;

/**
 * The editor's own measure of the editors' font, which it keeps for every later editor: read by the
 * first editor, it was a third of that editor's build. It is reached through the bundle's modules
 * (this pinned version's); without them the first editor measures as it always did. The font's
 * first use and that of its bold and italic faces each held the page for tens of milliseconds, so
 * each is read in a step of its own before the measure, which then finds them ready. Each read
 * styles its box in all three faces, and the page looks a face up the first time it styles
 * anything in it: the bold and italic faces are looked up first, a step each.
 */
function editorFontSteps(w: MonacoWindow): (() => void)[] {
  try {
    const modules = w.require as unknown as (id: string) => FontModules;
    const { FontMeasurements } = modules("vs/editor/browser/config/fontMeasurements");
    const { BareFontInfo } = modules("vs/editor/common/config/fontInfo");
    const { PixelRatio } = modules("vs/base/browser/pixelRatio");
    const { EditorFontLigatures, EditorFontVariations } = modules("vs/editor/common/config/editorOptions");
    const { CharWidthRequest, readCharWidths } = modules("vs/editor/browser/config/charWidthReader");
    const { fontFamily, fontSize } = editorFontOptions();
    // As the editor reads its options: weight, line height and spacing left to their defaults.
    const pixelRatio = PixelRatio.getInstance(window).value;
    const bare = BareFontInfo._create(fontFamily, "normal", fontSize, EditorFontLigatures.OFF, EditorFontVariations.OFF, 0, 0, pixelRatio, false);
    const read = (chars: string, type: number) => () => readCharWidths(window, bare, [...chars].map((c) => new CharWidthRequest(c, type)));
    const face = (style: Partial<CSSStyleDeclaration>) => () => {
      const node = document.createElement("div");
      modules("vs/editor/browser/config/domFontInfo").applyFontInfo(node, bare);
      Object.assign(node.style, { position: "absolute", top: "-50000px" }, style);
      node.textContent = "n";
      document.body.appendChild(node);
      try {
        void node.offsetWidth;
      } finally {
        node.remove();
      }
    };
    const steps = [
      face({ fontWeight: "bold" }),
      face({ fontStyle: "italic" }),
      read("n", REGULAR),
      read("ilm%", BOLD),
      read("ilm%", ITALIC),
      () => void FontMeasurements.readFontInfo(window, bare),
    ];
    return steps.map((step) => () => {
      try {
        step();
      } catch {
        // Left to the first editor.
      }
    });
  } catch {
    // Measured by the first editor instead.
    return [];
  }
}

/** Past this length a line is left uncoloured, as the editor's own tokenizers leave it (`maxTokenizationLineLength`). */
export const MAX_TOKENIZED_LINE_CHARS = 20000;

type TokensProvider = Parameters<Monaco["languages"]["setTokensProvider"]>[1];

/**
 * Tokens providers registered from now on leave lines past `maxChars` uncoloured. The JSON
 * language's own tokenizer reads a line whatever its length: a one-line body of 2 MB took it
 * over 100 ms, again on every key typed into it. The JSON language gets ours in its place
 * (`jsonTokens`), the same tokens with next to no garbage.
 */
export function capTokenizedLines(languages: Monaco["languages"], maxChars = MAX_TOKENIZED_LINE_CHARS): void {
  const set = languages.setTokensProvider;
  const cap = (provider: TokensProvider): TokensProvider => {
    if ("then" in provider) return provider.then(cap);
    if ("tokenizeEncoded" in provider || typeof provider.tokenize !== "function") return provider;
    const { tokenize } = provider;
    return {
      getInitialState: () => provider.getInitialState(),
      tokenize: (line, state) => (line.length >= maxChars ? { tokens: [{ startIndex: 0, scopes: "" }], endState: state } : tokenize.call(provider, line, state)),
    };
  };
  try {
    languages.setTokensProvider = (languageId, provider) => set.call(languages, languageId, cap(languageId === "json" ? jsonTokensProvider() : provider));
  } catch {
    // A namespace that cannot be changed keeps the tokenizers as they are.
  }
}

/** One of the editor's workers, which takes a long new model as one text (see `workerModelSync`). */
export function startEditorWorker(label: string): Worker {
  const worker = new Worker(new URL("./editorWorker.ts", import.meta.url), { name: label });
  const post = worker.postMessage.bind(worker) as (message: unknown, options?: unknown) => void;
  worker.postMessage = (message: unknown, options?: unknown) => post(packNewModel(message), options);
  return worker;
}

/** Loads the editor once; later calls share the same promise. */
export function loadMonaco(): Promise<Monaco> {
  if (loading) return loading;
  const base = monacoBaseUrl();
  const w = window as unknown as MonacoWindow;
  // Same-origin workers: the default would wrap them in a blob: URL, which the page's
  // policy refuses.
  w.MonacoEnvironment = { getWorker: (_id: string, label: string) => startEditorWorker(label) };
  loading = injectLoader(base)
    .then(async () => {
      w.require!.config({ paths: { vs: base } });
      if (currentLocale() === "fr") await amdRequire(["vs/nls.messages.fr"]).catch(() => undefined);
      const held = deferDefines(w);
      try {
        // Defined from the parts, the bundle is not fetched again once its definitions are on.
        if (await loadBundleParts(w, base)) await held.passed();
        await amdRequire(["vs/editor/editor.main"]);
      } finally {
        held.stop();
      }
      const monaco = w.monaco;
      if (!monaco) throw new Error("monaco did not define its namespace");
      // Before any editor: a language's tokenizer is registered when its first model is made.
      capTokenizedLines(monaco.languages);
      // What the first editor would do first of all, each in a task of its own: the first theme
      // starts the editor's services, our theme is set, the page takes the editor's styles, its
      // overflow root goes in, and the font is measured. Set first, our theme is in the editor's
      // style sheet when it goes in: set after, it rewrote the sheet, and the page restyled again.
      const steps = [
        () => defineMirevoxThemes(monaco),
        () => monaco.editor.setTheme(themeNameFor(getTheme())),
        () => void monaco.editor.colorize("", "plaintext", {}),
        () => void ensureOverflowRoot(),
      ];
      for (const step of steps) {
        await nextTask();
        step();
      }
      // The page takes the editor's styles in its next frame; the font is read after that.
      await afterFrame();
      for (const step of editorFontSteps(w)) {
        await nextTask();
        step();
      }
      await nextTask();
      loaded = monaco;
      return monaco;
    })
    .catch((err) => {
      loading = null;
      throw err;
    });
  return loading;
}

/** The editor if it has finished loading, so a mount can happen in the same task. */
export function loadedMonaco(): Monaco | null {
  return loaded;
}

/**
 * One of the loaded editor bundle's own modules (this pinned version's), or null where the bundle
 * has none by that id; what it holds is for the caller to check.
 */
export function bundleModule<T>(id: string): Partial<T> | null {
  const w = window as unknown as MonacoWindow;
  if (typeof w.require !== "function") return null;
  try {
    return (w.require(id) as Partial<T> | undefined) ?? null;
  } catch {
    return null;
  }
}

const BUFFER_BUILDER_MODULE = "vs/editor/common/model/pieceTreeTextBuffer/pieceTreeTextBufferBuilder";

/**
 * A new text buffer builder from the loaded editor, whose models also take what it finishes;
 * null when the loaded editor has no such module.
 */
export function newTextBufferBuilder(): TextBufferBuilder | null {
  if (!loaded) return null;
  const mod = bundleModule<{ PieceTreeTextBufferBuilder: new () => TextBufferBuilder }>(BUFFER_BUILDER_MODULE);
  return mod?.PieceTreeTextBufferBuilder ? new mod.PieceTreeTextBufferBuilder() : null;
}

/** What the editor's widget reads its contributions from when it is built. */
interface ContributionRegistry {
  getEditorContributions(): { id: string }[];
}

function contributionRegistry(): ContributionRegistry | null {
  const registry = bundleModule<{ EditorExtensionsRegistry: ContributionRegistry }>("vs/editor/browser/editorExtensions")?.EditorExtensionsRegistry;
  return typeof registry?.getEditorContributions === "function" ? registry : null;
}

/**
 * An editor with only the given contributions of the editor's own. The standalone `create` gives
 * no list, so its widget builds every one registered; the widget reads them once, while it is
 * built. Reached through the bundle's modules (this pinned version's); without them the editor
 * gets them all.
 */
export function createEditorWith(monaco: Monaco, host: HTMLElement, options: MonacoApi.editor.IStandaloneEditorConstructionOptions, contributions: ReadonlySet<string>): MonacoEditor {
  const registry = contributionRegistry();
  if (!registry) return monaco.editor.create(host, options);
  const all = registry.getEditorContributions;
  registry.getEditorContributions = () => all.call(registry).filter((c) => contributions.has(c.id));
  try {
    return monaco.editor.create(host, options);
  } finally {
    registry.getEditorContributions = all;
  }
}

/** Test seam: pretend the editor has loaded (or not, or is about to). */
export function __setMonacoForTests(monaco: Monaco | null, { pending = false } = {}): void {
  loaded = pending ? null : monaco;
  loading = monaco ? Promise.resolve(monaco) : null;
}

// ---- themes ---------------------------------------------------------------------------

const PALETTE = {
  bg: ["--mv-bg-well", "#eef0f4", "#0b0c10"],
  text: ["--mv-text", "#2c313b", "#d5d8e0"],
  dim: ["--mv-text-dim", "#5b6270", "#8b909d"],
  faint: ["--mv-text-faint", "#8990a0", "#616676"],
  border: ["--mv-border", "#e3e6ec", "#24262f"],
  borderStrong: ["--mv-border-strong", "#ccd1db", "#343746"],
  hover: ["--mv-bg-hover", "#eaeef6", "#20222d"],
  raised: ["--mv-bg-elevated", "#ffffff", "#1e2029"],
  accent: ["--mv-accent", "#2f7ff0", "#5b9dff"],
  danger: ["--mv-danger", "#d64b38", "#f27362"],
  key: ["--mv-syntax-key", "#9cdcfe", "#9cdcfe"],
  str: ["--mv-syntax-str", "#ce9178", "#ce9178"],
  num: ["--mv-syntax-num", "#b5cea8", "#b5cea8"],
  keyword: ["--mv-violet", "#c586c0", "#c586c0"],
} as const;

type Palette = Record<keyof typeof PALETTE, string>;

/** The palette from the page's custom properties of a theme, each with its fallback. */
export function readPalette(theme: "dark" | "light", read: (prop: string) => string = cssVar): Palette {
  const out = {} as Palette;
  for (const [role, [prop, light, dark]] of Object.entries(PALETTE) as [keyof Palette, readonly [string, string, string]][]) {
    const value = read(prop).trim();
    out[role] = value || (theme === "light" ? light : dark);
  }
  return out;
}

function cssVar(prop: string): string {
  if (typeof document === "undefined") return "";
  return getComputedStyle(document.documentElement).getPropertyValue(prop);
}

export function withAlpha(colour: string, alpha: string): string {
  return /^#[0-9a-f]{6}$/i.test(colour) ? `${colour}${alpha}` : colour;
}

const bare = (colour: string) => colour.replace(/^#/, "");

export function themeData(base: "vs" | "vs-dark", p: Palette): MonacoApi.editor.IStandaloneThemeData {
  return {
    base,
    inherit: true,
    rules: [
      { token: "string", foreground: bare(p.str) },
      { token: "string.key.json", foreground: bare(p.key) },
      { token: "string.value.json", foreground: bare(p.str) },
      { token: "number", foreground: bare(p.num) },
      { token: "keyword", foreground: bare(p.keyword) },
      { token: "comment", foreground: bare(p.faint), fontStyle: "italic" },
    ],
    colors: {
      "editor.background": p.bg,
      "editorGutter.background": p.bg,
      "editor.foreground": p.text,
      "editorLineNumber.foreground": p.faint,
      "editorLineNumber.activeForeground": p.dim,
      "editor.lineHighlightBackground": withAlpha(p.hover, "66"),
      "editor.lineHighlightBorder": "#00000000",
      "editorCursor.foreground": p.accent,
      "editor.selectionBackground": withAlpha(p.accent, "3d"),
      "editor.inactiveSelectionBackground": withAlpha(p.accent, "22"),
      "editorIndentGuide.background1": p.border,
      "editorWhitespace.foreground": p.border,
      "editorIndentGuide.activeBackground1": p.borderStrong,
      "editorWidget.background": p.raised,
      "editorSuggestWidget.background": p.raised,
      "editorHoverWidget.background": p.raised,
      "editorWidget.border": p.borderStrong,
      "editorSuggestWidget.border": p.borderStrong,
      "editorHoverWidget.border": p.borderStrong,
      "editorSuggestWidget.selectedBackground": withAlpha(p.accent, "2b"),
      "editorBracketMatch.background": withAlpha(p.accent, "2b"),
      "editorBracketMatch.border": p.accent,
      "editorError.foreground": p.danger,
      "scrollbarSlider.background": withAlpha(p.borderStrong, "88"),
      "scrollbarSlider.hoverBackground": withAlpha(p.borderStrong, "cc"),
      "scrollbarSlider.activeBackground": withAlpha(p.accent, "88"),
    },
  };
}

let definedFor: { monaco: Monaco; look: string } | null = null;

/**
 * Turns JSON diagnostics off, so large payloads are not validated in the background, then
 * defines both themes from the current tokens (a redefinition repaints open editors).
 * The tokens on the page are those of the theme on screen; the other theme takes its fallbacks.
 * Defining the shown theme again rewrites the editor's style sheet and restyles the whole page
 * (about 40 ms with a large body's viewer), so an unchanged look is not defined again.
 */
export function defineMirevoxThemes(monaco: Monaco): void {
  const shown = getTheme();
  const none = () => "";
  const dark = readPalette("dark", shown === "dark" ? cssVar : none);
  const light = readPalette("light", shown === "light" ? cssVar : none);
  const look = JSON.stringify([dark, light]);
  if (definedFor?.monaco === monaco && definedFor.look === look) return;
  definedFor = { monaco, look };
  const json = (monaco.languages as unknown as { json?: { jsonDefaults?: { setDiagnosticsOptions(o: unknown): void } } }).json;
  json?.jsonDefaults?.setDiagnosticsOptions({ validate: false, allowComments: true, schemas: [] });
  monaco.editor.defineTheme(MV_THEME_DARK, themeData("vs-dark", dark));
  monaco.editor.defineTheme(MV_THEME_LIGHT, themeData("vs", light));
}

export function themeNameFor(theme: unknown): string {
  return theme === "light" ? MV_THEME_LIGHT : MV_THEME_DARK;
}

function subscribeLook(fn: () => void): () => void {
  const a = subscribeTheme(() => fn());
  const b = subscribeAppSettings(fn);
  return () => {
    a();
    b();
  };
}

/** The theme name for the interface theme; repaints loaded editors when the theme or accent changes. */
export function useMonacoTheme(): string {
  const theme = useSyncExternalStore(subscribeTheme as (fn: () => void) => () => void, getTheme, getTheme);
  const name = themeNameFor(theme);
  const [version, setVersion] = useState(0);
  useEffect(() => subscribeLook(() => setVersion((v) => v + 1)), []);
  useEffect(() => {
    const monaco = loadedMonaco();
    if (!monaco) return;
    defineMirevoxThemes(monaco);
    monaco.editor.setTheme(name);
  }, [name, version]);
  return name;
}

// ---- overflow widgets -------------------------------------------------------------------

let overflowRoot: HTMLElement | null = null;

function paintOverflowRoot(): void {
  if (overflowRoot) overflowRoot.className = `monaco-editor mv-editor-overflow ${getTheme() === "light" ? "vs" : "vs-dark"}`;
}

/**
 * A node under the body for one editor's suggestions, hovers and hints. They are placed
 * against the window, and the main area contains its layout and paint (so a fixed box inside
 * it would be placed and clipped by the area): they live outside it. The editor's widget
 * styles and theme colours hang off `monaco-editor` and the theme's class, which the shared
 * parent carries. Each editor has its own child, since an editor takes focus inside its node
 * for its own. The caller removes the node with its editor.
 */
export function editorOverflowNode(): HTMLElement {
  const node = document.createElement("div");
  ensureOverflowRoot().appendChild(node);
  return node;
}

function ensureOverflowRoot(): HTMLElement {
  if (!overflowRoot?.isConnected) {
    if (!overflowRoot) subscribeTheme(() => paintOverflowRoot());
    overflowRoot = document.createElement("div");
    overflowRoot.dataset.testid = "editor-overflow";
    paintOverflowRoot();
    document.body.appendChild(overflowRoot);
  }
  return overflowRoot;
}

// ---- cancellation guard -------------------------------------------------------------

export function isMonacoCancellation(error: unknown): boolean {
  if (!error || typeof error !== "object") return false;
  const e = error as { name?: unknown; message?: unknown };
  return e.name === "CancellationError" || (e.name === "Canceled" && e.message === "Canceled");
}

/** Editors disposed with work in flight reject with cancellations; those are counted, not logged. */
export function installMonacoCancelGuard(target: Window = window): void {
  const w = target as Window & { __mvMonacoCancelGuard?: boolean; __mvMonacoCanceled?: number };
  if (w.__mvMonacoCancelGuard) return;
  w.__mvMonacoCancelGuard = true;
  w.__mvMonacoCanceled = 0;
  w.addEventListener("unhandledrejection", (event) => {
    if (!isMonacoCancellation(event.reason)) return;
    w.__mvMonacoCanceled = (w.__mvMonacoCanceled ?? 0) + 1;
    event.preventDefault();
  });
}

/**
 * Guards against the editor's cancellation noise once the main area shows. The editor itself
 * loads when an editor is first shown: a start with none on screen never pays its memory.
 */
export function useMonacoCancelGuard(): void {
  useEffect(() => {
    if (typeof window !== "undefined") installMonacoCancelGuard();
  }, []);
}
