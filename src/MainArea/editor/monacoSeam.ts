// How the editable code editor reaches Monaco. The app-wide loader registers itself here;
// until then a minimal loader reads Monaco from the embedded assets. Tests swap it.
import type * as MonacoApi from "monaco-editor";

export type Monaco = typeof MonacoApi;
export type MonacoEditor = MonacoApi.editor.IStandaloneCodeEditor;

interface AmdWindow {
  require?: ((deps: string[], ok: () => void, fail?: (e: unknown) => void) => void) & { config?(o: unknown): void };
  monaco?: Monaco;
  MonacoEnvironment?: unknown;
}

let pending: Promise<Monaco> | null = null;

function builtinLoader(): Promise<Monaco> {
  const w = window as unknown as AmdWindow;
  if (w.monaco) return Promise.resolve(w.monaco);
  if (pending) return pending;
  const base = `${window.location.origin}/monaco-editor/min/vs`;
  w.MonacoEnvironment ??= { getWorkerUrl: () => `${base}/base/worker/workerMain.js` };
  const script = () =>
    typeof w.require === "function" && w.require.config
      ? Promise.resolve()
      : new Promise<void>((resolve, reject) => {
          const el = document.createElement("script");
          el.src = `${base}/loader.js`;
          el.onload = () => resolve();
          el.onerror = () => reject(new Error("code editor loader did not load"));
          document.head.appendChild(el);
        });
  pending = script()
    .then(
      () =>
        new Promise<Monaco>((resolve, reject) => {
          w.require!.config?.({ paths: { vs: base } });
          w.require!(["vs/editor/editor.main"], () => (w.monaco ? resolve(w.monaco) : reject(new Error("no monaco namespace"))), reject);
        }),
    )
    .catch((err) => {
      pending = null;
      throw err;
    });
  return pending;
}

let loader: () => Promise<Monaco> = builtinLoader;

export function setCodeEditorLoader(next: (() => Promise<Monaco>) | null): void {
  loader = next ?? builtinLoader;
}

export function loadCodeEditorMonaco(): Promise<Monaco> {
  return loader();
}

// The themes come with the app-wide set-up; until it registers, Monaco's own two stand in.
let themeOf: (theme: string) => string = (theme) => (theme === "light" ? "vs" : "vs-dark");
let beforeMount: (monaco: Monaco) => void = () => {};

export function setCodeEditorLook(look: { themeName?: (theme: string) => string; beforeMount?: (monaco: Monaco) => void }): void {
  if (look.themeName) themeOf = look.themeName;
  if (look.beforeMount) beforeMount = look.beforeMount;
}

export const codeEditorTheme = (theme: string) => themeOf(theme);
export const codeEditorBeforeMount = (monaco: Monaco) => beforeMount(monaco);
