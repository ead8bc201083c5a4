// Interface benchmark: the real program (under WebKitGTK's WebDriver, on the current DISPLAY)
// driven with real X input (xdotool), each figure beside its reference in the same page and
// run.
//
//   scripts/with-display.sh node bench/interface/run.mjs [rounds] [send]   (default 3; "send": only 1.)
//
// 1. A tiny send: click Send to status painted, against the raw `proxy_request_stream`
//    round trip in the same page; the longest main-thread stall in the second after the
//    click; and the time the status shows against the exchange the page saw (the command
//    called to its end event).
// 2. Typing: key to character painted in a plain <input> placed in the page (the reference)
//    and in the URL bar's endpoint field, then in the new-project dialog's name and base URL
//    fields, at 20 and 50 keys per second; then a click into another field straight after
//    typing, to see that every key lands where it was typed.
//
// BENCH_TRACE=1 prints, for the first two sends, when the command was called and its end event
// handled, each frame and each batch of changes to the page with the box it spans (reading the
// boxes lays the page out, so its figures are not the plain run's).
//
// BENCH_PAGE is a script run in the page before the sends (e.g. a style that contains a pane,
// to measure it on one build).
//
// Times in the page are wall-clock (performance.timeOrigin + now), so they compare with the
// send times that keys.py (xdotool's library, on a fixed schedule) reports. A key's latency
// is from when it was sent to the end of the first frame painted after its input event (a
// message posted from that frame's requestAnimationFrame runs after the frame's rendering).

import { spawnSync } from "node:child_process";
import { join, resolve } from "node:path";
import { Worker } from "node:worker_threads";
import { realPointer, sleep, startProgram } from "../support/program.mjs";

const root = resolve(import.meta.dirname, "../..");
const binary = process.env.MIREVOX_BIN ?? join(root, "native/out/release/mirevox");
const ROUNDS = Number(process.argv[2] ?? 3);
const ONLY = process.argv[3]; // "send": the tiny send alone
const TYPED = "/api/v1/orders/search?customer=alpha&limit=25&q=blue"; // 52 characters

const xdotool = (...args) => spawnSync("xdotool", args, { encoding: "utf8" });
// Keys on a fixed schedule through xdotool's library; answers when each was sent.
const typeKeys = (delayMs, text) => {
  const r = spawnSync("python3", [join(import.meta.dirname, "keys.py"), String(delayMs), text], { encoding: "utf8" });
  if (r.status !== 0) throw new Error(`keys.py: ${r.stderr}`);
  return JSON.parse(r.stdout);
};
const pct = (list, p) => {
  if (list.length === 0) return NaN;
  const sorted = [...list].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
};
const f0 = (n) => (Number.isFinite(n) ? n.toFixed(0) : "—");
const f1 = (n) => (Number.isFinite(n) ? n.toFixed(1) : "—");

// ---- loopback server: a 30-byte answer ---------------------------------------------------
// On a thread of its own: xdotool runs through spawnSync, which holds this thread's event
// loop until xdotool exits, and an answer held there would be counted against the program.
// Numbered, so that each answer changes what the page shows even when its time does not.
const TINY = '{"ok":true,"n":00000000000001}';
const server = new Worker(`
  const { parentPort } = require("node:worker_threads");
  let n = 0;
  const server = require("node:http").createServer((req, res) => {
    res.writeHead(200, { "Content-Type": "text/plain" });
    res.end('{"ok":true,"n":' + String(++n).padStart(14, "0") + '}');
  });
  server.listen(0, "127.0.0.1", () => parentPort.postMessage(server.address().port));`, { eval: true });
const serverPort = await new Promise((ok, fail) => { server.once("message", ok); server.once("error", fail); });

// ---- program ------------------------------------------------------------------------------
const projects = [{
  id: "pj-b", type: "project", name: "Bench",
  baseUrls: [{ id: "bu-b", name: "Loopback", value: `http://127.0.0.1:${serverPort}` }],
  children: [{ id: "rq-tiny", type: "request", name: "Tiny", method: "GET", endpoint: "/tiny" }],
}];
const program = await startProgram(binary, projects);
try {
  const { exec, execAsync, waitFor } = program;
  // Real pointer input at an element's centre (the web view fills the window).
  const { click: realClick } = realPointer(program);
  await realClick('[data-tree-id="pj-b"]');
  await waitFor("return !!document.querySelector('[data-tree-id=\"rq-tiny\"]')");
  await realClick('[data-tree-id="rq-tiny"]');
  await waitFor("return document.querySelector('[data-testid=request-pane]')?.getAttribute('data-request-id') === 'rq-tiny'");

  if (process.env.BENCH_PAGE) await exec(process.env.BENCH_PAGE);

  // ---- 1. a tiny send, first, while nothing else is pending in the page ----------------
  // Reference: the raw command round trip (start to end event), no interface.
  const rawSends = [];
  for (let i = 0; i < ROUNDS * 3; i++) {
    const r = await execAsync(`
      const done = arguments[0];
      const core = window.__MIREVOX__.core;
      const ch = new core.Channel();
      let endAt = 0;
      ch.onmessage = (m) => { if (m && m.kind === 'end') endAt = performance.now(); };
      const started = performance.now();
      core.invoke('proxy_request_stream', { args: { url: 'http://127.0.0.1:${serverPort}/tiny', method: 'GET', headers: {}, params: {}, body: null,
        bodyMode: null, formData: null, bodyBase64: null, urlEncodedFields: null, insecureSsl: false, timeoutMs: 0, followRedirects: true,
        maxRedirects: 10, enableCookieJar: false, maxResponseBytes: 0 }, onStream: ch, runId: 'run-bench-' + Math.random() })
        .then(() => { const wait = () => endAt ? done({ ms: endAt - started }) : setTimeout(wait, 1); wait(); }, (e) => done({ error: String(e) }));`);
    if (r.error) throw new Error(r.error);
    rawSends.push(r.ms);
    await sleep(100);
  }

  // The page's view of each send: the command's call and its end event, the click, the
  // status painted, and a 10 ms tick for stalls.
  await exec(`
    const wall = () => performance.timeOrigin + performance.now();
    const core = window.__MIREVOX__.core;
    const s = window.__send = { reset() { Object.assign(this, { clickAt: 0, invokeAt: 0, endAt: 0, paintedAt: 0, text: '', maxGap: 0 }); if (this.trace) this.trace = []; } };
    s.reset();
    // The bridge is frozen, but its channel class is not: the command's call is when its
    // channel is written into the call's arguments, and its end when the end event is handed on.
    const proto = core.Channel.prototype;
    const toJSON = proto.toJSON;
    proto.toJSON = function () { if (s.clickAt && !s.invokeAt) s.invokeAt = wall(); return toJSON.call(this); };
    const d = Object.getOwnPropertyDescriptor(proto, 'onmessage');
    Object.defineProperty(proto, 'onmessage', { configurable: true, get: d.get, set(fn) {
      d.set.call(this, typeof fn === 'function' ? (m) => {
        const end = m && m.kind === 'end' && s.invokeAt && !s.endAt;
        if (end) s.endAt = wall();
        try { return fn(m); } finally {
          if (end) {
            s.endHandlerMs = wall() - s.endAt;
            // The page's render of the answer runs in the microtasks queued by the handler.
            queueMicrotask(() => { s.microAt = wall(); });
            setTimeout(() => { s.nextTaskAt = wall(); }, 0);
          }
        }
      } : fn);
    } });
    document.addEventListener('mousedown', (e) => { if (e.target.closest('[data-testid=send-button]')) s.clickAt = wall(); }, true);
    document.addEventListener('click', (e) => { if (s.trace && s.clickAt && e.target.closest('[data-testid=send-button]')) s.trace.push({ at: Math.round(wall() - s.clickAt), kind: 'change', n: 0, box: null, where: ['(click event)'] }); }, true);
    const channel = new MessageChannel();
    channel.port1.onmessage = () => { if (!s.paintedAt) s.paintedAt = wall(); };
    new MutationObserver(() => {
      const el = document.querySelector('[data-testid=response-status]');
      // After the end event only: a build that keeps the last answer on screen while a quick
      // send runs would otherwise be read before its new status.
      if (s.clickAt && s.endAt && el && !s.text && !document.querySelector('[data-testid=cancel-button]')) {
        s.text = el.textContent;
        requestAnimationFrame(() => channel.port2.postMessage(0));
      }
    }).observe(document.body, { childList: true, subtree: true, characterData: true });
    // BENCH_TRACE: each frame and each batch of changes to the page in the second after the
    // click, with the box the changed nodes span (reading it lays the page out: tracing only).
    if (${JSON.stringify(!!process.env.BENCH_TRACE)}) {
      s.trace = [];
      const since = () => Math.round(wall() - s.clickAt);
      const frame = () => { if (s.clickAt && wall() - s.clickAt < 1000) s.trace.push({ at: since(), kind: 'frame' }); requestAnimationFrame(frame); };
      requestAnimationFrame(frame);
      new MutationObserver((records) => {
        if (!s.clickAt || wall() - s.clickAt >= 1000) return;
        let box = null;
        const where = new Set();
        for (const r of records) {
          const el = r.target.nodeType === 1 ? r.target : r.target.parentElement;
          if (!el || !el.isConnected) continue;
          const b = el.getBoundingClientRect();
          if (b.width * b.height === 0) continue;
          box = box ? { l: Math.min(box.l, b.left), t: Math.min(box.t, b.top), r: Math.max(box.r, b.right), b: Math.max(box.b, b.bottom) } : { l: b.left, t: b.top, r: b.right, b: b.bottom };
          where.add(el.closest('[data-testid]')?.getAttribute('data-testid') ?? el.className);
        }
        s.trace.push({ at: since(), kind: 'change', n: records.length, box: box && [box.l, box.t, box.r - box.l, box.b - box.t].map(Math.round), where: [...where].slice(0, 6) });
      }).observe(document.body, { childList: true, subtree: true, characterData: true, attributes: true });
    }
    let last = performance.now();
    const tick = () => {
      const now = performance.now();
      if (s.clickAt && wall() - s.clickAt < 1000) s.maxGap = Math.max(s.maxGap, now - last);
      last = now;
      setTimeout(tick, 10);
    };
    setTimeout(tick, 10);
    return true;`);
  const sends = [];
  for (let i = 0; i < ROUNDS * 3; i++) {
    await exec("window.__send.reset(); return true");
    // A click the page never saw (the window not active under Xvfb, no mousedown) is made again,
    // rather than waited on as a send that never ends.
    for (let attempt = 0; ; attempt++) {
      await realClick("[data-testid=send-button]");
      try {
        await waitFor("return !!window.__send.clickAt", 3000);
        break;
      } catch (err) {
        if (attempt === 2) throw err;
        console.log(`  send ${i + 1}: the click did not reach the page (document.hasFocus() ${await exec("return document.hasFocus()")}); clicking again`);
      }
    }
    await waitFor("return !!window.__send.paintedAt && !!window.__send.endAt", 120000);
    await sleep(1100);
    const s = await exec("return window.__send");
    const shownMs = (() => {
      const m = /·\s*([\d.,]+)\s*(ms|s)/.exec(s.text);
      if (!m) return NaN;
      const v = Number(m[1].replace(",", "."));
      return m[2] === "s" ? v * 1000 : v;
    })();
    if (s.trace && i === sends.length && i < 2) {
      const frames = s.trace.filter((e) => e.kind === 'frame');
      console.log(`  trace of send ${i + 1}: ${frames.length} frames in the second after the click; command called at +${Math.round(s.invokeAt - s.clickAt)} ms, ` +
        `its end event at +${Math.round(s.endAt - s.clickAt)} ms (handled in ${Math.round(s.endHandlerMs)} ms, its microtasks done at +${Math.round(s.microAt - s.clickAt)}, next task at +${Math.round(s.nextTaskAt - s.clickAt)}), status painted at +${Math.round(s.paintedAt - s.clickAt)} ms; changes:`);
      for (const e of s.trace) if (e.kind === 'change') console.log(`    +${e.at} ms: ${e.n} records, box ${JSON.stringify(e.box)} in ${e.where.join(', ')}`);
      console.log(`    frames at +${frames.slice(0, 15).map((e) => e.at).join(', +')} ms`);
    }
    sends.push({ clickToPaint: s.paintedAt - s.clickAt, exchange: s.endAt - s.invokeAt, shown: shownMs, text: s.text, maxGap: s.maxGap });
  }
  const rawP50 = pct(rawSends, 50);
  console.log(`tiny send (${TINY.length}-byte answer), ${sends.length} sends:`);
  console.log(`  raw proxy_request_stream round trip: p50 ${f1(rawP50)} ms, max ${f1(Math.max(...rawSends))} ms`);
  console.log(`  click Send to status painted: p50 ${f1(pct(sends.map((s) => s.clickToPaint), 50))} ms, p95 ${f1(pct(sends.map((s) => s.clickToPaint), 95))} ms, max ${f1(Math.max(...sends.map((s) => s.clickToPaint)))} ms ` +
    `(reference + ${f1(pct(sends.map((s) => s.clickToPaint), 50) - rawP50)} ms at p50)`);
  console.log(`  longest main-thread stall in the second after the click: p50 ${f0(pct(sends.map((s) => s.maxGap), 50))} ms, p95 ${f0(pct(sends.map((s) => s.maxGap), 95))} ms, max ${f0(Math.max(...sends.map((s) => s.maxGap)))} ms`);
  console.log(`  shown time against the exchange (command call to end event): ` +
    sends.map((s) => `${s.text.trim()} / ${f1(s.exchange)} ms`).join(", "));
  console.log(`  each send, click to painted / longest stall (ms): ${sends.map((s) => `${f0(s.clickToPaint)}/${f0(s.maxGap)}`).join(", ")}`);
  const ratios = sends.map((s) => s.shown / Math.max(1, s.exchange));
  console.log(`  shown / exchange: p50 ${pct(ratios, 50).toFixed(2)}x, max ${Math.max(...ratios).toFixed(2)}x (the badge rounds to whole ms)`);
  if (ONLY !== "send") {
    // ---- 2. typing ------------------------------------------------------------------------
    // The reference field sits over the tree, in the same page and the same frames.
    await exec(`
      const input = document.createElement('input');
      input.id = 'bench-ref';
      input.setAttribute('style', 'position:fixed;left:12px;bottom:60px;width:260px;height:28px;z-index:2147483647;font:14px monospace');
      document.body.appendChild(input);
      const wall = () => performance.timeOrigin + performance.now();
      const p = window.__typing = { keys: [], painted: [], reset() { this.keys = []; this.painted = []; } };
      window.addEventListener('keydown', () => p.keys.push(wall()), true);
      const channel = new MessageChannel();
      let waiting = [];
      channel.port1.onmessage = () => { const at = wall(); for (const n of waiting) p.painted.push({ n, at }); waiting = []; };
      document.addEventListener('input', (e) => {
        const el = e.target.closest('#bench-ref, [data-testid=endpoint], [data-testid=pd-name], .pd-url .pd-mono');
        if (!el) return;
        const n = (el.value ?? el.textContent ?? '').length;
        if (waiting.length === 0) requestAnimationFrame(() => channel.port2.postMessage(0));
        waiting.push(n);
      }, true);
      return true;`);
    const fieldValue = (css) => exec(`const el = document.querySelector(arguments[0]); return el ? (el.value ?? el.textContent ?? '') : null`, css);
    const clearField = async (css) => {
      await realClick(css);
      xdotool("key", "ctrl+a");
      xdotool("key", "BackSpace");
      await waitFor(`const el = document.querySelector(${JSON.stringify(css)}); return (el.value ?? el.textContent ?? '') === ''`, 10000);
      await sleep(400);
    };

    async function typeInto(css, rate) {
      await clearField(css);
      await exec("window.__typing.reset(); return true");
      const sent = typeKeys(1000 / rate, TYPED);
      await waitFor(`const el = document.querySelector(${JSON.stringify(css)}); return (el.value ?? el.textContent ?? '').length >= ${TYPED.length}`, 60000);
      await sleep(300);
      const p = await exec("return { painted: window.__typing.painted }");
      const latency = [];
      for (let i = 1; i <= TYPED.length; i++) {
        const paint = p.painted.find((x) => x.n >= i);
        if (paint) latency.push(paint.at - sent[i - 1]);
      }
      const lastPaint = p.painted.length ? p.painted[p.painted.length - 1].at : NaN;
      return { latency, afterLast: lastPaint - sent[sent.length - 1], value: await fieldValue(css) };
    }

    // Each field against the plain input, in turns, at each rate.
    async function typingRows(fields) {
      const typing = {};
      for (const rate of [20, 50]) {
        for (const [which] of [["ref"], ...fields]) typing[`${which}${rate}`] = { latency: [], afterLast: [], wrong: 0 };
        for (let round = 0; round < ROUNDS; round++) {
          for (const [which, css] of [["ref", "#bench-ref"], ...fields]) {
            const r = await typeInto(css, rate);
            const row = typing[`${which}${rate}`];
            row.latency.push(...r.latency);
            row.afterLast.push(r.afterLast);
            if (r.value !== TYPED) row.wrong++;
          }
        }
      }
      console.log(`typing ${TYPED.length} characters, ${ROUNDS} rounds (key sent to character painted):`);
      for (const rate of [20, 50]) {
        const ref = typing[`ref${rate}`];
        const p50r = pct(ref.latency, 50), p95r = pct(ref.latency, 95);
        for (const [which, , label] of fields) {
          const row = typing[`${which}${rate}`];
          const p50u = pct(row.latency, 50), p95u = pct(row.latency, 95);
          console.log(`  ${rate} keys/s: ${label} p50 ${f1(p50u)} ms, p95 ${f1(p95u)} ms; plain input p50 ${f1(p50r)} ms, p95 ${f1(p95r)} ms ` +
            `-> p50 ${(p50u / p50r).toFixed(2)}x, p95 reference + ${f1(p95u - p95r)} ms; last key painted ${f0(pct(row.afterLast, 50))} vs ${f0(pct(ref.afterLast, 50))} ms after it was sent; ` +
            `wrong values ${row.wrong + ref.wrong}`);
        }
      }
    }

    // Straight after typing, a click into another field: the pending keys must land first.
    async function clickAfterTyping(from, to, label) {
      let misplaced = 0;
      for (let round = 0; round < ROUNDS; round++) {
        await clearField(from);
        await clearField(to);
        await realClick(from);
        const tail = "xyz";
        typeKeys(20, TYPED);
        await realClick(to);
        xdotool("type", "--delay", "20", tail);
        await waitFor(`const el = document.querySelector(${JSON.stringify(to)}); return (el.value ?? el.textContent ?? '').length >= ${tail.length}`, 60000);
        await sleep(500);
        const typed = await fieldValue(from);
        const other = await fieldValue(to);
        if (typed !== TYPED || other !== tail) {
          misplaced++;
          console.log(`  round ${round}: ${label} ${JSON.stringify(typed)}, next field ${JSON.stringify(other)}`);
        }
      }
      console.log(`  click into another field straight after typing in the ${label} at 50 keys/s: ${misplaced} of ${ROUNDS} rounds with a key in the wrong field`);
    }

    await typingRows([["url", "[data-testid=endpoint]", "URL bar"]]);
    await clickAfterTyping("[data-testid=endpoint]", "#bench-ref", "URL bar");

    // The new-project dialog: its name and a base URL's value.
    await realClick("[data-testid=sb-new-project]");
    await waitFor("return !!document.querySelector('[data-testid=pd-name]')");
    await realClick("[data-testid=pd-add-url]");
    await waitFor("return !!document.querySelector('.pd-url .pd-mono')");
    await typingRows([["name", "[data-testid=pd-name]", "project name"], ["base", ".pd-url .pd-mono", "base URL"]]);
    await clickAfterTyping("[data-testid=pd-name]", ".pd-url .pd-mono", "project name");
  }
} finally {
  await program.stop();
  await server.terminate();
}
