import { readFileSync, readdirSync, statSync } from "node:fs";
import { join, relative } from "node:path";
import { Script, createContext } from "node:vm";
import { describe, expect, it } from "vitest";
import { editorBundleParts, splitBundle } from "./split.mjs";

/** Runs scripts in order in one fresh global and answers each definition with what its factory gives. */
function definitions(scripts) {
  const calls = [];
  const context = createContext({
    define(...args) {
      const factory = args.find((a) => typeof a === "function");
      calls.push([...args.filter((a) => typeof a !== "function"), factory ? String(factory.length) : null]);
    },
  });
  context.define.amd = true;
  for (const s of scripts) new Script(s).runInContext(context);
  return calls;
}

const header = "/*! licence */";
const bundle = (body, tail = "") =>
  `${header} const g = globalThis.define;\n(function(){${body}}).call(this);\ndefine("main", [], function(){ return 1; });${tail}`;

describe("the code editor's bundle in parts", () => {
  it("splits the editor's bundle into parts that, run in order, define what the bundle defines", () => {
    const root = join(import.meta.dirname, "../../node_modules/monaco-editor/min/vs");
    const walk = (dir) => readdirSync(dir).flatMap((n) => (statSync(join(dir, n)).isDirectory() ? walk(join(dir, n)) : [join(dir, n)]));
    const files = walk(root).map((f) => relative(root, f));
    const read = (rel) => readFileSync(join(root, rel), "utf8");
    const split = editorBundleParts(files, 8, read);
    expect(split).not.toBeNull();
    const { parts, globals } = split;
    expect(parts.length).toBe(8);
    expect(globals).toEqual(expect.arrayContaining(["ne", "se"]));
    // Each part is a few hundred kB, carries the licence, and none points at the whole file's map.
    const src = read("editor/editor.main.js");
    const licence = /^\/\*![\s\S]*?\*\//.exec(src)[0];
    for (const part of parts) {
      expect(part.startsWith(licence)).toBe(true);
      expect(part.length).toBeLessThan(src.length / 4);
      expect(part).not.toMatch(/sourceMappingURL/);
    }
    const whole = definitions([src]);
    expect(whole.length).toBeGreaterThan(800);
    expect(definitions(parts)).toEqual(whole);
  });

  it("cuts only where nothing run before the cut needs a helper declared after it", () => {
    // `f` is called at the top before its declaration (hoisted in the one function), and the
    // helper `h` that it calls is declared last: no cut may fall before `h`.
    const body = `var a = f(2); function f(n) { return h(n); }
      define("x", ["a"], function (q) { return a; }), define("y", [], function () { return k; });
      var k = 3; function h(n) { return n * 2; }
      define("z", [], function (r, s) { return a + k; }), define("w", [], function () {});`;
    const src = bundle(body);
    const split = splitBundle(src, 6);
    expect(split).not.toBeNull();
    expect(split.parts.length).toBeGreaterThan(1);
    const hAt = split.parts.findIndex((p) => p.includes("function h("));
    expect(split.parts.slice(0, hAt).some((p) => p.includes("f(2)"))).toBe(false);
    expect(definitions(split.parts)).toEqual(definitions([src]));
    // An expression that starts with `function` stays an expression once it is a statement.
    const iife = bundle(`var b = 1; define("p", [], function () { return b; }), function (d) { d("q", [], function () {}); }(define), define("r", [], function () {});`);
    const parts = splitBundle(iife, 4).parts;
    expect(definitions(parts)).toEqual(definitions([iife]));
  });

  // Each would split were it not for what it names.
  const defines = ["a", "b", "c", "d"].map((id) => `define("${id}", [], function () { return 1; });`).join("\n");
  it.each([
    ["a body that reads its arguments", `var a = arguments.length;`],
    ["a body that returns", `if (!this) return;`],
    ["an arrow that reads the body's arguments", `var a = () => arguments;`],
    ["a function declared in a block", `if (true) { function f() {} }`],
    ["a strict body", `"use strict";`],
    ["a name the bundle also declares outside", `var g = 1;`],
  ])("does not split %s", (_, hazard) => {
    expect(splitBundle(bundle(`var ok = 1;\n${defines}`), 4)).not.toBeNull();
    expect(splitBundle(bundle(`${hazard}\n${defines}`), 4)).toBeNull();
  });

  it("does not split where a name is another page script's, or there is no wrapping function", () => {
    const src = bundle(`var ne = 1;\n${defines}`);
    expect(splitBundle(src, 4)).not.toBeNull();
    expect(splitBundle(src, 4, new Set(["ne"]))).toBeNull();
    expect(splitBundle(`var ne = 1;\n${defines}`, 4)).toBeNull();
  });
});
