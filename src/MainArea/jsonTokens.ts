// Colours for the "json" language, token for token and state for state what the editor's own JSON
// tokenizer gives. Its scanner, token objects, value strings and a state a token made hundreds of
// megabytes of garbage over a large pretty body, whose collections held the page for up to
// 100 ms. Here a line makes nothing the editor keeps but its end state, and end states are
// shared values.
import type * as MonacoApi from "monaco-editor";

type IState = MonacoApi.languages.IState;
type IToken = MonacoApi.languages.IToken;

// The scanner's token kinds, numbered as the editor's.
const OPEN_BRACE = 1;
const CLOSE_BRACE = 2;
const OPEN_BRACKET = 3;
const CLOSE_BRACKET = 4;
const COMMA = 5;
const COLON = 6;
const NULL = 7;
const TRUE = 8;
const FALSE = 9;
const STRING = 10;
const NUMBER = 11;
const LINE_COMMENT = 12;
const BLOCK_COMMENT = 13;
const LINE_BREAK = 14;
const TRIVIA = 15;
const UNKNOWN = 16;
const EOF = 17;

// Scan errors the next line depends on (the others only take part in state equality).
const END_OF_COMMENT = 1;
const END_OF_STRING = 2;
const END_OF_NUMBER = 3;
const INVALID_UNICODE = 4;
const INVALID_ESCAPE = 5;
const INVALID_CHARACTER = 6;
// The first line's start state has no error at all, which compares unequal to "none".
const NOT_SCANNED = null;
const STATE_SLOTS = 8;

const OBJECT = 0;
const ARRAY = 1;

/** An open object or array and those around it. Kept once per path while few, so states can be shared. */
class Parents {
  readonly kids: (Parents | undefined)[] = [undefined, undefined];
  readonly states: (JsonState | undefined)[] = [];
  constructor(
    readonly parent: Parents | null,
    readonly type: number,
    readonly shared: boolean,
  ) {}
}

// Shared paths live as long as the page; past this many, deeper ones are made afresh.
const MAX_SHARED_PATHS = 4096;
let sharedPaths = 0;
const topKids: (Parents | undefined)[] = [undefined, undefined];
const topStates: (JsonState | undefined)[] = [];

function push(parents: Parents | null, type: number): Parents {
  const kids = parents ? parents.kids : topKids;
  const known = kids[type];
  if (known) return known;
  const shared = (parents === null || parents.shared) && sharedPaths < MAX_SHARED_PATHS;
  const made = new Parents(parents, type, shared);
  if (shared) sharedPaths++;
  // A path that is not shared dies with the states holding it, its kids with it.
  if (shared || (parents !== null && !parents.shared)) kids[type] = made;
  return made;
}

/** As the editor compares them: the innermost types pairwise, equal once either stack runs out. */
function parentsEqual(a: Parents | null, b: Parents | null): boolean {
  if (!a && !b) return true;
  if (!a || !b) return false;
  while (a && b) {
    if (a === b) return true;
    if (a.type !== b.type) return false;
    a = a.parent;
    b = b.parent;
  }
  return true;
}

class JsonState implements IState {
  constructor(
    readonly parents: Parents | null,
    readonly scanError: number | null,
    readonly lastWasColon: boolean,
  ) {}
  clone(): IState {
    return this;
  }
  equals(other: IState): boolean {
    if (other === this) return true;
    if (!(other instanceof JsonState)) return false;
    return this.scanError === other.scanError && this.lastWasColon === other.lastWasColon && parentsEqual(this.parents, other.parents);
  }
}

function stateOf(parents: Parents | null, scanError: number | null, lastWasColon: boolean): JsonState {
  const states = parents ? parents.states : topStates;
  const slot = (lastWasColon ? STATE_SLOTS : 0) + (scanError ?? STATE_SLOTS - 1);
  return (states[slot] ??= new JsonState(parents, scanError, lastWasColon));
}

const isDigit = (ch: number) => ch >= 48 && ch <= 57;
const isLineBreak = (ch: number) => ch === 10 || ch === 13;
const isSpace = (ch: number) => ch === 32 || ch === 9;

function isWordChar(ch: number): boolean {
  if (isSpace(ch) || isLineBreak(ch)) return false;
  // } ] { [ " : , /
  return ch !== 125 && ch !== 93 && ch !== 123 && ch !== 91 && ch !== 34 && ch !== 58 && ch !== 44 && ch !== 47;
}

// The scanner's place: where the last token ended and the error it left.
let pos = 0;
let scanError = 0;

function scanHex4(text: string): boolean {
  let digits = 0;
  for (; digits < 4; digits++, pos++) {
    const ch = text.charCodeAt(pos);
    if (!(isDigit(ch) || (ch >= 65 && ch <= 70) || (ch >= 97 && ch <= 102))) break;
  }
  return digits === 4;
}

function scanString(text: string): void {
  const len = text.length;
  for (;;) {
    if (pos >= len) {
      scanError = END_OF_STRING;
      return;
    }
    const ch = text.charCodeAt(pos);
    if (ch === 34) {
      pos++;
      return;
    }
    if (ch === 92) {
      pos++;
      if (pos >= len) {
        scanError = END_OF_STRING;
        return;
      }
      const escaped = text.charCodeAt(pos++);
      // " \ / b f n r t
      if (escaped === 117) {
        if (!scanHex4(text)) scanError = INVALID_UNICODE;
      } else if (escaped !== 34 && escaped !== 92 && escaped !== 47 && escaped !== 98 && escaped !== 102 && escaped !== 110 && escaped !== 114 && escaped !== 116) {
        scanError = INVALID_ESCAPE;
      }
      continue;
    }
    if (ch <= 31) {
      if (isLineBreak(ch)) {
        scanError = END_OF_STRING;
        return;
      }
      scanError = INVALID_CHARACTER;
    }
    pos++;
  }
}

function scanNumber(text: string): void {
  const len = text.length;
  if (text.charCodeAt(pos) === 48) pos++;
  else {
    pos++;
    while (pos < len && isDigit(text.charCodeAt(pos))) pos++;
  }
  if (pos < len && text.charCodeAt(pos) === 46) {
    pos++;
    if (!(pos < len && isDigit(text.charCodeAt(pos)))) {
      scanError = END_OF_NUMBER;
      return;
    }
    while (pos < len && isDigit(text.charCodeAt(pos))) pos++;
  }
  const e = text.charCodeAt(pos);
  if (pos < len && (e === 69 || e === 101)) {
    pos++;
    const sign = text.charCodeAt(pos);
    if (sign === 43 || sign === 45) pos++;
    if (pos < len && isDigit(text.charCodeAt(pos))) {
      while (pos < len && isDigit(text.charCodeAt(pos))) pos++;
    } else {
      scanError = END_OF_NUMBER;
    }
  }
}

/** True when text[from, pos) is `word`. */
function isWord(text: string, from: number, word: string): boolean {
  return pos - from === word.length && text.startsWith(word, from);
}

function scan(text: string): number {
  const len = text.length;
  scanError = 0;
  if (pos >= len) return EOF;
  const start = pos;
  let ch = text.charCodeAt(pos);
  if (isSpace(ch)) {
    do ch = text.charCodeAt(++pos);
    while (isSpace(ch));
    return TRIVIA;
  }
  if (isLineBreak(ch)) {
    pos++;
    if (ch === 13 && text.charCodeAt(pos) === 10) pos++;
    return LINE_BREAK;
  }
  pos++;
  switch (ch) {
    case 123:
      return OPEN_BRACE;
    case 125:
      return CLOSE_BRACE;
    case 91:
      return OPEN_BRACKET;
    case 93:
      return CLOSE_BRACKET;
    case 58:
      return COLON;
    case 44:
      return COMMA;
    case 34:
      scanString(text);
      return STRING;
    case 47: {
      const next = text.charCodeAt(pos);
      if (next === 47) {
        pos++;
        while (pos < len && !isLineBreak(text.charCodeAt(pos))) pos++;
        return LINE_COMMENT;
      }
      if (next !== 42) return UNKNOWN;
      pos++;
      while (pos < len - 1) {
        const c = text.charCodeAt(pos);
        if (c === 42 && text.charCodeAt(pos + 1) === 47) {
          pos += 2;
          return BLOCK_COMMENT;
        }
        pos++;
        if (c === 13 && text.charCodeAt(pos) === 10) pos++;
      }
      pos++;
      scanError = END_OF_COMMENT;
      return BLOCK_COMMENT;
    }
    case 45:
      if (pos === len || !isDigit(text.charCodeAt(pos))) return UNKNOWN;
      scanNumber(text);
      return NUMBER;
  }
  if (isDigit(ch)) {
    pos = start;
    scanNumber(text);
    return NUMBER;
  }
  pos = start;
  while (pos < len && isWordChar(text.charCodeAt(pos))) pos++;
  if (pos === start) {
    pos++;
    return UNKNOWN;
  }
  if (isWord(text, start, "true")) return TRUE;
  if (isWord(text, start, "false")) return FALSE;
  if (isWord(text, start, "null")) return NULL;
  return UNKNOWN;
}

const SCOPES: string[] = [];
SCOPES[OPEN_BRACE] = SCOPES[CLOSE_BRACE] = "delimiter.bracket.json";
SCOPES[OPEN_BRACKET] = SCOPES[CLOSE_BRACKET] = "delimiter.array.json";
SCOPES[COLON] = "delimiter.colon.json";
SCOPES[COMMA] = "delimiter.comma.json";
SCOPES[TRUE] = SCOPES[FALSE] = SCOPES[NULL] = "keyword.json";
SCOPES[NUMBER] = "number.json";
SCOPES[LINE_COMMENT] = "comment.line.json";
SCOPES[BLOCK_COMMENT] = "comment.block.json";
SCOPES[LINE_BREAK] = SCOPES[TRIVIA] = SCOPES[UNKNOWN] = "";
const VALUE_STRING = "string.value.json";
const KEY_STRING = "string.key.json";

// The editor reads each line's tokens before it asks for the next line and keeps none of them,
// so one list and its token objects serve every line.
const pool: IToken[] = [];
const tokens: IToken[] = [];
const result: MonacoApi.languages.ILineTokens = { tokens, endState: stateOf(null, NOT_SCANNED, false) };

function tokenizeLine(line: string, state: JsonState): MonacoApi.languages.ILineTokens {
  // A string or comment left open goes on, as if opened again at the line's start.
  let inserted = 0;
  let text = line;
  if (state.scanError === END_OF_STRING) {
    text = '"' + line;
    inserted = 1;
  } else if (state.scanError === END_OF_COMMENT) {
    text = "/*" + line;
    inserted = 2;
  }
  let { parents, lastWasColon } = state;
  let count = 0;
  let error = 0;
  pos = 0;
  for (;;) {
    const start = pos;
    const kind = scan(text);
    if (kind === EOF) break;
    error = scanError;
    let scopes = SCOPES[kind];
    if (kind <= NUMBER) {
      if (kind === OPEN_BRACE || kind === OPEN_BRACKET) parents = push(parents, kind === OPEN_BRACE ? OBJECT : ARRAY);
      else if (kind === CLOSE_BRACE || kind === CLOSE_BRACKET) parents = parents ? parents.parent : null;
      else if (kind === STRING) scopes = lastWasColon || parents?.type === ARRAY ? VALUE_STRING : KEY_STRING;
      lastWasColon = kind === COLON;
    }
    const token = (pool[count] ??= { startIndex: 0, scopes: "" });
    // The first token keeps its start at 0, the text put in front included.
    token.startIndex = count === 0 ? start : start - inserted;
    token.scopes = scopes;
    tokens[count++] = token;
  }
  tokens.length = count;
  result.endState = count === 0 ? state : stateOf(parents, error, lastWasColon);
  return result;
}

/** The "json" language's tokens provider. */
export function jsonTokensProvider(): MonacoApi.languages.TokensProvider {
  return {
    getInitialState: () => stateOf(null, NOT_SCANNED, false),
    tokenize: (line, state) => tokenizeLine(line, state as JsonState),
  };
}
