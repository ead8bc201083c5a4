// How the editable code editor reaches Monaco: the app-wide loader, swappable in tests.
import { loadMonaco, type Monaco, type MonacoEditor } from "../monacoSetup";

export type { Monaco, MonacoEditor };

let loader: () => Promise<Monaco> = loadMonaco;

export function setCodeEditorLoader(next: (() => Promise<Monaco>) | null): void {
  loader = next ?? loadMonaco;
}

export function loadCodeEditorMonaco(): Promise<Monaco> {
  return loader();
}
