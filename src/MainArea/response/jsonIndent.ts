// Pretty JSON that shows exactly what the server sent: the tokens are re-indented as they
// are, never parsed into values and written back, so 9007199254740993, 1e400, -0 and 0.0
// keep their digits and every string keeps its escapes. Text that is not one valid JSON
// value gives null. No recursion, so depth cannot overflow a stack; but indentation grows
// with the square of the depth, so a layout far larger than the text gives null too.

const CONTROL = /[\u0000-\u001f]/;
const ESCAPE = /\\(?:["\\/bfnrt]|u[0-9a-fA-F]{4})/y;
const NUMBER = /-?(?:0|[1-9][0-9]*)(?:\.[0-9]+)?(?:[eE][+-]?[0-9]+)?/y;
const WORD = /true|false|null/y;

const C = { Tab: 9, Lf: 10, Cr: 13, Space: 32, Quote: 34, Comma: 44, Colon: 58, OpenArray: 91, CloseArray: 93, OpenObject: 123, CloseObject: 125 } as const;

// What the parser expects next. ValueOrClose and KeyOrClose: a value or key, or the end of
// the container that has just opened; CommaOrClose: a comma or the end of the innermost one.
const Want = { Value: 0, ValueOrClose: 1, KeyOrClose: 2, Key: 3, Colon: 4, CommaOrClose: 5 } as const;
type Want = (typeof Want)[keyof typeof Want];

export function indentJson(text: string, unit = "  "): string | null {
  const out: string[] = [];
  const indents: string[] = ["\n"];
  let budget = 16 * text.length + 4 * 1048576;
  const indent = (depth: number): string => {
    while (indents.length <= depth) indents.push(indents[indents.length - 1] + unit);
    budget -= indents[depth].length;
    return indents[depth];
  };
  // Open containers: true for an object, false for an array.
  const stack: boolean[] = [];
  let want: Want = Want.Value;
  let done = false;
  let i = 0;
  const n = text.length;

  // A string token found with indexOf, not one regular expression over it: a body may hold
  // a single string of many megabytes (base64), and only its escapes need a closer look.
  const string = (): string | null => {
    const start = i;
    let end = text.indexOf('"', start + 1);
    for (;;) {
      if (end < 0) return null;
      let slashes = 0;
      while (text.charCodeAt(end - 1 - slashes) === 92) slashes++;
      if (slashes % 2 === 0) break;
      end = text.indexOf('"', end + 1);
    }
    const tok = text.slice(start, end + 1);
    if (CONTROL.test(tok)) return null;
    for (let k = tok.indexOf("\\"); k >= 0; k = tok.indexOf("\\", ESCAPE.lastIndex)) {
      ESCAPE.lastIndex = k;
      if (!ESCAPE.test(tok)) return null;
    }
    i = end + 1;
    return tok;
  };

  const token = (re: RegExp): string | null => {
    re.lastIndex = i;
    const m = re.exec(text);
    if (!m) return null;
    i = re.lastIndex;
    return m[0];
  };

  while (i < n) {
    if (budget < 0) return null;
    const c = text.charCodeAt(i);
    if (c === C.Space || c === C.Lf || c === C.Cr || c === C.Tab) {
      i++;
      continue;
    }
    if (done) return null;
    if (want === Want.Colon) {
      if (c !== C.Colon) return null;
      out.push(": ");
      i++;
      want = Want.Value;
      continue;
    }
    if (want === Want.CommaOrClose) {
      if (c === C.Comma) {
        out.push(",", indent(stack.length));
        i++;
        want = stack[stack.length - 1] ? Want.Key : Want.Value;
        continue;
      }
      if (c === (stack[stack.length - 1] ? C.CloseObject : C.CloseArray)) {
        stack.pop();
        out.push(indent(stack.length), c === C.CloseObject ? "}" : "]");
        i++;
        if (stack.length === 0) done = true;
        continue;
      }
      return null;
    }
    if ((want === Want.ValueOrClose && c === C.CloseArray) || (want === Want.KeyOrClose && c === C.CloseObject)) {
      // An empty container stays on one line, as "[]" or "{}".
      stack.pop();
      out.push(c === C.CloseObject ? "}" : "]");
      i++;
      want = Want.CommaOrClose;
      if (stack.length === 0) done = true;
      continue;
    }
    if (want === Want.Key || want === Want.KeyOrClose) {
      if (want === Want.KeyOrClose) out.push(indent(stack.length));
      const key = c === C.Quote ? string() : null;
      if (key === null) return null;
      out.push(key);
      want = Want.Colon;
      continue;
    }
    // A value.
    if (want === Want.ValueOrClose) out.push(indent(stack.length));
    if (c === C.OpenObject || c === C.OpenArray) {
      const object = c === C.OpenObject;
      stack.push(object);
      out.push(object ? "{" : "[");
      i++;
      want = object ? Want.KeyOrClose : Want.ValueOrClose;
      continue;
    }
    const value = c === C.Quote ? string() : (c >= 48 && c <= 57) || c === 45 ? token(NUMBER) : token(WORD);
    if (value === null) return null;
    out.push(value);
    want = Want.CommaOrClose;
    if (stack.length === 0) done = true;
  }
  return done ? out.join("") : null;
}
