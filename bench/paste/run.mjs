// Paste benchmark: 2 MB pasted with real X input (ctrl+v through xdotool) into the JSON body
// editor of the real program, against the same paste into a bare Monaco editor placed in the
// same page with the body editor's options and nothing of ours attached (the reference: what
// the library itself costs), in the same run, each field in a program start of its own. A plain <textarea> is no floor: WebKit takes
// seconds to lay out 2 MB in one.
//
//   scripts/with-display.sh node bench/paste/run.mjs [rounds]      (default 3)
//
// BENCH_ONLY=body (or ref) runs that field alone (the body's first round is the session's
// first paste either way); BENCH_KINDS=pretty (or line) pastes that text alone. BENCH_TRACE=1
// prints, for each frame gap over 70 ms (BENCH_TRACE=40: over 40 ms), the page's timer, frame,
// message and worker callbacks, its clipboard reads and the paste and key events inside it,
// with their times (what is left is the engine's own work: layout, paint, its collector; the
// interface's render tasks, whose message port was set up before the trace, are not seen).
// BENCH_GCLOG=1 sets JSC_logGC=1 for the web process and prints each round's collections (the
// page's heap and its workers'), in ms after the key.
//
// The text reaches the X clipboard the way a person's would: it sits in a text area in the
// page, which is selected and copied with ctrl+a, ctrl+c. From the ctrl+v key on, the page
// records every animation frame and a 10 ms timer; a stall is the longest gap between two
// frames (or two ticks) in the 3 s after the key. "On screen" is when the pasted text is
// the field's and a frame has been painted after it; each round also checks that the field
// holds the copied text exactly.

import { spawnSync } from "node:child_process";
import { join, resolve } from "node:path";
import { realPointer, sleep, startProgram } from "../support/program.mjs";

const root = resolve(import.meta.dirname, "../..");
const binary = process.env.MIREVOX_BIN ?? join(root, "native/out/release/mirevox");
const ROUNDS = Number(process.argv[2] ?? 3);
const SIZE = 2 * 1024 * 1024;
const TRACE_MS = Number(process.env.BENCH_TRACE) > 1 ? Number(process.env.BENCH_TRACE) : 70;

const xdotool = (...args) => spawnSync("xdotool", args, { encoding: "utf8" });
const pct = (list, p) => {
  const sorted = [...list].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
};
const f0 = (n) => (Number.isFinite(n) ? n.toFixed(0) : "—");

// Pretty-printed JSON (many short lines) and the same minified (one long line).
function body(pretty) {
  const items = [];
  let size = 0;
  for (let i = 0; size < SIZE; i++) {
    const item = { id: i, name: `item ${i}`, tags: ["alpha", "beta"], price: i * 1.5, active: i % 2 === 0, note: "lorem ipsum dolor sit amet" };
    items.push(item);
    size += pretty ? 170 : 110;
  }
  const text = pretty ? JSON.stringify({ items }, null, 2) : JSON.stringify({ items });
  return text.slice(0, SIZE - 2) + (pretty ? "\n}" : "}}").slice(0, 2);
}

// Each field gets a program of its own: the reference's one-line paste leaves about 1 GB in the
// page's heap, freed only in its next round, and a body paste made in between stalled for up to
// 165 ms with no collection inside the stall.
if (!process.env.BENCH_ONLY) {
  for (const only of ["ref", "body"]) {
    const run = spawnSync(process.execPath, [import.meta.filename, ...process.argv.slice(2)], { stdio: "inherit", env: { ...process.env, BENCH_ONLY: only } });
    if (run.status !== 0) process.exit(run.status ?? 1);
  }
  process.exit(0);
}

const projects = [{
  id: "pj-p", type: "project", name: "Paste",
  children: [{ id: "rq-paste", type: "request", name: "Paste here", method: "POST", endpoint: "/p", bodyType: "json", body: "" }],
}];
if (process.env.BENCH_GCLOG) process.env.JSC_logGC ??= "1";
const program = await startProgram(binary, projects, { stderr: process.env.BENCH_GCLOG ? "pipe" : false });
// The engine's collection lines, each with the wall time it reached us.
const gcLines = [];
if (process.env.BENCH_GCLOG) {
  let rest = "";
  program.driver.stderr.on("data", (chunk) => {
    const at = performance.timeOrigin + performance.now();
    const lines = (rest + chunk.toString()).split("\n");
    rest = lines.pop() ?? "";
    for (const text of lines) if (/GC</.test(text)) gcLines.push({ at, text });
  });
}
// Each collection that ended in [from, to) (wall ms), as "ms after zero, heap, kind, MB before => after, pause, cycle";
// `gap` ([a, b] after zero) keeps only those whose cycle overlaps it.
const collections = (from, to, zero, gap) => {
  const started = new Map();
  const out = [];
  for (const { at, text } of gcLines) {
    const start = /GC<(0x[0-9a-f]+)>: START [MC] (\d+)kb => (\w+)Collection/.exec(text);
    if (start) started.set(start[1], { kind: start[3], before: Number(start[2]), at });
    const end = /GC<(0x[0-9a-f]+)>.*=> (\d+)kb, p=([\d.]+)ms \(max ([\d.]+)\), cycle ([\d.]+)ms END/.exec(text);
    if (end && at >= from && at < to) {
      const s = started.get(end[1]);
      if (gap && !(at - zero >= gap[0] && (s?.at ?? at) - zero <= gap[1])) continue;
      out.push(`    gc @${s ? f0(s.at - zero) : "?"}–${f0(at - zero)} ${end[1].slice(-6)} ${s?.kind ?? "?"} ${s ? Math.round(s.before / 1024) : "?"}=>${Math.round(Number(end[2]) / 1024)} MB pause ${Number(end[3]).toFixed(0)} (longest ${Number(end[4]).toFixed(0)}) cycle ${Number(end[5]).toFixed(0)} ms`);
    }
  }
  return out;
};
try {
  const { exec, waitFor } = program;
  // At most 40 px down into an element: the editor's centre may sit under the page's own boxes.
  const realClick = realPointer(program, { reach: 40 }).click;
  await realClick('[data-tree-id="pj-p"]');
  await waitFor("return !!document.querySelector('[data-tree-id=\"rq-paste\"]')");
  await realClick('[data-tree-id="rq-paste"]');
  await waitFor("return document.querySelector('[data-testid=request-pane]')?.getAttribute('data-request-id') === 'rq-paste'");
  await realClick("[data-testid=sub-tab-body]");
  await waitFor("return !!document.querySelector('[data-testid=body-json] [data-mv-field-host]')", 20000);

  // The recorder, the clipboard source and the reference field.
  await exec(`
    const area = (id, style) => { const t = document.createElement('textarea'); t.id = id; t.setAttribute('style', 'position:fixed;z-index:2147483647;font:12px monospace;' + style); document.body.appendChild(t); return t; };
    area('bench-source', 'left:8px;bottom:8px;width:200px;height:40px');
    const host = document.createElement('div');
    host.id = 'bench-ref';
    host.setAttribute('style', 'position:fixed;z-index:2147483647;left:220px;bottom:8px;width:420px;height:260px');
    document.body.appendChild(host);
    const body = window.monaco.editor.getEditors().find((e) => e.getContainerDomNode().closest('[data-testid=body-json]'));
    const options = {};
    for (const k of ['minimap', 'scrollBeyondLastLine', 'lineNumbers', 'renderWhitespace', 'folding', 'glyphMargin', 'tabSize', 'scrollbar', 'padding', 'overviewRulerLanes', 'fixedOverflowWidgets', 'fontFamily', 'fontSize']) {
      const id = window.monaco.editor.EditorOption[k];
      if (id !== undefined) options[k] = body.getOption(id);
    }
    window.__refEditor = window.monaco.editor.create(host, { value: '', language: 'json', automaticLayout: true, ...options, minimap: { enabled: false } });
    const r = window.__paste = { frames: [], ticks: [], keyAt: 0, recording: false };
    window.addEventListener('keydown', (e) => {
      if (e.ctrlKey && (e.key === 'v' || e.key === 'V')) { r.keyAt = performance.now(); r.frames = [r.keyAt]; r.ticks = [r.keyAt]; r.recording = true; }
    }, true);
    // When WebKit hands the page the paste (the window hears it first), and when the page's own
    // capturing listeners on the document are done with it (the body editor's reads the clipboard).
    window.addEventListener('paste', () => { if (r.recording) r.pasteAt = performance.now(); }, true);
    document.addEventListener('paste', (e) => {
      if (!r.recording) return;
      r.handledAt = performance.now();
      if (window.__readClipboard) { e.clipboardData.getData('text/plain'); r.pastedAt = performance.now(); }
    }, true);
    if (${JSON.stringify(!!process.env.BENCH_TRACE)}) {
      // Each callback's start and end, labelled by its kind and the head of its source.
      const tasks = r.tasks = [];
      const label = (kind, fn) => kind + ' ' + String(fn).replace(/\s+/g, ' ').slice(0, 70);
      const wrap = (kind, fn) => function (...a) {
        const t = performance.now();
        try { return fn.apply(this, a); } finally { if (r.recording) tasks.push([label(kind, fn), t, performance.now()]); }
      };
      const st = window.setTimeout;
      window.setTimeout = function (fn, ms, ...rest) { return st.call(window, typeof fn === 'function' ? wrap('timer' + (ms | 0), fn) : fn, ms, ...rest); };
      const raf = window.requestAnimationFrame;
      window.requestAnimationFrame = function (fn) { return raf.call(window, wrap('frame', fn)); };
      const add = EventTarget.prototype.addEventListener;
      EventTarget.prototype.addEventListener = function (type, fn, ...rest) {
        if (type === 'message' && typeof fn === 'function') {
          const w = fn.__traced ??= wrap(this instanceof Worker ? 'worker' : 'message', fn);
          return add.call(this, type, w, ...rest);
        }
        return add.call(this, type, fn, ...rest);
      };
      const rm = EventTarget.prototype.removeEventListener;
      EventTarget.prototype.removeEventListener = function (type, fn, ...rest) { return rm.call(this, type, fn?.__traced ?? fn, ...rest); };
      const getData = DataTransfer.prototype.getData;
      DataTransfer.prototype.getData = function (...a) {
        const t = performance.now();
        try { return getData.apply(this, a); } finally { if (r.recording) tasks.push(['clipboard read', t, performance.now()]); }
      };
      // A worker's answers, however their listener was set.
      const onmessage = Object.getOwnPropertyDescriptor(Worker.prototype, 'onmessage');
      if (onmessage) Object.defineProperty(Worker.prototype, 'onmessage', { ...onmessage, set(fn) { onmessage.set.call(this, typeof fn === 'function' ? wrap('worker', fn) : fn); } });
      for (const type of ['keydown', 'keyup', 'paste', 'input', 'beforeinput']) {
        window.addEventListener(type, () => { if (r.recording) tasks.push(['event ' + type + ' (start)', performance.now(), performance.now()]); }, true);
      }
    }
    const frame = (t) => { if (r.recording) r.frames.push(performance.now()); requestAnimationFrame(frame); };
    requestAnimationFrame(frame);
    const tick = () => { if (r.recording) r.ticks.push(performance.now()); setTimeout(tick, 10); };
    tick();
    return true;`);

  // The field's text length, once the key was seen.
  if (process.env.READ) await exec("window.__readClipboard = true; return true");
  const fieldText = {
    ref: "return window.__refEditor.getModel().getValueLength()",
    body: "return document.querySelector('[data-testid=body-json] [data-mv-field-host]').__mvField.getText().length",
  };
  const fullText = {
    ref: "window.__refEditor.getModel().getValue()",
    body: "document.querySelector('[data-testid=body-json] [data-mv-field-host]').__mvField.getText()",
  };
  const target = { ref: "#bench-ref", body: "[data-testid=body-json] .mv-code-host" };

  // The callbacks inside each frame gap over 70 ms, relative to the key.
  function traceGaps(r) {
    const out = [];
    for (let i = 1; i < r.frames.length; i++) {
      const [a, b] = [r.frames[i - 1], r.frames[i]];
      if (b - a <= TRACE_MS || a - r.keyAt > 3000) continue;
      out.push(`    gap ${f0(a - r.keyAt)}–${f0(b - r.keyAt)} ms (${f0(b - a)}):`);
      let busy = 0;
      for (const [what, s, e] of r.tasks ?? []) {
        if (e < a || s > b) continue;
        busy += e - s;
        if (e - s >= 2 || what.startsWith('event') || what.startsWith('clipboard')) out.push(`      @${f0(s - r.keyAt)} ${f0(e - s).padStart(3)} ms ${what}`);
      }
      out.push(`      callbacks ${f0(busy)} ms, the rest ${f0(b - a - busy)} ms`);
    }
    return out;
  }

  async function pasteOnce(which, text) {
    await exec("document.getElementById('bench-source').value = arguments[0]; return true", text);
    await realClick("#bench-source");
    xdotool("key", "ctrl+a");
    xdotool("key", "ctrl+c");
    await sleep(300);
    // Empty the field first, so every paste replaces the same nothing.
    if (which === "ref") await exec("window.__refEditor.setValue(''); return true");
    else {
      await exec("document.querySelector('[data-testid=body-json] [data-mv-field-host]').__mvField.setText(''); return true");
    }
    await sleep(800);
    await realClick(target[which]);
    await sleep(200);
    await exec("window.__paste.recording = false; return true");
    const keyWall = performance.timeOrigin + performance.now();
    xdotool("key", "ctrl+v");
    await waitFor(`${fieldText[which].replace("return ", "return (")}) >= ${text.length}`, 60000);
    const shownAt = await exec("return performance.now()");
    await sleep(3000);
    const exact = await exec(`return ${fullText[which]} === document.getElementById('bench-source').value`);
    const r = await exec("window.__paste.recording = false; return window.__paste");
    if (process.env.BENCH_GCLOG) {
      const origin = await exec("return performance.timeOrigin");
      // The longest frame gap, and the collections whose cycle overlaps it.
      let [a, b] = [0, 0];
      for (let i = 1; i < r.frames.length && r.frames[i - 1] - r.keyAt < 3000; i++) if (r.frames[i] - r.frames[i - 1] > b - a) [a, b] = [r.frames[i - 1] - r.keyAt, r.frames[i] - r.keyAt];
      console.log(`  ${which}: longest frame gap ${f0(a)}–${f0(b)} ms (${f0(b - a)})\n` + collections(keyWall - 50, performance.timeOrigin + performance.now(), origin + r.keyAt, [a, b]).join("\n"));
    }
    // Gaps that start within 3 s of the key (one that ends later counts in full).
    const gaps = (xs) => {
      let max = 0;
      for (let i = 1; i < xs.length && xs[i - 1] - r.keyAt < 3000; i++) max = Math.max(max, xs[i] - xs[i - 1]);
      return max;
    };
    const painted = r.frames.find((t) => t >= shownAt) ?? NaN;
    if (process.env.BENCH_SLICELOG) console.log(JSON.stringify(await exec("const l = window.__sliceLog ?? []; window.__sliceLog = []; return l.map(([t, c, ms, n]) => [Math.round(t - window.__paste.keyAt), c, ms, n])")));
    if (process.env.BENCH_TRACE) console.log(`  ${which}: key to paste event ${f0(r.pasteAt - r.keyAt)} ms, page's paste listeners ${f0(r.handledAt - r.pasteAt)} ms\n` + traceGaps(r).join("\n"));
    return { exact, frameGap: gaps(r.frames), tickGap: gaps(r.ticks), onScreen: painted - r.keyAt, toPaste: r.pasteAt - r.keyAt, inHandlers: r.handledAt - r.pasteAt, inPaste: r.pastedAt - r.handledAt };
  }

  const fields = process.env.BENCH_ONLY ? [process.env.BENCH_ONLY] : ["ref", "body"];
  const kinds = process.env.BENCH_KINDS === "pretty" ? [true] : process.env.BENCH_KINDS === "line" ? [false] : [true, false];
  for (const pretty of kinds) {
    const text = body(pretty);
    const rows = { ref: [], body: [] };
    for (let round = 0; round < ROUNDS; round++) {
      for (const which of fields) rows[which].push(await pasteOnce(which, text));
    }
    console.log(`paste ${(text.length / 1048576).toFixed(1)} MB of ${pretty ? "pretty-printed" : "one-line"} JSON, ${ROUNDS} rounds:`);
    for (const [which, label] of [["ref", "bare Monaco editor"], ["body", "JSON body editor"]]) {
      const xs = rows[which];
      if (!xs.length) continue;
      const frame = xs.map((x) => x.frameGap), tick = xs.map((x) => x.tickGap), on = xs.map((x) => x.onScreen);
      console.log(`  ${label.padEnd(18)} longest frame gap p50 ${f0(pct(frame, 50))} ms (max ${f0(Math.max(...frame))}); ` +
        `longest 10 ms-timer gap p50 ${f0(pct(tick, 50))} ms (max ${f0(Math.max(...tick))}); on screen p50 ${f0(pct(on, 50))} ms after the key; ` +
        `key to paste event p50 ${f0(pct(xs.map((x) => x.toPaste), 50))} ms, the page's paste listeners p50 ${f0(pct(xs.map((x) => x.inHandlers), 50))} ms, ` +
        `clipboard read (READ=1) p50 ${f0(pct(xs.map((x) => x.inPaste), 50))} ms\n` +
        `    each round: frame gap ${frame.map(f0).join(" / ")} ms; on screen ${on.map(f0).join(" / ")} ms; the text exact in ${xs.filter((x) => x.exact).length} of ${xs.length}`);
    }
  }
} finally {
  await program.stop();
}
