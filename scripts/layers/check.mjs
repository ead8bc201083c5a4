// Reads the import lines of the web side and holds them against the stack in stack.mjs.
// See README.md beside this file for the stack and how to place a new file.
import { readFileSync, readdirSync, statSync } from "node:fs";
import { join, posix, relative, sep } from "node:path";
import ts from "typescript";

const SOURCE = /\.tsx?$/;
// Tests assemble whatever they need and nothing imports them; type declarations hold no code.
const OUTSIDE = /\.test\.tsx?$|\.d\.ts$/;

/** The source files under root, keyed by their path from root with "/" separators. */
export function readTree(root) {
  const files = new Map();
  const walk = (dir) => {
    for (const name of readdirSync(dir)) {
      const full = join(dir, name);
      if (statSync(full).isDirectory()) walk(full);
      else if (SOURCE.test(name) && !OUTSIDE.test(name)) files.set(relative(root, full).split(sep).join("/"), readFileSync(full, "utf8"));
    }
  };
  walk(root);
  return files;
}

/** Every module a file names: imports, `import type`, re-exports and `import()`. */
export function specifiersOf(text) {
  return ts.preProcessFile(text, true, true).importedFiles.map((f) => f.fileName);
}

function resolve(from, specifier, files) {
  if (!specifier.startsWith(".")) return null;
  const base = posix.normalize(posix.join(posix.dirname(from), specifier.replace(/\?.*$/, "")));
  for (const candidate of [base, `${base}.ts`, `${base}.tsx`, `${base}/index.ts`, `${base}/index.tsx`]) {
    if (files.has(candidate)) return candidate;
  }
  return null;
}

/** The layer index of a path: the file named exactly, else the longest folder that holds it. */
export function layerOf(path, stack) {
  let best = -1;
  let bestLength = -1;
  stack.forEach((layer, index) => {
    for (const member of layer.members) {
      const hit = member.endsWith("/") ? path.startsWith(member) : path === member;
      if (hit && member.length > bestLength) {
        best = index;
        bestLength = member.length;
      }
    }
  });
  return best;
}

// A folder's files on one layer move together; a file at the top of the tree stands alone.
function unitOf(path, layerName) {
  const slash = path.indexOf("/");
  return slash < 0 ? path : `${path.slice(0, slash + 1)} (${layerName})`;
}

// Tarjan's strongly connected components; only those that hold a loop are returned.
function loops(graph) {
  let counter = 0;
  const index = new Map();
  const low = new Map();
  const stack = [];
  const onStack = new Set();
  const found = [];
  const visit = (v) => {
    index.set(v, counter);
    low.set(v, counter);
    counter += 1;
    stack.push(v);
    onStack.add(v);
    for (const w of graph.get(v) ?? []) {
      if (!index.has(w)) {
        visit(w);
        low.set(v, Math.min(low.get(v), low.get(w)));
      } else if (onStack.has(w)) {
        low.set(v, Math.min(low.get(v), index.get(w)));
      }
    }
    if (low.get(v) === index.get(v)) {
      const component = [];
      let w;
      do {
        w = stack.pop();
        onStack.delete(w);
        component.push(w);
      } while (w !== v);
      if (component.length > 1 || graph.get(v)?.has(v)) found.push(component);
    }
  };
  for (const v of [...graph.keys()].sort()) if (!index.has(v)) visit(v);
  return found;
}

// One way round a component, from its first member (by name) back to it.
function pathRound(component, graph) {
  const members = new Set(component);
  const start = [...component].sort()[0];
  const trail = [start];
  const seen = new Set([start]);
  const step = (v) => {
    for (const w of [...(graph.get(v) ?? [])].sort()) {
      if (w === start) return true;
      if (members.has(w) && !seen.has(w)) {
        seen.add(w);
        trail.push(w);
        if (step(w)) return true;
        trail.pop();
      }
    }
    return false;
  };
  step(start);
  return [...trail, start].join(" → ");
}

function addEdge(graph, from, to) {
  if (!graph.has(from)) graph.set(from, new Set());
  if (!graph.has(to)) graph.set(to, new Set());
  graph.get(from).add(to);
}

/**
 * Holds a tree of files (path → text) against a stack (lowest layer first). Answers each
 * problem as one line of text, and how many there are of each kind.
 */
export function checkLayers(files, stack) {
  const problems = [];
  const counts = { unplaced: 0, upward: 0, fileLoops: 0, folderLoops: 0 };
  const fileGraph = new Map();
  const unitGraph = new Map();
  const unitImports = new Map();

  for (const path of [...files.keys()].sort()) {
    const from = layerOf(path, stack);
    if (from < 0) {
      counts.unplaced += 1;
      problems.push(`unplaced: ${path} is on no layer; name its folder or the file in scripts/layers/stack.mjs`);
    }
    fileGraph.set(path, fileGraph.get(path) ?? new Set());
    for (const specifier of specifiersOf(files.get(path))) {
      const target = resolve(path, specifier, files);
      if (!target) continue;
      addEdge(fileGraph, path, target);
      const to = layerOf(target, stack);
      if (from < 0 || to < 0) continue;
      if (to > from) {
        counts.upward += 1;
        problems.push(`upward: ${path} (${stack[from].layer}) imports ${target} (${stack[to].layer})`);
      }
      const a = unitOf(path, stack[from].layer);
      const b = unitOf(target, stack[to].layer);
      if (a !== b) {
        addEdge(unitGraph, a, b);
        const key = `${a}\n${b}`;
        if (!unitImports.has(key)) unitImports.set(key, `${path} → ${target}`);
      }
    }
  }

  for (const component of loops(fileGraph)) {
    counts.fileLoops += 1;
    problems.push(`file loop: ${pathRound(component, fileGraph)}`);
  }
  for (const component of loops(unitGraph)) {
    counts.folderLoops += 1;
    const round = pathRound(component, unitGraph).split(" → ");
    const witnesses = round.slice(1).map((unit, i) => unitImports.get(`${round[i]}\n${unit}`));
    const others = component.filter((unit) => !round.includes(unit)).sort();
    const also = others.length > 0 ? `; the loop also takes in ${others.join(", ")}` : "";
    problems.push(`folder loop: ${round.join(" → ")} (${witnesses.join("; ")})${also}`);
  }
  return { problems, counts };
}
