// A large model coloured only where it is read. The editor colours a model's every line ahead,
// in idle time, and keeps each line's tokens as a buffer of its own: for a pretty body of
// 150,000 lines that is as many buffers, which every full collection of the page's heap then
// walks (the heap after a few such bodies held over 100 MB more, and its collections paused the
// page twice as long). Here the idle pass keeps only each line's end state (shared values for
// our JSON tokenizer), and a line's tokens are made from its start state the first time the
// editor reads them: the same tokens, for the lines shown.
import type * as MonacoApi from "monaco-editor";
import { bundleModule } from "./monacoSetup";

type Model = MonacoApi.editor.ITextModel;

/** The editor's tokenizer state, as its stores hold it. */
interface State {
  clone(): State;
}

/** What this needs of the editor's internals (this pinned version's). */
interface LineTokenizer {
  _textModel: Model;
  tokenizationSupport: { tokenizeEncoded(line: string, hasEOL: boolean, state: State): { tokens: Uint32Array; endState: State } };
  store: { setEndState(lineNumber: number, state: State): unknown };
  getFirstInvalidLine(): { lineNumber: number; startState: State } | null;
  getStartState(lineNumber: number): State | null;
  hasAccurateTokensForLine(lineNumber: number): boolean;
}

interface TokenStore {
  _len: number;
  _lineTokens: unknown[];
  setTokens(languageId: string, lineIndex: number, lineLength: number, tokens: Uint32Array, checkEquality: boolean): unknown;
}

/** A model's tokens: its tokenizer with the states, and the store of each line's tokens. */
interface GrammarTokens {
  _textModel: Model;
  _tokenizer: LineTokenizer | null;
  _tokens: TokenStore;
  getLineTokens(lineNumber: number): unknown;
}

interface BackgroundTokenizer {
  _tokenizerWithStateStore: LineTokenizer | null;
  _tokenizeOneInvalidLine(builder: unknown): number;
}

export interface TokenInternals {
  /** The editor's idle pass over a model's lines. */
  DefaultBackgroundTokenizer: { prototype: BackgroundTokenizer };
  /** Turns a tokenizer's start offsets into the end offsets the stores hold. */
  convertToEndOffset(tokens: Uint32Array, lineLength: number): void;
}

const readOnDemand = new WeakSet<Model>();
const patched = new WeakSet<object>();

function grammarOf(model: Model): GrammarTokens | null {
  const grammar = (model as unknown as { tokenization?: { _tokens?: GrammarTokens } }).tokenization?._tokens;
  const store = grammar?._tokens;
  if (!grammar || typeof grammar.getLineTokens !== "function" || !store || !Array.isArray(store._lineTokens) || typeof store.setTokens !== "function") return null;
  return grammar;
}

const hasTokens = (store: TokenStore, index: number) => index < store._len && store._lineTokens[index] !== null;

function patchBackground(internals: TokenInternals): void {
  const proto = internals.DefaultBackgroundTokenizer.prototype;
  if (patched.has(proto)) return;
  patched.add(proto);
  const own = proto._tokenizeOneInvalidLine;
  proto._tokenizeOneInvalidLine = function (this: BackgroundTokenizer, builder: unknown) {
    const tokenizer = this._tokenizerWithStateStore;
    const model = tokenizer?._textModel;
    if (!tokenizer || !model || !readOnDemand.has(model)) return own.call(this, builder);
    const first = tokenizer.getFirstInvalidLine();
    if (!first) return model.getLineCount() + 1;
    // A line shown already (from a guessed state, before the pass reached it) gets its exact
    // tokens as the editor would give them.
    const grammar = grammarOf(model);
    if (!grammar || hasTokens(grammar._tokens, first.lineNumber - 1)) return own.call(this, builder);
    let end: State;
    try {
      end = tokenizer.tokenizationSupport.tokenizeEncoded(model.getLineContent(first.lineNumber), true, first.startState.clone()).endState;
    } catch {
      return own.call(this, builder);
    }
    tokenizer.store.setEndState(first.lineNumber, end);
    return first.lineNumber;
  };
}

function patchReads(grammarProto: GrammarTokens, internals: TokenInternals): void {
  if (patched.has(grammarProto)) return;
  patched.add(grammarProto);
  const own = grammarProto.getLineTokens;
  grammarProto.getLineTokens = function (this: GrammarTokens, lineNumber: number) {
    const tokenizer = this._tokenizer;
    const store = this._tokens;
    if (tokenizer && readOnDemand.has(this._textModel) && !hasTokens(store, lineNumber - 1) && tokenizer.hasAccurateTokensForLine(lineNumber)) {
      const start = tokenizer.getStartState(lineNumber);
      const text = this._textModel.getLineContent(lineNumber);
      try {
        if (start) {
          const { tokens } = tokenizer.tokenizationSupport.tokenizeEncoded(text, true, start.clone());
          internals.convertToEndOffset(tokens, text.length);
          store.setTokens(this._textModel.getLanguageId(), lineNumber - 1, text.length, tokens, false);
        }
      } catch {
        // Read uncoloured, as the editor reads a line its tokenizer failed on.
      }
    }
    return own.call(this, lineNumber);
  };
}

function bundleInternals(): TokenInternals | null {
  const tokens = bundleModule<TokenInternals>("vs/editor/common/model/textModelTokens");
  const lines = bundleModule<{ LineTokens: { convertToEndOffset?: TokenInternals["convertToEndOffset"] } }>("vs/editor/common/tokens/lineTokens");
  const convert = lines?.LineTokens?.convertToEndOffset;
  if (typeof tokens?.DefaultBackgroundTokenizer?.prototype?._tokenizeOneInvalidLine !== "function" || typeof convert !== "function") return null;
  return { DefaultBackgroundTokenizer: tokens.DefaultBackgroundTokenizer, convertToEndOffset: (t, n) => convert.call(lines!.LineTokens, t, n) };
}

/**
 * From now on `model`'s lines are coloured when read, not all ahead; call it before the model
 * is attached to an editor. Reached through the bundle's modules (this pinned version's): where
 * they are not as expected the model is coloured ahead, as the editor does.
 */
export function colourOnRead(model: Model, internals: TokenInternals | null = bundleInternals()): void {
  const grammar = grammarOf(model);
  if (!internals || !grammar) return;
  patchBackground(internals);
  patchReads(Object.getPrototypeOf(grammar) as GrammarTokens, internals);
  readOnDemand.add(model);
}
