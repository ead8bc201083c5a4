// The code editor's workers: the editor's own worker script, behind a listener that unpacks
// the long models the page sends as one text.
import { unpackNewModel } from "./workerModelSync";

declare function importScripts(...urls: string[]): void;

const editorFiles = new URL("/monaco-editor/min/", self.location.href).href;
// The editor's script finds its modules from here, not from this script's address.
(self as unknown as { MonacoEnvironment: unknown }).MonacoEnvironment = { baseUrl: editorFiles };
// Listening before the editor's script sets its handler, this listener sees each message first.
self.addEventListener("message", (event: MessageEvent) => unpackNewModel(event.data));
importScripts(`${editorFiles}vs/base/worker/workerMain.js`);
