// Words of a command line, split the way a POSIX shell would for the quoting that actually
// occurs in pasted commands; nothing is expanded. And the quoting of one shell argument.

export const PREFIXES = ["$", ">", "#", "sudo", "time", "env", "exec", "command"];

// The Windows command prompt escapes with a caret; a browser's copy for it writes every
// quote as ^". Undoing the carets leaves runtime quoting close to the POSIX double quote.
function undoCaretEscapes(text: string): string {
  if (!text.includes('^"')) return text;
  return text.replace(/\^([\s\S])/g, "$1");
}

export interface Command {
  words: string[];
  /** Per word, the shell expansions a shell would have made in it ("$TOKEN", "${KEY}", "$(…)"). */
  expansions: string[][];
}

const EXPANSION = /^\$(?:\{[^}]*\}?|[A-Za-z_][A-Za-z0-9_]*|\()/;

export function splitCommands(input: string): string[][] {
  return splitCommandsWithExpansions(input).map((c) => c.words);
}

export function splitCommandsWithExpansions(input: string): Command[] {
  // Backslash continuations are read in the walk: inside single quotes they are text.
  const text = undoCaretEscapes(input.replace(/[\^`]\r?\n/g, " "));
  const commands: Command[] = [];
  let words: string[] = [];
  let expansions: string[][] = [];
  let word = "";
  let found: string[] = [];
  let inWord = false;
  const endWord = () => {
    if (inWord) {
      words.push(word);
      expansions.push(found);
    }
    word = "";
    found = [];
    inWord = false;
  };
  const endCommand = () => {
    endWord();
    if (words.length > 0) commands.push({ words, expansions });
    words = [];
    expansions = [];
  };
  // Outside single quotes "$" starts an expansion, which the word keeps as written.
  const noteExpansion = (at: number) => {
    const m = text[at] === "$" ? EXPANSION.exec(text.slice(at, at + 200)) : null;
    if (m) found.push(m[0] === "$(" ? "$(…)" : m[0]);
  };
  const n = text.length;
  let i = 0;
  while (i < n) {
    const c = text[i];
    if (c === " " || c === "\t") {
      endWord();
      i += 1;
    } else if (c === "\n" || c === "\r" || c === ";") {
      endCommand();
      i += 1;
    } else if ((c === "&" || c === "|") && text[i + 1] === c) {
      endCommand();
      i += 2;
    } else if (c === "'") {
      inWord = true;
      const close = text.indexOf("'", i + 1);
      if (close < 0) {
        word += text.slice(i + 1);
        i = n;
      } else {
        word += text.slice(i + 1, close);
        i = close + 1;
      }
    } else if (c === "$" && text[i + 1] === "'") {
      inWord = true;
      i += 2;
      while (i < n && text[i] !== "'") {
        if (text[i] === "\\" && i + 1 < n) {
          const e = text[i + 1];
          const map: Record<string, string> = { n: "\n", t: "\t", r: "\r", "0": "\0", a: "\x07", b: "\b", f: "\f", v: "\v" };
          word += map[e] ?? e;
          i += 2;
        } else {
          word += text[i];
          i += 1;
        }
      }
      i += 1;
    } else if (c === '"') {
      inWord = true;
      i += 1;
      while (i < n && text[i] !== '"') {
        if (text[i] === "\\" && i + 1 < n) {
          const e = text[i + 1];
          if (e === '"' || e === "\\" || e === "$" || e === "`") {
            word += e;
            i += 2;
          } else if (e === "\n") {
            i += 2;
          } else if (e === "\r" && text[i + 2] === "\n") {
            i += 3;
          } else {
            word += "\\";
            i += 1;
          }
        } else {
          noteExpansion(i);
          word += text[i];
          i += 1;
        }
      }
      i += 1;
    } else if (c === "\\" && (text[i + 1] === "\n" || (text[i + 1] === "\r" && text[i + 2] === "\n"))) {
      endWord();
      i += text[i + 1] === "\n" ? 2 : 3;
    } else if (c === "\\" && i + 1 < n) {
      inWord = true;
      word += text[i + 1];
      i += 2;
    } else {
      inWord = true;
      noteExpansion(i);
      word += c;
      i += 1;
    }
  }
  endCommand();
  return commands;
}

export function isCurlWord(word: string): boolean {
  return /^(?:.*[\\/])?curl(?:\.exe)?$/i.test(word);
}

/** Index of the program word when the command is a curl invocation, else -1. */
export function curlIndex(words: readonly string[]): number {
  const at = words.findIndex(isCurlWord);
  if (at < 0) return -1;
  for (let i = 0; i < at; i++) if (!PREFIXES.includes(words[i])) return -1;
  return at;
}

export function startsWithCurl(words: readonly string[]): boolean {
  return curlIndex(words) >= 0;
}

const PLAIN = /^[A-Za-z0-9_@%+=:,./-]+$/;

/** One shell argument whose text is exactly the value, in every POSIX shell. */
export function quote(value: unknown): string {
  const text = String(value ?? "");
  if (text === "") return "''";
  // A leading "=" is an expansion in zsh.
  if (PLAIN.test(text) && !text.startsWith("=")) return text;
  return `'${text.replace(/'/g, "'\\''")}'`;
}

/** The quoted literal directly followed by a variable reference: one argument. */
export function concatQuoted(literal: string, variable: string): string {
  return `${literal === "" ? "" : quote(literal)}"$${variable}"`;
}
