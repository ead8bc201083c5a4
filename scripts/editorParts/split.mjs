// The code editor's bundle is one 3.7 MB script, and the engine parses a script in one task:
// it held the page for over 100 ms. Nearly all of it is one function run at once,
// `(function(){ ... }).call(this)`, whose body only declares helpers and defines modules. Run as
// the statements of several plain scripts in order, that body does the same, and each script is
// parsed in a task of its own. Its top-level names then live on the page's global object, so the
// split is made only where that is the same program:
// - the body has no directive and nothing that depends on being a function's body (`return`,
//   `arguments`, `new.target`, `yield`, `await`), and declares functions only at its top level;
// - what a part runs while it loads never names a helper that a later part declares (each helper's
//   own references count as run when it is named, since it may be called);
// - none of its names is declared at the top level of the bundle's other scripts or its own.
// Otherwise there is no split and the page loads the bundle as it is.
import { parseAst } from "vite";

const FUNCTION_TYPES = new Set(["FunctionDeclaration", "FunctionExpression"]);
const FORBIDDEN = new Set(["ReturnStatement", "YieldExpression", "AwaitExpression", "MetaProperty"]);

function children(node) {
  const out = [];
  for (const key of Object.keys(node)) {
    if (key === "type" || key === "start" || key === "end") continue;
    const value = node[key];
    if (Array.isArray(value)) for (const v of value) v && typeof v.type === "string" && out.push(v);
    else if (value && typeof value.type === "string") out.push(value);
  }
  return out;
}

function patternNames(pattern, out) {
  if (!pattern) return out;
  if (pattern.type === "Identifier") out.push(pattern.name);
  else if (pattern.type === "ObjectPattern") for (const p of pattern.properties) patternNames(p.type === "RestElement" ? p.argument : p.value, out);
  else if (pattern.type === "ArrayPattern") for (const p of pattern.elements) patternNames(p?.type === "RestElement" ? p.argument : p, out);
  else if (pattern.type === "AssignmentPattern") patternNames(pattern.left, out);
  else if (pattern.type === "RestElement") patternNames(pattern.argument, out);
  return out;
}

/** Names a top-level statement declares in its script's (or function's) top scope. */
export function declaredNames(statement) {
  const names = [];
  const visit = (node, top) => {
    if (node.type === "VariableDeclaration" && (node.kind === "var" || top)) for (const d of node.declarations) patternNames(d.id, names);
    if ((node.type === "FunctionDeclaration" || node.type === "ClassDeclaration") && top && node.id) names.push(node.id.name);
    if (FUNCTION_TYPES.has(node.type) || node.type === "ArrowFunctionExpression" || node.type === "ClassBody") return;
    for (const c of children(node)) visit(c, false);
  };
  visit(statement, true);
  return names;
}

/**
 * Every identifier in `node` that runs when it does: function bodies are left out, except those
 * called on the spot. Property names count too, which only makes the check stricter.
 * Answers null when it meets what only a function's body may hold (an arrow's body included,
 * since it shares its function's `arguments`).
 */
function namesRunNow(node) {
  const names = new Set();
  let sound = true;
  // `runs`: the code runs now; `own`: it is the wrapper's own body (or an arrow within it).
  const visit = (n, runs, own) => {
    if (!sound) return;
    if (own && (FORBIDDEN.has(n.type) || (n.type === "Identifier" && n.name === "arguments") || (n.type === "FunctionDeclaration" && n !== node))) {
      sound = false;
      return;
    }
    if (runs && n.type === "Identifier") names.add(n.name);
    if (n.type === "CallExpression" && (FUNCTION_TYPES.has(n.callee.type) || n.callee.type === "ArrowFunctionExpression")) {
      const arrow = n.callee.type === "ArrowFunctionExpression";
      for (const c of children(n.callee)) visit(c, runs, own && arrow);
      for (const a of n.arguments) visit(a, runs, own);
      return;
    }
    if (n.type === "ArrowFunctionExpression") {
      for (const c of children(n)) visit(c, false, own);
      return;
    }
    if (FUNCTION_TYPES.has(n.type)) {
      // A declaration at the top only declares its name.
      if (n === node) return;
      for (const c of children(n)) visit(c, false, false);
      return;
    }
    for (const c of children(n)) visit(c, runs, own);
  };
  visit(node, true, true);
  return sound ? names : null;
}

/** Every identifier under `node`, function bodies included. */
function allNames(node, out = new Set()) {
  if (node.type === "Identifier") out.add(node.name);
  for (const c of children(node)) allNames(c, out);
  return out;
}

/** The statement `(function(){ ... }).call(this)` with no parameters, or null. */
function wrappedBody(statement) {
  const call = statement.type === "ExpressionStatement" ? statement.expression : null;
  const member = call?.type === "CallExpression" ? call.callee : null;
  const fn = member?.type === "MemberExpression" && !member.computed && member.property.name === "call" ? member.object : null;
  if (fn?.type !== "FunctionExpression" || fn.params.length > 0 || fn.async || fn.generator) return null;
  if (call.arguments.length !== 1 || call.arguments[0].type !== "ThisExpression") return null;
  return fn.body;
}

/**
 * The body's statements as pieces to run one after another: a statement of comma-joined
 * expressions whose value nobody reads is its expressions in turn, each kept in parentheses so
 * that one starting with `function` or `{` still reads as an expression.
 */
function pieces(src, body) {
  const out = [];
  for (const s of body.body) {
    const seq = s.type === "ExpressionStatement" ? s.expression : null;
    if (seq?.type !== "SequenceExpression") {
      out.push({ node: s, text: src.slice(s.start, s.end) });
      continue;
    }
    // Cut at the comma between each pair; between them stand only brackets and spaces.
    let from = s.start;
    const cuts = [];
    for (let i = 1; i < seq.expressions.length; i++) {
      const gap = src.slice(seq.expressions[i - 1].end, seq.expressions[i].start);
      if (!/^[\s()]*,[\s()]*$/.test(gap)) return null;
      const comma = seq.expressions[i - 1].end + gap.indexOf(",");
      cuts.push([from, comma]);
      from = comma + 1;
    }
    cuts.push([from, s.end]);
    cuts.forEach(([a, b], i) => out.push({ node: seq.expressions[i], text: `(${src.slice(a, b).replace(/;\s*$/, "")});` }));
  }
  return out;
}

/**
 * Splits the bundle `src` into about `count` scripts that, loaded in order, do what it does.
 * `otherGlobals` are the names the page's other scripts declare at their top level. Answers
 * the parts and the names they leave on the global object, or null where no sound split exists.
 */
export function splitBundle(src, count, otherGlobals = new Set()) {
  let ast;
  try {
    ast = parseAst(src);
  } catch {
    return null;
  }
  const wrappers = ast.body.map((s, i) => [i, wrappedBody(s)]).filter(([, b]) => b);
  if (wrappers.length !== 1 || count < 2) return null;
  const [at, body] = wrappers[0];
  if (body.body.length === 0 || body.body.some((st) => st.type === "ExpressionStatement" && st.directive)) return null;
  const list = pieces(src, body);
  if (!list) return null;

  // Where each name the body declares is first declared, and what a named helper runs.
  const declaredAt = new Map();
  const helperNames = new Map();
  list.forEach(({ node }, i) => {
    for (const name of declaredNames(node)) if (!declaredAt.has(name)) declaredAt.set(name, i);
    if (node.type === "FunctionDeclaration") helperNames.set(node.id.name, allNames(node));
    if (node.type === "VariableDeclaration") for (const d of node.declarations) if (d.id.type === "Identifier" && d.init) helperNames.set(d.id.name, allNames(d.init));
  });
  const names = [...declaredAt.keys()];
  const own = new Set(ast.body.filter((_, i) => i !== at).flatMap((s) => declaredNames(s)));
  if (names.some((n) => own.has(n) || otherGlobals.has(n))) return null;

  // The last piece each piece needs declared before it runs.
  const needs = [];
  for (const { node } of list) {
    const now = namesRunNow(node);
    if (!now) return null;
    const seen = new Set();
    const queue = [...now];
    let last = -1;
    while (queue.length) {
      const name = queue.pop();
      if (seen.has(name)) continue;
      seen.add(name);
      if (declaredAt.has(name)) last = Math.max(last, declaredAt.get(name));
      for (const n of helperNames.get(name) ?? []) queue.push(n);
    }
    needs.push(last);
  }

  // Cuts after about every `size` characters, where nothing before the cut needs a later piece.
  const size = (body.end - body.start) / count;
  const parts = [];
  let text = src.slice(0, ast.body[at].start);
  let since = 0;
  let needed = -1;
  list.forEach((piece, i) => {
    text += `${piece.text}\n`;
    since += piece.text.length;
    needed = Math.max(needed, needs[i]);
    if (since >= size && needed <= i && parts.length < count - 1 && i < list.length - 1) {
      parts.push(text);
      text = "";
      since = 0;
    }
  });
  parts.push(text + src.slice(ast.body[at].end));
  if (parts.length < 2) return null;
  // Each part must read as a script of its own (a cut that took a bracket with it would not).
  try {
    for (const part of parts) parseAst(part);
  } catch {
    return null;
  }
  return { parts, globals: names };
}

/** Scripts under the editor's folder that run in a worker, not in the page. */
const inWorker = (rel) => rel.startsWith("base/worker/") || /Worker\.js$/.test(rel);

/** Names the loader and the page's own code give the global object besides declarations. */
const PAGE_GLOBALS = ["define", "require", "monaco", "MonacoEnvironment"];

/**
 * The bundle `editor/editor.main.js` of the editor's `min/vs` folder (its `files`, read by `read`) in `count`
 * parts, checked against the top-level names of every other script of the folder that runs in
 * the page. Each part carries the bundle's licence header; none names the bundle's source map,
 * whose positions are the whole file's.
 */
export function editorBundleParts(files, count, read) {
  const main = "editor/editor.main.js";
  const others = new Set(PAGE_GLOBALS);
  for (const rel of files) {
    if (rel === main || !rel.endsWith(".js") || inWorker(rel)) continue;
    try {
      for (const s of parseAst(read(rel)).body) for (const n of declaredNames(s)) others.add(n);
    } catch {
      return null;
    }
  }
  const src = read(main);
  const split = splitBundle(src, count, others);
  if (!split) return null;
  const header = /^\/\*![\s\S]*?\*\//.exec(src)?.[0] ?? "";
  const parts = split.parts.map((part, i) => {
    const text = i === split.parts.length - 1 ? part.replace(/\n\/\/# sourceMappingURL=\S*\s*$/, "\n") : part;
    return i === 0 || !header ? text : `${header}\n${text}`;
  });
  return { parts, globals: split.globals };
}
