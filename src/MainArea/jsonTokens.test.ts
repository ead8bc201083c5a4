import { beforeAll, describe, expect, it } from "vitest";
import type * as MonacoApi from "monaco-editor";
import { jsonTokensProvider } from "./jsonTokens";

type Provider = MonacoApi.languages.TokensProvider;
type IState = MonacoApi.languages.IState;
interface Stack {
  type: number;
  parent: Stack | null;
}
interface SeenState extends IState {
  scanError: number;
  lastWasColon: boolean;
  parents: Stack | null;
}

let library: Provider;
const ours = jsonTokensProvider();

beforeAll(async () => {
  const monaco = (await import("monaco-editor/esm/vs/editor/editor.api.js")) as unknown as typeof MonacoApi;
  // @ts-expect-error the editor library ships no types for its language modes
  const { setupMode } = await import("monaco-editor/esm/vs/language/json/jsonMode.js");
  monaco.languages.register({ id: "json-library" });
  const set = monaco.languages.setTokensProvider;
  monaco.languages.setTokensProvider = (_id, provider) => {
    library = provider as Provider;
    return { dispose() {} };
  };
  try {
    const noEvent = () => ({ dispose() {} });
    setupMode({ languageId: "json-library", modeConfiguration: { tokens: true }, onDidChange: noEvent }).dispose();
  } finally {
    monaco.languages.setTokensProvider = set;
  }
});

const stateView = (state: IState) => {
  const { scanError, lastWasColon } = state as SeenState;
  const parents: number[] = [];
  for (let p = (state as SeenState).parents; p; p = p.parent) parents.push(p.type);
  return { scanError, lastWasColon, parents: parents.join("") };
};

/** Both tokenizers over the same line from matching states: tokens and end state as seen. */
function both(line: string, libState: IState, ourState: IState) {
  const lib = library.tokenize(line, libState);
  const mine = ours.tokenize(line, ourState);
  return {
    lib: { tokens: lib.tokens.map((t) => [t.startIndex, t.scopes]), end: stateView(lib.endState), endState: lib.endState },
    ours: { tokens: mine.tokens.map((t) => [t.startIndex, t.scopes]), end: stateView(mine.endState), endState: mine.endState },
  };
}

/** Runs both over the lines, line by line, and answers the pairs of end states reached. */
function expectSameDocument(lines: readonly string[]): [IState, IState][] {
  let libState = library.getInitialState();
  let ourState = ours.getInitialState();
  const states: [IState, IState][] = [[libState, ourState]];
  lines.forEach((line, i) => {
    const r = both(line, libState, ourState);
    expect({ line: i, tokens: r.ours.tokens, end: r.ours.end }).toEqual({ line: i, tokens: r.lib.tokens, end: r.lib.end });
    libState = r.lib.endState;
    ourState = r.ours.endState;
    states.push([libState, ourState]);
  });
  return states;
}

/** Whichever two states the library calls equal, ours call equal too, and no others. */
function expectSameEquality(states: [IState, IState][]) {
  const mismatches: string[] = [];
  for (let i = 0; i < states.length; i++) {
    for (let j = 0; j < states.length; j++) {
      const lib = states[i][0].equals(states[j][0].clone());
      if (states[i][1].equals(states[j][1].clone()) !== lib) mismatches.push(`${i}~${j} library ${lib}`);
    }
  }
  expect(mismatches).toEqual([]);
}

const documents: [string, string[]][] = [
  ["pretty object", ["{", '  "id": 12,', '  "name": "item 1",', '  "tags": ["a", "b", true, false, null],', '  "nested": {', '    "x": -1.5e+10', "  }", "}"]],
  ["keys and values", ['{"a":"b","c":["d",{"e":"f"}],"g":{"h":"i"}}', '"lone"', ':"after colon"', "[", '"in array"', "]"]],
  ["numbers", ["0", "0123", "-", "-0", "-x", "1.", "1.5", "1.e3", "1e", "1e+", "1E-7", "2e5x", "12.34.56", ".5", "+1", "1-2"]],
  ["keywords and words", ["true", "false", "null", "truex", "True", "nul", "true false", "undefined", "a\u00a0b", "\f\v", "é€😀"]],
  ["garbage characters", ["}}]]", "@#$%", "{]", "[}", ",,::", "'single'", "\u0000\u001f", "\t \t"]],
  ["strings and escapes", ['"a\\"b"', '"\\\\"', '"\\u00e9"', '"\\u00g"', '"\\u12"', '"\\u123"', '"\\uABCDEF"', '"\\x"', '"\\/\\b\\f\\n\\r\\t"', '"tab\tinside"', '"nul\u0000inside"', '"\\u12" "\\x" "\u0001" 1']],
  ["string left open", ['{"a": "open', "still open", 'closed", "b": 1', '"key open \\', "", '": 2, "c": "x\\', '", "d": [ "y', "", '"]', '"\\u12']],
  ["comments", ["// line", "{ // after", '"a": /* inline */ 1,', "/* open", "", "  inside * / */ tail", "/**/", "/*/", "/", "/* x *", "/*", "*/", "/", "*/ 2", "/* a */ /* b", "c */"]],
  ["empty lines keep their state", ["", '{"a": 1.', "", "", '"s": "\\q"', "", "]", "", "}"]],
  ["closing past the top", ["]", "}", "]]", "[", "}}}", '"k"', "{", '"k": "v"']],
  ["depths that compare equal", ["[", "[", "{", "}", "]", "{", "[", "]", "}", "]", "{", "[", "[", "]", "]", "}"]],
  [
    "nesting past the shared paths",
    [`${"[{".repeat(3000)}"x"`, `${"}]".repeat(2999)}`, `"y": ${"[".repeat(5000)}`, `${"]".repeat(4999)}, "z"`, `${"{".repeat(2)}"k": "v"`],
  ],
];

describe("the JSON language's tokens", () => {
  it.each(documents)("gives the library's tokens and end states: %s", (_name, lines) => {
    expectSameEquality(expectSameDocument(lines));
  });

  it("gives the library's tokens for every line from every state reached", () => {
    const lines = documents.flatMap(([, ls]) => ls).filter((line) => line.length < 100);
    const states = documents.flatMap(([, ls]) => expectSameDocument(ls.filter((line) => line.length < 100)));
    const mismatches: string[] = [];
    for (const [libState, ourState] of states) {
      for (const line of lines) {
        const r = both(line, libState.clone(), ourState.clone());
        const [a, b] = [JSON.stringify([r.lib.tokens, r.lib.end]), JSON.stringify([r.ours.tokens, r.ours.end])];
        if (a !== b) mismatches.push(`${JSON.stringify(stateView(libState))} ${JSON.stringify(line)}: ${b} != ${a}`);
      }
    }
    expect(mismatches.slice(0, 5)).toEqual([]);
  });

  it("gives the library's tokens over random lines of JSON's characters", () => {
    const alphabet = ['"', "\\", "/", "*", "{", "}", "[", "]", ":", ",", " ", "\t", "-", "+", ".", "0", "7", "e", "E", "u", "a", "F", "true", "false", "null", "x", "\u00a0", "\u0001"];
    let seed = 17;
    const random = (n: number) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed % n;
    };
    const lines = Array.from({ length: 3000 }, () => Array.from({ length: random(24) }, () => alphabet[random(alphabet.length)]).join(""));
    const states = expectSameDocument(lines);
    expectSameEquality(states.filter((_, i) => i % 20 === 0));
  });

  it("hands back the end state it was given for a line with no tokens", () => {
    const open = ours.tokenize('{"a": 1.', ours.getInitialState()).endState;
    expect(ours.tokenize("", open).endState).toBe(open);
    expect(ours.tokenize("1", open).endState).not.toBe(open);
  });
});
