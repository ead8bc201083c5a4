import type { Plugin } from "vite";
import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import { readFileSync, readdirSync, statSync } from "node:fs";
import { availableParallelism } from "node:os";
import { join, relative, resolve } from "node:path";
import { editorBundleParts } from "./scripts/editorParts/split.mjs";

const here = resolve(import.meta.dirname);
const pageShellFiles = ["manifest.json", "robots.txt", "favicon.ico", "logo192.png", "logo512.png"];
const monacoRoot = join(here, "node_modules/monaco-editor/min/vs");

function walk(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const full = join(dir, name);
    return statSync(full).isDirectory() ? walk(full) : [full];
  });
}

// Each part is parsed in a task of its own: at about 240 KB, one holds the page for under 30 ms.
const EDITOR_PARTS = 16;
let editorParts: { parts: string[]; globals: string[] } | null | undefined;

/** The editor's bundle in parts the page loads a task each (null: it loads the bundle whole). */
function splitEditorBundle() {
  if (editorParts === undefined) {
    const files = walk(monacoRoot).map((file) => relative(monacoRoot, file).split("\\").join("/"));
    editorParts = editorBundleParts(files, EDITOR_PARTS, (rel) => readFileSync(join(monacoRoot, rel), "utf8"));
  }
  return editorParts;
}

// The page shell lives beside index.html in public/, and the code editor is served
// as plain files under /monaco-editor/min/vs; both go into the build unchanged, with the
// editor's bundle in parts beside it.
function staticFiles(): Plugin {
  return {
    name: "mirevox-static-files",
    apply: "build",
    generateBundle() {
      for (const name of pageShellFiles) {
        this.emitFile({ type: "asset", fileName: name, source: readFileSync(join(here, "public", name)) });
      }
      for (const file of walk(monacoRoot)) {
        const rel = relative(monacoRoot, file).split("\\").join("/");
        this.emitFile({ type: "asset", fileName: `monaco-editor/min/vs/${rel}`, source: readFileSync(file) });
      }
      splitEditorBundle()?.parts.forEach((source, i) => {
        this.emitFile({ type: "asset", fileName: `monaco-editor/min/vs/editor/editor.main.part${i}.js`, source });
      });
    },
  };
}

// What the page needs to know of those parts: how many, and the names they leave on the
// global object. Outside a build there are none.
function editorPartsModule(): Plugin {
  const id = "virtual:mirevox-editor-parts";
  let building = false;
  return {
    name: "mirevox-editor-parts",
    configResolved(config) {
      building = config.command === "build";
    },
    resolveId: (source) => (source === id ? `\0${id}` : null),
    load(loaded) {
      if (loaded !== `\0${id}`) return null;
      const split = building ? splitEditorBundle() : null;
      return `export default ${JSON.stringify({ count: split?.parts.length ?? 0, globals: split?.globals ?? [] })};`;
    },
  };
}

// The build's asset manifest: logical names to hashed paths, as the page shell documents it.
function assetManifest(): Plugin {
  return {
    name: "mirevox-asset-manifest",
    apply: "build",
    generateBundle(_options, bundle) {
      const files: Record<string, string> = {};
      const entrypoints: string[] = [];
      let css = "";
      let js = "";
      for (const item of Object.values(bundle)) {
        const path = item.fileName;
        if (path.startsWith("static/js/main.") && path.endsWith(".js")) js = path;
        else if (path.startsWith("static/css/main.") && path.endsWith(".css")) css = path;
        else if (path.startsWith("static/media/logo.")) files["static/media/logo.png"] = `/${path}`;
      }
      if (css) {
        files["main.css"] = `/${css}`;
        entrypoints.push(css);
      }
      if (js) {
        files["main.js"] = `/${js}`;
        entrypoints.push(js);
      }
      files["index.html"] = "/index.html";
      for (const path of [css, js]) {
        if (path && bundle[`${path}.map`]) files[`${path.replace(/^static\/(css|js)\//, "")}.map`] = `/${path}.map`;
      }
      this.emitFile({
        type: "asset",
        fileName: "asset-manifest.json",
        source: JSON.stringify({ files, entrypoints }, null, 2) + "\n",
      });
    },
  };
}

// The start page sits in public/ with its shell files; it is written to the top of the build.
function startPage(): Plugin {
  return {
    name: "mirevox-start-page",
    enforce: "post",
    generateBundle(_options, bundle) {
      const page = bundle["public/index.html"];
      if (page) page.fileName = "index.html";
    },
    configureServer(server) {
      server.middlewares.use((req, _res, next) => {
        if (req.url === "/" || req.url === "/index.html") req.url = "/public/index.html";
        next();
      });
    },
  };
}

// The splash's first frame is static markup in the page; the main bundle starts only after
// that frame is painted, so the window shows it before any of the interface's script runs.
function splashBeforeScript(): Plugin {
  return {
    name: "mirevox-splash-before-script",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler(html) {
        return html.replace(/<script type="module" crossorigin src="([^"]+)"><\/script>/, (_tag, src: string) =>
          `<script>requestAnimationFrame(function(){setTimeout(function(){var s=document.createElement("script");` +
          `s.type="module";s.crossOrigin="";s.src=${JSON.stringify(src)};document.head.appendChild(s)})})</script>`,
        );
      },
    },
  };
}

// The editor's ESM copy of marked names a source map its package does not ship. Read without
// that line, it loads (in the unit tests) without a warning that would stand for a real fault.
function editorMarkedWithoutMap(): Plugin {
  const file = join(here, "node_modules/monaco-editor/esm/vs/base/common/marked/marked.js");
  return {
    name: "mirevox-editor-marked",
    apply: "serve",
    load(id) {
      if (id.split("?")[0] !== file) return null;
      return readFileSync(file, "utf8").replace(/^\/\/# sourceMappingURL=marked\.umd\.js\.map\s*$/m, "");
    },
  };
}

export default defineConfig({
  root: here,
  base: "/",
  publicDir: false,
  plugins: [react(), startPage(), staticFiles(), editorPartsModule(), assetManifest(), splashBeforeScript(), editorMarkedWithoutMap()],
  build: {
    outDir: join(here, "build"),
    emptyOutDir: true,
    sourcemap: true,
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 4096,
    rollupOptions: {
      input: join(here, "public/index.html"),
      output: {
        // Script text that is all ASCII is kept by the web engine as the bytes it was served in;
        // one character past Latin-1 makes it keep a decoded two-byte copy of the whole file as well.
        charset: "ascii",
        entryFileNames: "static/js/main.[hash].js",
        chunkFileNames: "static/js/[name].[hash].chunk.js",
        assetFileNames: (info) => {
          const name = info.names?.[0] ?? "";
          // The page's own styles are main.*.css; a lazily loaded chunk's go by its name.
          if (name.endsWith(".css")) return name === "index.css" ? "static/css/main.[hash][extname]" : "static/css/[name].[hash][extname]";
          return "static/media/[name].[hash][extname]";
        },
      },
    },
  },
  server: { port: 3000, fs: { allow: [here] } },
  test: {
    root: here,
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}", "scripts/**/*.test.mjs"],
    setupFiles: ["src/testing/setup.ts"],
    // Tests decide by order; these bounds only stop a hang. The slowest tests (heap snapshots,
    // the editor library's modules) take a minute or two on a machine at a load of 50, so the
    // bounds sit several times past that.
    testTimeout: 600_000,
    hookTimeout: 600_000,
    // Workers for the processors this process may run on (taskset, a container's share), less
    // one for the main process, which transforms every module the workers ask for: more only
    // makes each test slower and the heavy ones heavier on memory.
    maxWorkers: Math.max(1, availableParallelism() - 1),
  },
});
