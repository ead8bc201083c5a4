import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import type * as MonacoApi from "monaco-editor";
// @ts-expect-error the editor library ships no types for its internal modules
import { DefaultBackgroundTokenizer } from "monaco-editor/esm/vs/editor/common/model/textModelTokens.js";
// @ts-expect-error as above
import { LineTokens } from "monaco-editor/esm/vs/editor/common/tokens/lineTokens.js";
import { colourOnRead, type TokenInternals } from "./colourOnRead";
import { jsonTokensProvider } from "./jsonTokens";
import { HANG_MS } from "../testing/hang";

type Monaco = typeof MonacoApi;
type Model = MonacoApi.editor.ITextModel;
interface Tokenization {
  hasTokens: boolean;
  backgroundTokenizationState: number;
  getLineTokens(line: number): { getCount(): number; getEndOffset(i: number): number; getMetadata(i: number): number };
}
interface AttachedModel {
  tokenization: Tokenization;
  onBeforeAttached(): { setVisibleLines(lines: { startLineNumber: number; endLineNumber: number }[], stabilized: boolean): void };
}

const internals: TokenInternals = { DefaultBackgroundTokenizer, convertToEndOffset: (t, n) => LineTokens.convertToEndOffset(t, n) };
let monaco: Monaco;

beforeAll(async () => {
  // The editor's theme service, which colours the tokens, asks the page for high contrast.
  vi.stubGlobal("matchMedia", () => ({ matches: false, addEventListener() {}, removeEventListener() {} }));
  monaco = (await import("monaco-editor/esm/vs/editor/editor.api.js")) as unknown as Monaco;
  monaco.languages.register({ id: "json-read" });
  monaco.languages.setTokensProvider("json-read", jsonTokensProvider());
});
afterAll(() => vi.unstubAllGlobals());

const tokenization = (model: Model) => (model as unknown as AttachedModel).tokenization;

/** Attached as an editor attaches it, showing `shown` lines; resolves once the idle pass is done. */
async function attachAndSettle(model: Model, shown?: [number, number]) {
  const view = (model as unknown as AttachedModel).onBeforeAttached();
  if (shown) view.setVisibleLines([{ startLineNumber: shown[0], endLineNumber: shown[1] }], true);
  await vi.waitFor(() => expect(tokenization(model).backgroundTokenizationState).toBe(2), { timeout: HANG_MS, interval: 5 });
}

const linesOf = (model: Model) =>
  Array.from({ length: model.getLineCount() }, (_, i) => {
    const tokens = tokenization(model).getLineTokens(i + 1);
    return Array.from({ length: tokens.getCount() }, (_, t) => `${tokens.getEndOffset(t)}:${tokens.getMetadata(t)}`).join(" ");
  });

describe("colouring a model's lines when read", () => {
  it.each([
    ["pretty", JSON.stringify(Array.from({ length: 300 }, (_, i) => ({ id: i, name: `item ${i}`, ok: i % 2 === 0, n: null })), null, 2), undefined],
    // Shown far down before the pass gets there, from a state guessed by indentation: every
    // line of the array below reads as a key from the first state, a value in truth.
    ["guessed first", `{"a": [\n${Array.from({ length: 600 }, (_, i) => `"v${i}",`).join("\n")}\n1]}`, [400, 420] as [number, number]],
    ["an unclosed string and comment", `[\n"open\n1, /* a\n b */ true,\n\n{"k": "v"}\n]`, undefined],
  ])("gives %s text the tokens the editor's own colouring gives", async (_, text, shown) => {
    const ahead = monaco.editor.createModel(text, "json-read");
    const onRead = monaco.editor.createModel(text, "json-read");
    colourOnRead(onRead, internals);
    await attachAndSettle(ahead, shown);
    await attachAndSettle(onRead, shown);
    if (!shown) expect([tokenization(ahead).hasTokens, tokenization(onRead).hasTokens]).toEqual([true, false]);
    expect(linesOf(onRead)).toEqual(linesOf(ahead));
    ahead.dispose();
    onRead.dispose();
  });

  it("leaves the model coloured ahead when the editor's internals are not there", () => {
    const model = monaco.editor.createModel("[1]", "json-read");
    expect(() => colourOnRead(model, null)).not.toThrow();
    expect(() => colourOnRead({} as Model, internals)).not.toThrow();
    model.dispose();
  });
});
