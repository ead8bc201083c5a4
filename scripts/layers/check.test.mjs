import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { checkLayers, layerOf, readTree } from "./check.mjs";
import { STACK as WEB_STACK } from "./stack.mjs";

describe("the web side", () => {
  it("keeps its layers: no upward import, no loop of files, no loop of folders", () => {
    const src = join(import.meta.dirname, "../../src");
    const files = readTree(src);
    expect(files.has("main.tsx") && files.has("i18n/t.ts")).toBe(true);
    expect(checkLayers(files, WEB_STACK).problems).toEqual([]);
  });
});

// A three-layer stack in miniature; `core/pinned.ts` sits on the top layer though its folder does not.
const STACK = [
  { layer: "base", members: ["base/", "util.ts"] },
  { layer: "core", members: ["core/"] },
  { layer: "screens", members: ["list/", "detail/", "core/pinned.ts", "main.tsx"] },
];

const tree = (files) => new Map(Object.entries(files));

// A healthy tree: every arrow points down or stays in its folder.
const healthy = {
  "util.ts": "export const id = (x) => x;",
  "base/prefs.ts": 'import { id } from "../util";\nexport const read = id;',
  "core/store.ts": 'import { read } from "../base/prefs";\nexport const store = read(1);',
  "core/pinned.ts": 'import { store } from "./store";\nimport { show } from "../list/List";\nexport const wired = [store, show];',
  "list/List.tsx": 'import { store } from "../core/store";\nexport const show = store;',
  "detail/index.ts": 'import { show } from "../list/List";\nexport const more = show;',
  "main.tsx": 'import { more } from "./detail";\nimport { wired } from "./core/pinned";\nvoid [more, wired];',
};

describe("checkLayers", () => {
  it("passes a tree whose imports all run down", () => {
    expect(checkLayers(tree(healthy), STACK)).toEqual({
      problems: [],
      counts: { unplaced: 0, upward: 0, fileLoops: 0, folderLoops: 0 },
    });
  });

  it.each([
    [
      "a plain import",
      'import { show } from "../list/List";\nexport const store = show;',
    ],
    // Types are arrows too: a newcomer reading the file sees the import either way.
    ["a type-only import", 'import type { Show } from "../list/List";\nexport const store: Show | 1 = 1;'],
    ["a re-export", 'export { show as store } from "../list/List";'],
    ["a dynamic import", 'export const store = () => import("../list/List");'],
  ])("fails on an upward import made by %s", (_, text) => {
    const { problems, counts } = checkLayers(tree({ ...healthy, "core/store.ts": text }), STACK);
    expect(problems).toContain("upward: core/store.ts (core) imports list/List.tsx (screens)");
    expect(counts.upward).toBe(1);
  });

  it("fails on a file that imports itself back through another", () => {
    const { problems, counts } = checkLayers(
      tree({
        ...healthy,
        "list/List.tsx": 'import { store } from "../core/store";\nimport { row } from "./Row";\nexport const show = [store, row];',
        "list/Row.tsx": 'import { show } from "./List";\nexport const row = () => show;',
      }),
      STACK,
    );
    expect(problems).toEqual(["file loop: list/List.tsx → list/Row.tsx → list/List.tsx"]);
    expect(counts).toMatchObject({ upward: 0, fileLoops: 1, folderLoops: 0 });
  });

  it("fails on two folders of one layer that import each other, with no file loop", () => {
    const { problems, counts } = checkLayers(
      tree({ ...healthy, "list/back.ts": 'import { more } from "../detail";\nexport const back = more;' }),
      STACK,
    );
    expect(problems).toEqual([
      "folder loop: detail/ (screens) → list/ (screens) → detail/ (screens) (detail/index.ts → list/List.tsx; list/back.ts → detail/index.ts)",
    ]);
    expect(counts).toMatchObject({ upward: 0, fileLoops: 0, folderLoops: 1 });
  });

  it("fails on a file no layer names, and still follows its imports", () => {
    const { problems } = checkLayers(tree({ ...healthy, "stray.ts": 'import "./main";' }), STACK);
    expect(problems).toEqual(["unplaced: stray.ts is on no layer; name its folder or the file in scripts/layers/stack.mjs"]);
  });

  it("places a named file before its folder, and the longest folder first", () => {
    const stack = [...STACK, { layer: "deep", members: ["core/deep/"] }];
    expect(["core/store.ts", "core/pinned.ts", "core/deep/x.ts", "util.ts", "utility.ts"].map((p) => layerOf(p, stack))).toEqual([1, 2, 3, 0, -1]);
  });
});
