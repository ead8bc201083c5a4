// Stream cancel benchmark: the real program (under WebKitGTK's WebDriver, on the current
// DISPLAY) streams an endless body from a loopback server through the page's bridge, as
// the send path does, and cancels it once the page has taken in some data.
//
//   node bench/cancel/run.mjs [runs]     (scripts/with-display.sh provides a display)
//
// For an endless binary body and an endless text body, each run reports, from the moment
// the page called proxy_cancel_stream: when its answer arrived, when the stream command
// settled, and when the server saw its connection closed. The reference is the same page
// round trip of a command that does nothing (app_info).

import { createServer as createHttpServer } from "node:http";
import { join, resolve } from "node:path";
import { sleep, startDriver, wd } from "../support/program.mjs";

const root = resolve(import.meta.dirname, "../..");
const binary = process.env.MIREVOX_BIN ?? join(root, "native/out/release/mirevox");
const RUNS = Number(process.argv[2] ?? 10);


// ---- loopback server: endless bodies; the time each connection closed, by run id ----
const closedAt = new Map();
const binaryPiece = Buffer.alloc(64 * 1024, 0x01);
const textPiece = Buffer.from("x".repeat(64 * 1024));
const server = createHttpServer((req, res) => {
  const url = new URL(req.url, "http://x");
  const run = url.searchParams.get("run");
  const binaryBody = url.pathname === "/binary";
  res.writeHead(200, { "Content-Type": binaryBody ? "application/octet-stream" : "text/plain" });
  const piece = binaryBody ? binaryPiece : textPiece;
  let open = true;
  req.socket.on("close", () => {
    open = false;
    closedAt.set(run, performance.timeOrigin + performance.now());
  });
  const pump = () => {
    while (open && res.write(piece)) {}
    if (open) res.once("drain", pump);
  };
  pump();
});
await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
const serverPort = server.address().port;

// ---- program ----------------------------------------------------------------------------
const { base, stop } = await startDriver();
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const max = (xs) => Math.max(...xs);
try {
  const { sessionId } = await wd(base, "POST", "/session", {
    capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args: ["--automation"] } } },
  });
  const execAsync = (script, ...args) => wd(base, "POST", `/session/${sessionId}/execute/async`, { script, args });
  for (let i = 0; i < 400; i++) {
    if (await execAsync("arguments[arguments.length - 1](!!(window.__MIREVOX__ && window.__MIREVOX__.core))")) break;
    await sleep(50);
  }

  // One run: stream until the page has taken in `after` bytes of chunk text, then cancel.
  const run = (url, runId, after) =>
    execAsync(`
      const [url, runId, after, done] = arguments;
      const core = window.__MIREVOX__.core;
      let received = 0, afterCancel = 0, cancelAt = 0, cancelled = false, answerAt = 0, settledAt = 0;
      const startedAt = performance.now();
      const channel = new core.Channel((m) => {
        if (cancelled) { afterCancel++; return; }
        if (m.kind === "chunk") received += m.text.length;
        if (received >= after && !cancelled) {
          cancelled = true;
          cancelAt = performance.now();
          core.invoke("proxy_cancel_stream", { runId }).then((v) => { answerAt = performance.now(); answer = v; });
        }
      });
      let answer = null;
      const args = { url, method: "GET", headers: {}, params: {}, body: null, timeoutMs: 0, followRedirects: true, maxRedirects: 10 };
      core.invoke("proxy_request_stream", { args, onStream: channel, runId }).then(
        () => { settledAt = performance.now(); finish(); },
        (e) => { settledAt = performance.now(); finish(String(e)); });
      function finish(error) {
        const wait = () => answerAt ? done({ error, answer, received, afterCancel,
          cancelAt: performance.timeOrigin + cancelAt, takenInMs: cancelAt - startedAt, answerMs: answerAt - cancelAt, settledMs: settledAt - cancelAt }) : setTimeout(wait, 5);
        wait();
      }`, url, runId, after);

  const reference = [];
  for (let i = 0; i < 20; i++) {
    reference.push(await execAsync(`const done = arguments[0]; const t = performance.now();
      window.__MIREVOX__.core.invoke("app_info", {}).then(() => done(performance.now() - t));`));
  }
  console.log(`reference: app_info round trip median ${median(reference).toFixed(1)} ms, max ${max(reference).toFixed(1)} ms`);

  for (const kind of ["binary", "text"]) {
    const answer = [], settled = [], closed = [], late = [], rate = [];
    for (let i = 0; i < RUNS; i++) {
      const runId = `bench-${kind}-${i}`;
      const r = await run(`http://127.0.0.1:${serverPort}/${kind}?run=${runId}`, runId, 16 << 20);
      if (r.error || r.answer !== true) throw new Error(`${kind} run ${i}: ${r.error ?? ""} answer ${r.answer}`);
      for (let w = 0; w < 200 && !closedAt.has(runId); w++) await sleep(10);
      answer.push(r.answerMs);
      settled.push(r.settledMs);
      closed.push(closedAt.get(runId) - r.cancelAt);
      late.push(r.afterCancel);
      rate.push(r.received / 1048576 / (r.takenInMs / 1000));
    }
    const f = (xs) => `median ${median(xs).toFixed(1)} ms, max ${max(xs).toFixed(1)} ms`;
    console.log(`${kind}: cancel answered ${f(answer)}; stream settled ${f(settled)}; server saw the close ${f(closed)}; ` +
      `messages after the cancel median ${median(late)}, max ${max(late)}; ` +
      `taken in before the cancel at ${median(rate).toFixed(1)} MB/s median (the window's cost, if any)`);
  }
  await wd(base, "DELETE", `/session/${sessionId}`).catch(() => {});
} finally {
  await stop();
  server.close();
}
process.exit(0);
