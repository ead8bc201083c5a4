// Lays out response bodies off the page's script thread, so the window keeps answering.
import { prettyText, type PrettyKind } from "./prettyText";

self.onmessage = (event: MessageEvent<{ id: number; text: string; kind: PrettyKind }>) => {
  const { id, text, kind } = event.data;
  let out: string;
  try {
    out = prettyText(text, kind);
  } catch {
    out = text;
  }
  // The unchanged body is not sent back: the page already holds it.
  self.postMessage(out === text ? { id, same: true } : { id, text: out });
};
