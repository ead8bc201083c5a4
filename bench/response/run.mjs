// Response benchmark: the real program (under WebKitGTK's WebDriver, on the current
// DISPLAY) sends to a loopback server through the URL bar's Send button, and the page is
// watched while the response streams in.
//
//   node bench/response/run.mjs [events] [jsonMb]     (scripts/with-display.sh provides a display)
//   BENCH_ONLY=find node bench/response/run.mjs       (only some parts: bridge, events, json, pretty, pretty35, find)
//   BENCH_SPANS=1 places the stalls against the page's own timed steps (the join, the viewer's
//   model and editor) and a stream's first screens; BENCH_PARTS=1 times the editor library's
//   steps for the 50 MB body on their own. BENCH_GCLOG=<file> sets JSC_logGC=1 for the web
//   process, prints its collections beside each pretty send and writes them to that file in
//   page time.
//
// 1. An event stream of N events (default 10,000) at 1,000 per second: event-log updates
//    per frame, log rows in the DOM, the longest main-thread stall (gap between 10 ms
//    ticks), and how long after the server wrote the last event it was on screen.
// 2. A JSON body of M MB (default 50): time from Send to the body on screen, the longest
//    stall while streaming, and the web process's memory read from /proc.
// 3. "pretty": a JSON body just under 2 MiB, a different one each send (BENCH_SENDS, default 7;
//    the first loads the editor library), shown pretty: the longest stall from the click to 4 s
//    after it is on screen, and where the stalls over 50 ms ended. "pretty35": a 3.5 MB body
//    shown pretty and coloured, Send to shown.
// 4. Find in a 2 MB JSON body: the full-screen reader's find box typed into with real X
//    input (xdotool), one key every 200 ms so that every key runs a search; the longest
//    stall while typing, and how long after the last key its count showed. REVEAL_CMP=1 adds
//    the longest frame gap after a match is revealed with a smooth scroll and with a jump.

import { spawnSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import { createServer as createHttpServer } from "node:http";
import { join, resolve } from "node:path";
import { childrenOf as children, sleep, startProgram, wd } from "../support/program.mjs";

const root = resolve(import.meta.dirname, "../..");
const binary = process.env.MIREVOX_BIN ?? join(root, "native/out/release/mirevox");
const EVENTS = Number(process.argv[2] ?? 10000);
const JSON_MB = Number(process.argv[3] ?? 50);
// BENCH_ONLY=find,events runs only those parts (bridge, events, json, pretty, find).
if (process.env.BENCH_GCLOG) process.env.JSC_logGC ??= "1";
const runs = (part) => !process.env.BENCH_ONLY || process.env.BENCH_ONLY.split(",").includes(part);

// RSS from the process's counters: cheap enough to read while the page works. Reading
// smaps_rollup walks the page tables and holds the page up (it made the stalls measured while
// receiving 50 MB half as long again), so PSS is read only before and after.
function webProcessRssMb(appPid) {
  for (const pid of children(appPid)) {
    try {
      if (!readFileSync(`/proc/${pid}/comm`, "utf8").startsWith("WebKitWebProces")) continue;
      return Number(/^VmRSS:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]) / 1024;
    } catch {}
  }
  return null;
}

function webProcessMb(appPid) {
  for (const pid of children(appPid)) {
    try {
      if (!readFileSync(`/proc/${pid}/comm`, "utf8").startsWith("WebKitWebProces")) continue;
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      return { rss: Number(/^Rss:\s+(\d+)/m.exec(rollup)[1]) / 1024, pss: Number(/^Pss:\s+(\d+)/m.exec(rollup)[1]) / 1024 };
    } catch {}
  }
  return null;
}

// Minor page faults of the web process: a fresh string of many megabytes is paid for in them.
function webProcessFaults(appPid) {
  for (const pid of children(appPid)) {
    try {
      if (!readFileSync(`/proc/${pid}/comm`, "utf8").startsWith("WebKitWebProces")) continue;
      return Number(readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ")[7]);
    } catch {}
  }
  return 0;
}

// The web process's main thread: ms on a CPU and ms runnable but waiting for one (on a busy
// machine a stall can be the scheduler's, not the page's).
function webMainThreadMs(appPid) {
  for (const pid of children(appPid)) {
    try {
      if (!readFileSync(`/proc/${pid}/comm`, "utf8").startsWith("WebKitWebProces")) continue;
      const [run, wait] = readFileSync(`/proc/${pid}/task/${pid}/schedstat`, "utf8").split(" ").map(Number);
      return { run: run / 1e6, wait: wait / 1e6 };
    } catch {}
  }
  return null;
}

// ---- loopback server ------------------------------------------------------------------
let lastEventWrittenAt = 0;
const jsonBody = (() => {
  const item = JSON.stringify({ id: 0, name: "item", tags: ["a", "b", "c"], note: "x".repeat(180) });
  const count = Math.ceil((JSON_MB * 1048576) / (item.length + 1));
  return `[${new Array(count).fill(item).join(",")}]`;
})();
// 3.5 MB, shown pretty (the pretty-print limit is raised to 4 MB for the run) and coloured.
const json35 = (() => {
  const rows = [];
  for (let i = 0, size = 2; size < 3.5 * 1048576; i++) {
    const row = JSON.stringify({ id: i, name: `item ${i}`, tags: ["a", "b"], price: i * 1.25, ok: i % 2 === 0 });
    rows.push(row);
    size += row.length + 1;
  }
  return `[${rows.join(",")}]`;
})();
// Just under 2 MiB, so it opens pretty, one row per line.
const json2 = (() => {
  const rows = [];
  for (let i = 0, size = 2; size < 2 * 1048576 - 200; i++) {
    const row = JSON.stringify({ id: i, name: `item ${i}`, note: "lorem ipsum dolor sit amet" });
    rows.push(row);
    size += row.length + 1;
  }
  return `[${rows.join(",")}]`;
})();
// The same shape, different text each send: `"tag": "s<n>x"` marks send n's body on screen.
let prettySends = 0;
const json2For = (n) => {
  const rows = [];
  for (let i = 0, size = 2; size < 2 * 1048576 - 200; i++) {
    const row = JSON.stringify({ id: i + n, name: `item ${i}`, note: "lorem ipsum dolor sit amet", tag: `s${n}x` });
    rows.push(row);
    size += row.length + 1;
  }
  return `[${rows.join(",")}]`;
};
const server = createHttpServer((req, res) => {
  if (req.url === "/events") {
    res.writeHead(200, { "Content-Type": "text/event-stream" });
    let n = 0;
    const started = Date.now();
    const timer = setInterval(() => {
      // Catch up to 1,000 events per second of wall time.
      const due = Math.min(EVENTS, Math.floor((Date.now() - started) * 1));
      let out = "";
      while (n < due) {
        n += 1;
        out += `data: {"n":${n}}\n\n`;
      }
      if (out) res.write(out);
      if (n >= EVENTS) {
        lastEventWrittenAt = Date.now();
        clearInterval(timer);
        res.end();
      }
    }, 5);
  } else if (req.url === "/json2") {
    res.writeHead(200, { "Content-Type": "application/json" });
    res.end(json2);
  } else if (req.url === "/json2v") {
    res.writeHead(200, { "Content-Type": "application/json" });
    res.end(json2For(++prettySends));
  } else if (req.url === "/json35") {
    res.writeHead(200, { "Content-Type": "application/json" });
    res.end(json35);
  } else {
    res.writeHead(200, { "Content-Type": "application/json" });
    res.end(jsonBody);
  }
});
await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
const serverPort = server.address().port;

// ---- program ----------------------------------------------------------------------------
const projects = [{
  id: "pj-b", type: "project", name: "Bench",
  baseUrls: [{ id: "bu-b", name: "Loopback", value: `http://127.0.0.1:${serverPort}` }],
  children: [
    { id: "rq-sse", type: "request", name: "Events", method: "GET", endpoint: "/events" },
    { id: "rq-json", type: "request", name: "JSON", method: "GET", endpoint: "/json" },
    { id: "rq-json35", type: "request", name: "JSON 3.5", method: "GET", endpoint: "/json35" },
    { id: "rq-json2", type: "request", name: "JSON 2", method: "GET", endpoint: "/json2" },
    { id: "rq-json2v", type: "request", name: "JSON 2 varied", method: "GET", endpoint: "/json2v" },
  ],
}];
const program = await startProgram(binary, projects, { stderr: process.env.BENCH_GCLOG ? "pipe" : false });
const { base, sessionId, driver, exec, execAsync, waitFor } = program;
const appPid = children(driver.pid)[0];
// The engine's collection lines, each with the wall time it reached us.
const gcLines = [];
// Each collection cycle as "ending ms after \`zero\`, heap, kind, KB before => after, its longest
// pause and whole cycle" (a heap is the page's or a worker's).
const collections = (lines, zero) => {
  const started = new Map();
  const out = [];
  for (const { at, text } of lines) {
    const start = /GC<(0x[0-9a-f]+)>: START [MC] (\d+)kb => (\w+)Collection/.exec(text);
    if (start) started.set(start[1], { kind: start[3], before: Number(start[2]) });
    const end = /GC<(0x[0-9a-f]+)>.*=> (\d+)kb, p=([\d.]+)ms \(max [\d.]+\), cycle ([\d.]+)ms END/.exec(text);
    if (end) {
      const s = started.get(end[1]);
      out.push(`${Math.round(at - zero)} ${end[1].slice(-6)} ${s?.kind ?? "?"} ${s ? Math.round(s.before / 1024) : "?"}=>${Math.round(Number(end[2]) / 1024)} MB pause ${Number(end[3]).toFixed(0)} cycle ${Number(end[4]).toFixed(0)} ms`);
    }
  }
  return out;
};
if (process.env.BENCH_GCLOG) {
  let rest = "";
  driver.stderr.on("data", (chunk) => {
    const at = performance.timeOrigin + performance.now();
    const lines = (rest + chunk.toString()).split("\n");
    rest = lines.pop() ?? "";
    for (const text of lines) if (/GC|[Cc]ollect/.test(text)) gcLines.push({ at, text });
  });
}
try {
  // History is switched off so only the send path is measured.
  // BENCH_TURBO=1 measures with Turbo on (no animations), to tell paint from script.
  await exec(`localStorage.setItem('mirevox.history.enabled', '0'); localStorage.setItem('mirevox.resp.formatLimitMb', '4'); ${process.env.BENCH_TURBO ? "localStorage.setItem('mirevox.perfMode', '1');" : ""} location.reload()`);
  await sleep(300);
  await waitFor("return !!document.querySelector('[data-tree-id=\"pj-b\"]') && !document.querySelector('[data-testid=splash]')");

  // A row can be briefly covered while the splash fades: retry for a while.
  const click = async (css) => {
    for (let i = 0; ; i++) {
      try {
        const el = await wd(base, "POST", `/session/${sessionId}/element`, { using: "css selector", value: css });
        await wd(base, "POST", `/session/${sessionId}/element/${Object.values(el)[0]}/click`, {});
        return;
      } catch (err) {
        if (i > 100) throw err;
        await sleep(50);
      }
    }
  };
  const open = async (id) => {
    if (!(await exec(`return !!document.querySelector('[data-tree-id="${id}"]')`))) await click('[data-tree-id="pj-b"]');
    await click(`[data-tree-id="${id}"]`);
    await waitFor(`return document.querySelector('[data-testid=request-pane]')?.getAttribute('data-request-id') === '${id}'`);
  };

  // In-page probe: 10 ms ticks for stalls, per-frame counts of log updates, DOM rows.
  const installProbe = () => exec(`
    const p = window.__bench = { maxGap: 0, gaps: [], frames: 0, updates: 0, maxUpdatesPerFrame: 0, maxRows: 0, doneAt: 0, lastTick: performance.now(), stop: false, clickAt: 0 };
    document.addEventListener('pointerdown', () => { if (!p.clickAt) p.clickAt = performance.now(); }, { capture: true, once: true });
    // When the send's first screens appeared, to place the stalls at its start.
    p.seen = {};
    const firsts = { cancel: '[data-testid=cancel-button]', pending: '[data-testid=response-pending]', live: '[data-testid=response-sse-live]', log: '[data-testid=sse-log]' };
    const watch = new MutationObserver(() => {
      for (const [k, css] of Object.entries(firsts)) if (!p.seen[k] && p.clickAt && document.querySelector(css)) p.seen[k] = Math.round(performance.now() - p.clickAt);
      if (Object.keys(p.seen).length === 4 || p.stop) watch.disconnect();
    });
    watch.observe(document.body, { childList: true, subtree: true });
    if (${!!process.env.BENCH_SPANS}) window.__mvPerf?.on();
    // Each channel message the page takes in: when, how long its handling took, its length.
    const Channel = window.__MIREVOX__?.core?.Channel;
    if (${!!process.env.BENCH_SPANS} && Channel) {
      const d = p.deliveries = [];
      const receive = Channel.prototype.__benchReceive ?? Channel.prototype.__receive;
      Channel.prototype.__benchReceive = receive;
      Channel.prototype.__receive = function (seq, text) { const t0 = performance.now(); receive.call(this, seq, text); d.push([t0, performance.now() - t0, text.length]); };
    }
    // Stalls over 50 ms, with when they ended, to place them against the viewer's marks.
    const tick = () => { const now = performance.now(); const gap = now - p.lastTick; p.maxGap = Math.max(p.maxGap, gap); if (gap > 50) p.gaps.push([Math.round(now), Math.round(gap)]); p.lastTick = now; if (!p.stop) setTimeout(tick, 10); };
    setTimeout(tick, 10);
    let inFrame = 0, lastCount = -1;
    const frame = () => {
      p.frames++; p.maxUpdatesPerFrame = Math.max(p.maxUpdatesPerFrame, inFrame); inFrame = 0;
      const log = document.querySelector('[data-testid=sse-log]');
      if (log) p.maxRows = Math.max(p.maxRows, log.querySelectorAll('[data-testid=sse-row]').length);
      if (!p.stop) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
    new MutationObserver((records) => {
      for (const r of records) {
        if (r.attributeName !== 'data-count') continue;
        const n = Number(r.target.getAttribute('data-count'));
        if (n !== lastCount) { inFrame++; p.updates++; lastCount = n; if (n >= ${EVENTS} && !p.doneAt) { p.doneAt = Date.now(); p.donePerf = performance.now(); } }
      }
    }).observe(document.body, { attributes: true, subtree: true, attributeFilter: ['data-count'] });
    return true;`);

  // Viewer marks: when the send ended, the cover appeared, the editor mounted, and the cover lifted.
  const installMarks = () => exec(`
    // The empty body shown while receiving has an editor of its own: only one mounted after
    // the end counts.
    const m = window.__viewerMarks = { endAt: 0, coverAt: 0, editorAt: 0, shownAt: 0 };
    let early = null;
    const seen = () => {
      const now = performance.now();
      // A running send: the pane's mark, or in older builds the Cancel button, shown at once.
      const loading = !!document.querySelector('[data-testid=request-pane][data-sending], [data-testid=cancel-button]');
      const cover = !!document.querySelector('[data-testid=response-cover]');
      const editor = document.querySelector('[data-testid=response-editor] .monaco-editor');
      if (loading) { early = editor; return; }
      if (!m.endAt) m.endAt = now;
      if (!m.coverAt && cover) m.coverAt = now;
      if (!m.editorAt && editor && editor !== early) m.editorAt = now;
      if (!m.shownAt && m.editorAt && !cover) m.shownAt = now;
    };
    new MutationObserver(seen).observe(document.body, { childList: true, subtree: true });
    return true;`);

  const shownScript =
    "return !document.querySelector('[data-testid=request-pane][data-sending], [data-testid=cancel-button]') && !document.querySelector('[data-testid=response-cover]') && " +
    "(!!document.querySelector('[data-testid=response-body]') || !!document.querySelector('[data-testid=response-editor] .view-lines .view-line'))";
  // 0. the bridge alone: the same streams read by a channel that only collects, no interface.
  // The stream's chunks are kept in the page and joined in a call of their own, so the web
  // process's page faults can be read around the join alone.
  const bridgeOnly = async (path) => {
    const b = await execAsync(`
      const done = arguments[0];
      const core = window.__MIREVOX__.core;
      const ch = new core.Channel();
      const chunks = window.__bridgeChunks = [];
      let maxGap = 0, last = performance.now(), stop = false;
      const tick = () => { const now = performance.now(); maxGap = Math.max(maxGap, now - last); last = now; if (!stop) setTimeout(tick, 10); };
      setTimeout(tick, 10);
      ch.onmessage = (m) => { if (m && m.kind === 'chunk') chunks.push(m.text); };
      const started = performance.now();
      core.invoke('proxy_request_stream', { args: { url: 'http://127.0.0.1:${serverPort}${path}', method: 'GET', headers: {}, params: {}, body: null,
        bodyMode: null, formData: null, bodyBase64: null, urlEncodedFields: null, insecureSsl: false, timeoutMs: 0, followRedirects: true,
        maxRedirects: 10, enableCookieJar: false, maxResponseBytes: 0 }, onStream: ch, runId: 'run-bench-' + Math.random() })
        .then(() => setTimeout(() => { stop = true; done({ chunks: chunks.length, maxGap, ms: performance.now() - started }); }, 50), (e) => done({ error: String(e) }));`);
    await sleep(200);
    const faultsBefore = webProcessFaults(appPid);
    const joined = await exec("const t0 = performance.now(); const body = window.__bridgeChunks.join(''); const ms = performance.now() - t0; window.__bridgeChunks = null; return { ms, chars: body.length }");
    const faults = webProcessFaults(appPid) - faultsBefore;
    return { ...b, join: joined.ms, chars: joined.chars, faults };
  };
  const reportBridge = (label, path, b) =>
    console.log(`${label} ${path}: ${b.chunks} chunk messages, ${(b.chars / 1048576).toFixed(1)} MB in ${(b.ms / 1000).toFixed(1)} s, ` +
      `longest stall ${b.maxGap?.toFixed(0)} ms, join ${b.join?.toFixed(0)} ms (${b.faults} page faults in the web process)`);
  // The stream's messages as the page took them in, and those inside each stall over 100 ms.
  // Messages handled back to back (under 1 ms apart) are taken as one task's.
  const reportDeliveries = (probe) => {
    const d = probe.deliveries;
    const sizes = d.map(([, , n]) => n).sort((a, b) => a - b);
    const handling = d.map(([, ms]) => ms).sort((a, b) => a - b);
    const tasks = [];
    for (const m of d) {
      const last = tasks.at(-1);
      if (last && m[0] - last.end < 1) Object.assign(last, { end: m[0] + m[1], count: last.count + 1, chars: last.chars + m[2], ms: last.ms + m[1] });
      else tasks.push({ start: m[0], end: m[0] + m[1], count: 1, chars: m[2], ms: m[1] });
    }
    const biggest = tasks.reduce((a, b) => (b.end - b.start > a.end - a.start ? b : a));
    const kb = (n) => `${(n / 1024).toFixed(0)} KB`;
    console.log(`  messages: ${d.length}, length median ${kb(sizes[sizes.length >> 1])}, largest ${kb(sizes.at(-1))}; handling median ${handling[handling.length >> 1].toFixed(2)} ms, ` +
      `longest ${handling.at(-1).toFixed(1)} ms; most in one run ${Math.max(...tasks.map((t) => t.count))}, longest run ${(biggest.end - biggest.start).toFixed(0)} ms (${biggest.count}, ${kb(biggest.chars)})`);
    for (const [at, ms] of probe.gaps.filter(([, ms]) => ms > 100)) {
      const inside = d.filter(([t0]) => t0 >= at - ms && t0 <= at);
      const first = inside[0]?.[0] ?? at;
      console.log(`    stall ${ms} ms: ${inside.length} messages, ${kb(inside.reduce((n, m) => n + m[2], 0))}, handled in ${inside.reduce((n, m) => n + m[1], 0).toFixed(0)} ms, ` +
        `first ${(first - (at - ms)).toFixed(0)} ms into it, last done ${inside.length ? (at - inside.at(-1)[0] - inside.at(-1)[1]).toFixed(0) : "-"} ms before its end`);
    }
  };
  if (runs("bridge")) {
    for (const path of ["/events", "/json"]) reportBridge("bridge only", path, await bridgeOnly(path));
  }
  // 1. event stream
  if (runs("events")) {
    await open("rq-sse");
    await installProbe();
    const sseStart = Date.now();
    await click("[data-testid=send-button]");
    await waitFor("return window.__bench.doneAt > 0", 120000);
    const sse = await exec("window.__bench.stop = true; return window.__bench");
    console.log(`event stream: ${EVENTS} events in ${((sse.doneAt - sseStart) / 1000).toFixed(1)} s`);
    console.log(`  log updates: ${sse.updates} over ${sse.frames} frames, at most ${sse.maxUpdatesPerFrame} per frame`);
    console.log(`  log rows in the DOM, at most: ${sse.maxRows}`);
    console.log(`  longest main-thread stall: ${sse.maxGap.toFixed(0)} ms; stalls over 50 ms, ms before (-) or after the last event shown: ` +
      (sse.gaps.map(([at, ms]) => `${ms} at ${at - Math.round(sse.donePerf)}`).join(", ") || "none"));
    console.log(`  last event on screen after the server wrote it: ${sse.doneAt - lastEventWrittenAt} ms`);
    if (process.env.BENCH_SPANS) {
      console.log(`  first shown, ms after the click: ${JSON.stringify(sse.seen)}`);
      console.log(`  stalls over 50 ms, ms after the click: ${sse.gaps.map(([at, ms]) => `${ms} at ${at - Math.round(sse.clickAt)}`).join(", ")}`);
      const spans = await exec("return window.__mvPerf?.spans() ?? []");
      const early = spans.filter((s) => s.end - sse.clickAt < 1500 && s.ms > 2);
      console.log(`  spans over 2 ms in the first 1.5 s: ${early.map((s) => `${s.label} ${s.ms.toFixed(0)} ending at ${(s.end - sse.clickAt).toFixed(0)}`).join("; ") || "none"}`);
    }
    await waitFor("return !!document.querySelector('[data-testid=send-button]')");
  }
  // 2. large JSON body
  if (runs("json")) {
    // The editor library loads with the first body the page shows, once a session, and its
    // load holds the page up for as long as a second: it is loaded first (a 2 MB body), so
    // what follows is the 50 MB body's own.
    await open("rq-json2");
    await click("[data-testid=send-button]");
    await waitFor(shownScript, 120000);
    await open("rq-json");
    await installProbe();
    await installMarks();
    const before = webProcessMb(appPid);
    const threadBefore = webMainThreadMs(appPid);
    const jsonStart = Date.now();
    await click("[data-testid=send-button]");
    let peakRss = before?.rss ?? 0;
    for (;;) {
      const shown = await exec(shownScript);
      const rss = webProcessRssMb(appPid);
      if (rss) peakRss = Math.max(peakRss, rss);
      if (shown) break;
      if (Date.now() - jsonStart > 180000) throw new Error("JSON body never shown");
      await sleep(50);
    }
    const jsonDone = Date.now();
    const threadAfter = webMainThreadMs(appPid);
    const json = await exec("window.__bench.stop = true; return window.__bench");
    const marks = await exec("return window.__viewerMarks");
    const after = webProcessMb(appPid);
    console.log(`JSON body: ${(jsonBody.length / 1048576).toFixed(1)} MB, Send to shown ${((jsonDone - jsonStart) / 1000).toFixed(2)} s`);
    if (threadBefore && threadAfter) {
      console.log(`  the web process's main thread from Send to shown: on a CPU ${(threadAfter.run - threadBefore.run).toFixed(0)} ms, ` +
        `runnable and waiting for one ${(threadAfter.wait - threadBefore.wait).toFixed(0)} ms`);
    }
    if (marks.endAt) {
      console.log(`  end event to on screen: ${(marks.shownAt - marks.endAt).toFixed(0)} ms (cover painted ${(marks.coverAt - marks.endAt).toFixed(0)} ms after the end, ` +
        `editor mounted ${(marks.editorAt - marks.endAt).toFixed(0)} ms after it)`);
    }
    // A stall ends at `at`: one that ends after the send's end is the join, the model or the mount.
    // The join runs in the end event's task, a little before the page shows the end: with the
    // spans on, receiving stops where the join starts.
    const joinSpan = process.env.BENCH_SPANS ? (await exec("return window.__mvPerf?.spans() ?? []")).find((s) => s.label === "resp: join") : null;
    const receivedAt = joinSpan ? Math.min(marks.endAt, joinSpan.end - joinSpan.ms) : marks.endAt;
    const during = json.gaps.filter(([at, ms]) => at - ms < receivedAt && at <= marks.endAt && !(joinSpan && at >= joinSpan.end));
    const afterEnd = json.gaps.filter((g) => !during.includes(g));
    console.log(`  longest main-thread stall: ${json.maxGap.toFixed(0)} ms; while receiving ${Math.max(0, ...during.map(([, ms]) => ms))} ms ` +
      `(${during.filter(([, ms]) => ms > 100).length} over 100 ms); after the end (ms, ending so many ms after it): ` +
      (afterEnd.map(([at, ms]) => `${ms} at ${at - Math.round(marks.endAt)}`).join(", ") || "none"));
    if (process.env.BENCH_SPANS) {
      const spans = await exec("return window.__mvPerf?.spans() ?? []");
      const late = spans.filter((s) => s.end >= marks.endAt - 1500 && s.ms > 2);
      const early = spans.filter((s) => s.end - json.clickAt < 1500 && s.ms > 2);
      console.log(`  spans over 2 ms in the first 1.5 s: ${early.map((s) => `${s.label} ${s.ms.toFixed(0)} ending at ${(s.end - json.clickAt).toFixed(0)}`).join("; ") || "none"}`);
      console.log(`  stalls over 50 ms, ms after the click: ${json.gaps.map(([at, ms]) => `${ms} at ${at - Math.round(json.clickAt)}`).join(", ")}; first shown ${JSON.stringify(json.seen)}`);
      console.log(`  spans over 2 ms from the end: ${late.map((s) => `${s.label} ${s.ms.toFixed(0)} ending at ${(s.end - marks.endAt).toFixed(0)}`).join("; ") || "none"}`);
    }
    if (process.env.BENCH_SPANS && json.deliveries?.length) reportDeliveries(json);
    console.log(`  web process PSS: before ${before?.pss.toFixed(0)} MB, after ${after?.pss.toFixed(0)} MB; RSS before ${before?.rss.toFixed(0)} MB, peak ${peakRss.toFixed(0)} MB`);
    const bodyMb = jsonBody.length / 1048576;
    console.log(`  growth: peak (RSS) ${((peakRss - (before?.rss ?? 0)) / bodyMb).toFixed(2)}x the body, shown (PSS) ${(((after?.pss ?? 0) - (before?.pss ?? 0)) / bodyMb).toFixed(2)}x`);

    // BENCH_PARTS=1: the editor library's steps for the shown body, each on its own, away
    // from the send: a copy of the body (a fresh string), the per-character pass its model
    // makes, the model (twice), and an editor over it with its first frame.
    if (process.env.BENCH_PARTS) {
      const parts = await execAsync(`const done = arguments[0]; (async () => {
        const out = {};
        const T = (name, f) => { const t0 = performance.now(); const v = f(); out[name] = Math.round(performance.now() - t0); return v; };
        const pause = () => new Promise((ok) => setTimeout(ok, 300));
        const text = T('copy', () => monaco.editor.getModels().at(-1).getValue());
        await pause();
        T('scan', () => { let n = 0; for (let i = 0, len = text.length; i < len; i++) if (text.charCodeAt(i) === 10) n++; return n; });
        await pause();
        T('model', () => monaco.editor.createModel(text, 'plaintext')).dispose();
        await pause();
        const model = T('model again', () => monaco.editor.createModel(text, 'plaintext'));
        await pause();
        const host = document.createElement('div');
        host.style.cssText = 'position:fixed;left:0;top:0;width:600px;height:400px;z-index:99999';
        document.body.appendChild(host);
        const ed = T('editor', () => monaco.editor.create(host, { model, readOnly: true, minimap: { enabled: false }, stopRenderingLineAfter: 5000, largeFileOptimizations: true }));
        const t0 = performance.now();
        await new Promise((ok) => requestAnimationFrame(() => setTimeout(ok, 0)));
        out['first frame'] = Math.round(performance.now() - t0);
        ed.dispose(); model.dispose(); host.remove();
        return out; })().then(done, (e) => done({ error: String(e) }));`);
      console.log(`  the editor library's steps alone (ms): ${Object.entries(parts).map(([k, v]) => `${k} ${v}`).join(", ")}`);
    }
    // Scrolling and finding in the shown body: stalls only.
    await installProbe();
    const scroll = await execAsync(`
      const done = arguments[0];
      const ed = window.monaco?.editor.getEditors()[0];
      if (!ed) return done({ skipped: true });
      let i = 0;
      const step = () => { ed.setScrollTop(ed.getScrollTop() + 400); ed.setScrollLeft((i % 10) * 200); if (++i < 120) requestAnimationFrame(step); else done({ steps: i }); };
      requestAnimationFrame(step);`);
    const t0 = Date.now();
    const found = await exec(`const m = window.monaco?.editor.getModels().at(-1); if (!m) return -1; return m.findMatches('item', false, false, false, null, false, 5000).length`);
    const findMs = Date.now() - t0;
    const scrolled = await exec("window.__bench.stop = true; return window.__bench");
    console.log(`  scrolling ${scroll.steps ?? 0} frames, then find (${found} matches, capped, ${findMs} ms round trip): longest stall ${scrolled.maxGap.toFixed(0)} ms`);
    await sleep(2000);
    const settled = webProcessMb(appPid);
    console.log(`  settled PSS after 2 s: ${settled?.pss.toFixed(0)} MB (${(((settled?.pss ?? 0) - (before?.pss ?? 0)) / bodyMb).toFixed(2)}x the body)`);
    // The same stream again with nothing but a channel, now that the page holds the editor
    // library and a shown body: what the page's size alone does to the stalls while receiving.
    if (runs("bridge")) reportBridge("  bridge only, after", "/json", await bridgeOnly("/json"));

  }
  // 3. 2 MiB JSON shown pretty, a different body each send
  if (runs("pretty")) {
    const SENDS = Number(process.env.BENCH_SENDS ?? 7);
    await open("rq-json2v");
    const rounds = [];
    // Over the whole series too, between the sends' windows: a collection can come late.
    await exec(`const s = window.__series = { gaps: [], last: performance.now(), stop: false };
      const tick = () => { const now = performance.now(); if (now - s.last > 50) s.gaps.push([Math.round(now), Math.round(now - s.last)]); s.last = now; if (!s.stop) setTimeout(tick, 10); };
      setTimeout(tick, 10); return true`);
    for (let n = 1 + prettySends, last = prettySends + SENDS; n <= last; n++) {
      await sleep(1500);
      await installProbe();
      // On screen: no cover, and send n's text in the editor's lines. The probe stops 4 s later.
      await exec(`
        const m = window.__prettyMarks = { shownAt: 0 };
        const watch = new MutationObserver(() => {
          if (m.shownAt || document.querySelector('[data-testid=request-pane][data-sending], [data-testid=response-cover]')) return;
          if (!document.querySelector('[data-testid=response-editor] .view-lines')?.textContent.includes('"s${n}x"')) return;
          m.shownAt = performance.now();
          watch.disconnect();
          setTimeout(() => { window.__bench.stop = true; }, 4000);
        });
        watch.observe(document.body, { childList: true, subtree: true, characterData: true });
        return true`);
      await click("[data-testid=send-button]");
      const r = await execAsync(`const done = arguments[0];
        const wait = () => (window.__bench.stop ? done({ probe: window.__bench, shownAt: window.__prettyMarks.shownAt, origin: performance.timeOrigin }) : setTimeout(wait, 100));
        wait();`);
      const { probe, shownAt, origin } = r;
      const gcs = collections(gcLines.filter((l) => l.at >= origin + probe.clickAt - 200 && l.at <= origin + shownAt + 4100), origin + shownAt);
      rounds.push({ n, cold: n === 1, shownAt, clickToShown: shownAt - probe.clickAt, maxGap: probe.maxGap, gaps: probe.gaps.map(([at, ms]) => [at - Math.round(shownAt), ms]), gcs });
    }
    console.log(`JSON 2 MiB pretty, a different body each send (${SENDS} sends; stalls over 50 ms as "ms at ms after shown"):`);
    for (const r of rounds) {
      console.log(`  send ${r.n}${r.cold ? " (cold)" : ""}: click to shown ${r.clickToShown.toFixed(0)} ms, longest stall to 4 s after shown ${r.maxGap.toFixed(0)} ms; ` +
        (r.gaps.map(([at, ms]) => `${ms} at ${at}`).join(", ") || "none over 50"));
      if (process.env.BENCH_GCLOG) for (const g of r.gcs) console.log(`    gc @${g}`);
    }
    await sleep(4000);
    const series = await exec("window.__series.stop = true; return window.__series.gaps");
    // Each stall against the last send shown before it ended (the first send's are left out).
    const placed = series.filter(([at]) => at > rounds[0].shownAt + 4000).map(([at, ms]) => {
      const r = rounds.findLast((x) => x.shownAt <= at) ?? rounds[0];
      return `${ms} at ${at - Math.round(r.shownAt)} after send ${r.n}`;
    });
    console.log(`  the whole series after the first send's window, stalls over 50 ms: ${placed.join(", ") || "none"}`);
    const warm = rounds.filter((r) => !r.cold).map((r) => r.maxGap).sort((a, b) => a - b);
    if (warm.length) {
      console.log(`  warm sends: longest stall median ${warm[(warm.length - 1) >> 1].toFixed(0)}${warm.length % 2 ? "" : `/${warm[warm.length >> 1].toFixed(0)}`} ms ` +
        `(${warm[0].toFixed(0)}-${warm.at(-1).toFixed(0)}), over 100 ms in ${warm.filter((g) => g > 100).length} of ${warm.length}`);
    }
  }
  // 3b. 3.5 MB JSON, pretty and coloured
  if (runs("pretty35")) {
    await open("rq-json35");
    await installMarks();
    const prettyStart = Date.now();
    await click("[data-testid=send-button]");
    await waitFor(shownScript + " && !!document.querySelector('.view-lines .mtk5, .view-lines [class*=mtk]')", 120000);
    const prettyMarks = await exec("return window.__viewerMarks");
    console.log(`JSON 3.5 MB pretty and coloured: Send to shown ${((Date.now() - prettyStart) / 1000).toFixed(2)} s, ` +
      `end event to editor mounted ${(prettyMarks.editorAt - prettyMarks.endAt).toFixed(0)} ms`);

  }
  // 4. find in a 2 MB body, in the full-screen reader, with real keys
  if (runs("find")) {
    await open("rq-json2");
    await click("[data-testid=send-button]");
    await waitFor(shownScript, 120000);
    await click("[data-testid=response-fullscreen]");
    await waitFor("return !!document.querySelector('[data-testid=fullscreen] .monaco-editor .view-lines .view-line') && !document.querySelector('[data-testid=fullscreen] [data-testid=response-cover]')", 60000);
    const xdotool = (...args) => spawnSync("xdotool", args, { encoding: "utf8" });
    const typeKeys = (delayMs, text) => {
      const r = spawnSync("python3", [join(root, "bench/interface/keys.py"), String(delayMs), text], { encoding: "utf8" });
      if (r.status !== 0) throw new Error(`keys.py: ${r.stderr}`);
      return JSON.parse(r.stdout);
    };
    const win = xdotool("search", "--onlyvisible", "--pid", String(appPid)).stdout.split("\n").filter(Boolean)[0];
    xdotool("windowactivate", "--sync", win);
    const TERM = "item 1234";
    // Every key in the window [sent, next key sent) gets the longest stall that ended in it.
    const perKey = (sent, gaps, origin) => sent.map((at, i) => {
      const until = sent[i + 1] ?? at + 800;
      return Math.max(0, ...gaps.filter(([end]) => end + origin >= at && end + origin < until).map(([, ms]) => ms));
    });
    const typeInto = async (css) => {
      await exec(`document.querySelector(arguments[0]).focus(); return true`, css);
      await installProbe();
      await exec(`
        const box = document.querySelector(arguments[0]);
        window.__findMarks = { lastChange: 0 };
        new MutationObserver(() => { window.__findMarks.lastChange = performance.now(); })
          .observe(document.querySelector('[data-testid=fullscreen]'), { childList: true, subtree: true, characterData: true });
        return true`, css);
      // The page stops its own probe 800 ms after the last key is due, so the script call
      // that reads it (WebDriver's, which can hold the page up) is not measured.
      await exec(`setTimeout(() => { window.__bench.stop = true; }, ${TERM.length * 200 + 800}); return true`);
      const sent = typeKeys(200, TERM);
      await sleep(1500);
      const r = await exec("return { probe: window.__bench, origin: performance.timeOrigin, marks: window.__findMarks }");
      return { sent, ...r };
    };
    // Reference: a plain <input> laid over the reader, the same keys.
    await exec(`const i = document.createElement('input'); i.id = 'bench-plain'; i.style.cssText = 'position:fixed;left:8px;top:8px;z-index:2147483647;width:200px';
      document.body.appendChild(i); return true`);
    const plain = await typeInto("#bench-plain");
    await exec("document.getElementById('bench-plain').remove(); return true");
    const find = await typeInto("[data-testid=fullscreen-find]");
    const count = await exec("return [document.querySelector('[data-testid=fullscreen-find]').value, document.querySelector('[data-testid=fullscreen-count]')?.textContent]");
    const fmt = (keys) => keys.map((ms) => (ms > 50 ? String(ms) : "≤50")).join(" ");
    console.log(`find in ${(json2.length / 1048576).toFixed(1)} MB (full-screen reader, "${TERM}" typed one key per 200 ms, real X keys): ` +
      `typed "${count[0]}", count ${count[1]}`);
    console.log(`  longest stall: find box ${find.probe.maxGap.toFixed(0)} ms, plain <input> in the same page ${plain.probe.maxGap.toFixed(0)} ms`);
    console.log(`  per key, longest stall (ms): find box ${fmt(perKey(find.sent, find.probe.gaps, find.origin))}; plain ${fmt(perKey(plain.sent, plain.probe.gaps, plain.origin))}`);
    console.log(`  last key to its count on screen: ${(find.marks.lastChange + find.origin - find.sent.at(-1)).toFixed(0)} ms`);
    // The script part alone, less exposed to a busy machine: the search each settled term runs
    // on the reader's model (capped like the reader's), then the match selected and revealed.
    const script = await exec(`
      const ed = window.monaco.editor.getEditors().find((e) => e.getContainerDomNode().closest('[data-testid=fullscreen]'));
      const model = ed.getModel();
      const out = [];
      for (let n = 1; n <= arguments[0].length; n++) {
        const t0 = performance.now();
        const found = model.findMatches(arguments[0].slice(0, n), false, false, false, null, false, 5000);
        if (found.length) { ed.setSelection(found[0].range); ed.revealRangeInCenter(found[0].range, 1); }
        out.push(Math.round(performance.now() - t0));
      }
      return out;`, TERM);
    console.log(`  script per settled term (search, select, reveal), ms: ${script.join(" ")}`);
    if (process.env.REVEAL_CMP) {
      const cmp = await execAsync(`const done = arguments[1]; (async () => {
        const ed = window.monaco.editor.getEditors().find((e) => e.getContainerDomNode().closest('[data-testid=fullscreen]'));
        const model = ed.getModel();
        const found = model.findMatches(arguments[0], false, false, false, null, false, 5000);
        const out = { smooth: [], immediate: [] };
        for (let round = 0; round < 6; round++) for (const [mode, type] of [["smooth", 0], ["immediate", 1]]) {
          const r = found[(round * 2 + type) * 37 % found.length].range;
          await new Promise((ok) => setTimeout(ok, 400));
          const frames = [performance.now()]; let on = true;
          const f = () => { frames.push(performance.now()); if (on) requestAnimationFrame(f); };
          ed.setSelection(r); ed.revealRangeInCenter(r, type);
          requestAnimationFrame(f);
          await new Promise((ok) => setTimeout(ok, 500)); on = false;
          let gap = 0; for (let i = 1; i < frames.length; i++) gap = Math.max(gap, frames[i] - frames[i - 1]);
          out[mode].push(Math.round(gap));
        }
        return out; })().then(done, (e) => done(String(e)));`, "item 12");
      console.log(`  reveal, longest frame gap in 500 ms (ms): smooth ${cmp.smooth?.join(" ")}; immediate ${cmp.immediate?.join(" ")}`);
    }
  }
} finally {
  if (process.env.BENCH_GCLOG) {
    const origin = await exec("return performance.timeOrigin").catch(() => 0);
    writeFileSync(process.env.BENCH_GCLOG, gcLines.map((l) => `${(l.at - origin).toFixed(1)} ${l.text}`).join("\n"));
  }
  await program.stop();
  server.close();
}
