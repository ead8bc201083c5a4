// Bridge storm: the real program on a machine kept busy by CPU burners, its bridge fed malformed
// arguments for every command, texts of 10 MB both ways, deep and cyclic imports, and calls held
// open past WebKit's idle time for its script context (a dialog, a slow server), for as long as
// asked. Counts the calls, the crashes (the program restarted after each) and the sanitizer
// reports in the program's errors, and asks the program for an answer at the end.
//
//   node bench/storm/run.mjs [minutes] [automation|plain]    (defaults 2 automation)
//     (scripts/with-display.sh provides a display; e.g. 45 minutes:
//      bash scripts/with-display.sh node bench/storm/run.mjs 45 plain)
//
// - automation: the program under WebKitGTK's WebDriver (`--automation`), the calls made by
//   scripts in the page.
// - plain: as a user starts it (no `--automation`): a WebDriver pass stores the requests and
//   learns where their rows and the Send button are, then quits; the program started plainly on
//   that data folder is driven by X input only (xdotool): a request whose server answers 10 MB
//   after the hold and one with a 10 MB body and answer, sent over and over.
//
// MIREVOX_BIN the program (an ASan or TSan build counts the same way); STORM_BURNERS how many
// burners (default two per processor, 0 for none); STORM_LOG a file for the program's errors.

import { spawn, spawnSync } from "node:child_process";
import { appendFileSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { createServer as createHttpServer } from "node:http";
import { cpus, tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { childrenOf, newHome, openSession, sleep, startDriver, startPlain, wd, xInput, xWindowOf } from "../support/program.mjs";

const root = resolve(import.meta.dirname, "../..");
const binary = process.env.MIREVOX_BIN ?? join(root, "native/out/release/mirevox");
const MINUTES = Number(process.argv[2] ?? 2);
const MODE = process.argv[3] ?? "automation";
const BURNERS = Number(process.env.STORM_BURNERS ?? 2 * cpus().length);
// WebKit lets its script context go after 10 s unused; a call held longer outlives it.
const HOLD_MS = 12000;
const MB10 = 10 * 1000 * 1000;

const stats = { mode: MODE, calls: 0, answered: 0, rounds: 0, crashes: 0, sanitizer: 0, cores: [], answeringAtEnd: false };
const log = (...a) => console.log(new Date().toISOString().slice(11, 19), ...a);

// ---- burners: kept by pid, always killed ------------------------------------------------
const burners = [];
const stopBurners = () => {
  for (const b of burners.splice(0)) b.kill("SIGKILL");
};
process.on("exit", stopBurners);
for (const sig of ["SIGINT", "SIGTERM"]) process.on(sig, () => process.exit(130));
for (let i = 0; i < BURNERS; i++) burners.push(spawn("sh", ["-c", "while :; do :; done"], { stdio: "ignore" }));

// ---- the program's errors: sanitizer reports counted, kept in STORM_LOG -------------------
function watchErrors(stream) {
  stream?.setEncoding("utf8");
  stream?.on("data", (text) => {
    if (process.env.STORM_LOG) appendFileSync(process.env.STORM_LOG, text);
    stats.sanitizer += (text.match(/ERROR: AddressSanitizer|WARNING: ThreadSanitizer|ERROR: LeakSanitizer|runtime error:/g) ?? []).length;
  });
}

// ---- loopback server: a 10 MB answer at once, or after the hold ---------------------------
const bigText = "0123456789abcdef\n".repeat(MB10 / 17);
const arrived = [];
const server = createHttpServer((req, res) => {
  req.resume();
  const done = new Promise((ok) => res.once("close", ok));
  arrived.push({ url: req.url, done });
  const answer = () => {
    res.writeHead(200, { "Content-Type": "text/plain" });
    res.end(req.url === "/tiny" ? "ok" : bigText);
  };
  if (req.url === "/slow") setTimeout(answer, HOLD_MS);
  else answer();
});
await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
const origin = `http://127.0.0.1:${server.address().port}`;

// ---- hostile import files ----------------------------------------------------------------
const files = mkdtempSync(join(tmpdir(), "mirevox-storm-"));
const deepFile = join(files, "deep.json");
writeFileSync(deepFile, '{"a":'.repeat(100000) + "1" + "}".repeat(100000));
const cyclesFile = join(files, "cycles.json");
const schemas = {};
for (let i = 0; i < 2000; i++) schemas[`S${i}`] = { $ref: `#/components/schemas/S${(i + 1) % 2000}` };
writeFileSync(cyclesFile, JSON.stringify({ openapi: "3.0.0", info: { title: "cycles", version: "1" }, paths: {
  "/a": { get: { responses: { 200: { description: "x", content: { "application/json": { schema: { $ref: "#/components/schemas/S0" } } } } } } },
}, components: { schemas } }));

const projects = [{
  id: "pj-storm", type: "project", name: "Storm",
  baseUrls: [{ id: "bu-storm", name: "Loopback", value: origin }],
  children: [
    { id: "rq-slow", type: "request", name: "Slow", method: "GET", endpoint: "/slow" },
    { id: "rq-big", type: "request", name: "Big", method: "POST", endpoint: "/big", body: "x".repeat(MB10), bodyType: "text" },
  ],
}];
const stored = {
  "mirevox.acceptedTerms": "1.0",
  "mirevox.toursSeen": JSON.stringify({ shell: 99, request: 99, auth: 99, response: 99, settings: 99, workspaces: 99, variables: 99, history: 99 }),
};

// Commands from the registry; those that start other programs are left out.
const commands = [...readFileSync(join(root, "native/src/commands/registry.cpp"), "utf8").matchAll(/\{"(\w+)", cmd_/g)]
  .map((m) => m[1])
  .filter((c) => !["open_external_url", "reveal_path", "open_json_import", "save_json_export", "save_response_file"].includes(c));

// ---- X input into whatever window is on top (the file chooser, a message) -------------------
const xdotool = (...args) => spawnSync("xdotool", args, { encoding: "utf8" });
function otherWindow(pid, main) {
  return xdotool("search", "--onlyvisible", "--pid", String(pid)).stdout.split("\n").filter((id) => id && id !== main)[0];
}
async function waitWindow(pid, main, timeoutMs = 30000) {
  for (const end = Date.now() + timeoutMs; Date.now() < end; await sleep(100)) {
    const id = otherWindow(pid, main);
    if (id) return id;
  }
  return null;
}
/** Presses `key` in window `id` until it goes, some times at most. */
async function pressUntilGone(pid, id, key) {
  const shown = () => xdotool("search", "--onlyvisible", "--pid", String(pid)).stdout.split("\n").includes(id);
  for (let tries = 0; tries < 20 && shown(); tries++) {
    // Chained, so the key reaches no other window once this one has gone.
    xdotool("windowactivate", "--sync", id, "key", key);
    for (let waited = 0; waited < 3000 && shown(); waited += 100) await sleep(100);
  }
}
/** Picks `path` in the file chooser that `pid` shows. */
async function choose(pid, main, path) {
  const id = await waitWindow(pid, main);
  if (!id) return false;
  xdotool("windowactivate", "--sync", id, "key", "ctrl+l");
  xdotool("type", "--delay", "2", path);
  // GTK looks at a typed path a moment after the last key; until then a Return does nothing.
  await pressUntilGone(pid, id, "Return");
  return true;
}
async function dismiss(pid, main) {
  const id = await waitWindow(pid, main, 30000);
  if (id) await pressUntilGone(pid, id, "Escape");
}

// ---- under WebDriver ---------------------------------------------------------------------
async function underWebDriver(home, tries = 3) {
  const driver = await startDriver({ stderr: "pipe", home });
  watchErrors(driver.driver.stderr);
  let s;
  try {
    s = await openSession(driver.base, binary);
  } catch (err) {
    // A driver slow to start on a busy machine can drop the first session's request.
    await driver.stop();
    if (tries <= 1) throw err;
    log(`no session (${String(err).slice(0, 80)}): trying again`);
    return underWebDriver(home, tries - 1);
  }
  await wd(driver.base, "POST", `${s.session}/timeouts`, { script: 600000 });
  await s.waitFor("return !!document.querySelector('[data-testid=main-area]') && !document.querySelector('[data-testid=splash]')");
  const pid = childrenOf(driver.driver.pid).find((p) => readFileSync(`/proc/${p}/comm`, "utf8").trim() === "mirevox");
  return { ...s, pid, stop: async () => { await fetch(`${driver.base}${s.session}`, { method: "DELETE" }).catch(() => {}); await driver.stop(); } };
}

// One round of calls in the page; window.__round becomes { calls, answered } once all settled
// (a round can outlast one WebDriver request on a busy machine).
const FUZZ = `
  const [commands, origin] = arguments;
  window.__round = null;
  const done = (r) => (window.__round = r);
  const api = window.__MIREVOX__.core;
  const big = "\\u00e9\\u{1F30D}x".repeat(2500000);
  const deep = "[".repeat(100000) + "]".repeat(100000);
  const bad = [{}, { workspaceId: 0 }, { workspaceId: null, projects: 5 }, { args: { url: 7 } },
    { runId: [], onStream: { __mvChannel: 99 } }, { extensions: deep.slice(0, 1000) }, null, [1, 2], "text"];
  const calls = [];
  for (const cmd of commands) {
    for (const args of bad) calls.push(api.invoke(cmd, args));
    calls.push(api.invoke(cmd, undefined, '{"workspaceId":' + deep + "}"));
  }
  calls.push(api.invoke("local_workspace_update", { workspaceId: big }));
  const project = { id: "pj-big", type: "project", name: "big", children: [
    { id: "rq-b", type: "request", name: "r", method: "POST", endpoint: "/", body: big, bodyType: "text" }] };
  calls.push(api.invoke("local_data_save", { workspaceId: null, projects: [project] }));
  calls.push(api.invoke("local_data_get", { workspaceId: null }));
  calls.push(api.invoke("proxy_request", { args: { url: origin + "/big", method: "POST", body: big, bodyMode: "raw" } }));
  Promise.allSettled(calls).then((r) => done({ calls: calls.length, answered: r.length }));
  return 1;`;

async function automation() {
  const home = newHome();
  let app = await underWebDriver(home);
  const restart = async (why) => {
    stats.crashes++;
    log(`the program is gone (${why}): restarting`);
    await app.stop().catch(() => {});
    app = await underWebDriver(home);
  };
  const alive = () => app.pid && existsPid(app.pid);
  // What `name` in the page holds once the calls settled, or 0 after some minutes: a dialog that
  // never showed or took no key is closed then.
  const settled = async (name) => {
    const got = await app.waitFor(`return window.${name}`, 300000).catch(() => 0);
    if (!got) await dismiss(app.pid, xWindowOf(app.pid));
    return got;
  };
  while (Date.now() < deadline()) {
    try {
      // A few commands a round, so each round's script answers well within the client's time-out.
      const some = commands.filter(() => Math.random() < 0.25);
      await app.exec(FUZZ, some, origin);
      const r = await app.waitFor("return window.__round", 1800000);
      stats.calls += r.calls;
      stats.answered += r.answered;
      // Held calls, with nothing else crossing the bridge: a message left open, a slow server.
      const main = xWindowOf(app.pid);
      await app.exec(`window.__held = null; Promise.allSettled([window.__MIREVOX__.dialog.message('held', {}),
        window.__MIREVOX__.core.invoke('proxy_request', { args: { url: arguments[0] + '/slow', method: 'GET' } })]).then(() => (window.__held = 2)); return 1`, origin);
      await sleep(HOLD_MS);
      await dismiss(app.pid, main);
      stats.calls += 2;
      stats.answered += await settled("__held");
      // Hostile imports through the file chooser.
      for (const file of [deepFile, cyclesFile]) {
        await app.exec("window.__import = null; window.__MIREVOX__.core.invoke('open_json_import', {}).finally(() => (window.__import = 1)); return 1");
        await choose(app.pid, main, file);
        stats.calls++;
        stats.answered += await settled("__import");
      }
      stats.rounds++;
      log(JSON.stringify(stats));
    } catch (err) {
      if (!alive()) await restart(String(err).slice(0, 120));
      else log(`round failed: ${String(err).slice(0, 200)}`);
    }
    if (!alive()) await restart("between rounds");
  }
  stats.answeringAtEnd = alive() && (await app.execAsync("window.__MIREVOX__.core.invoke('app_info', {}).then(() => true, () => false).then(arguments[0])").catch(() => false));
  await app.stop();
  rmSync(home, { recursive: true, force: true });
}

// ---- as a user starts it -------------------------------------------------------------------
async function learnPlain(home) {
  const app = await underWebDriver(home);
  try {
    await app.execAsync("const done = arguments[1]; window.__MIREVOX__.core.invoke('local_data_save', { workspaceId: null, projects: arguments[0] }).then(done, done)", projects);
    await app.exec("for (const [k, v] of Object.entries(arguments[0])) localStorage.setItem(k, v); location.reload();", stored);
    await sleep(500);
    await app.waitFor("return !!document.querySelector('[data-tree-id=\"pj-storm\"]') && !document.querySelector('[data-testid=splash]')");
    const centre = (css) => app.exec("const r = document.querySelector(arguments[0]).getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 }", css);
    if (!(await app.exec("return !!document.querySelector('[data-tree-id=\"rq-slow\"]')"))) await app.exec("document.querySelector('[data-tree-id=\"pj-storm\"]').click()");
    await app.waitFor("return !!document.querySelector('[data-tree-id=\"rq-slow\"]')");
    const at = { slow: await centre('[data-tree-id="rq-slow"]'), big: await centre('[data-tree-id="rq-big"]') };
    await app.exec("document.querySelector('[data-tree-id=\"rq-slow\"]').click()");
    await app.waitFor("return !!document.querySelector('[data-testid=send-button]')");
    at.send = await centre("[data-testid=send-button]");
    await app.exec("document.querySelector('[data-testid=tab-close]')?.click()");
    xInput(() => xWindowOf(app.pid)).key("alt+F4");
    for (let i = 0; i < 300 && existsPid(app.pid); i++) await sleep(50);
    return at;
  } finally {
    await app.stop();
  }
}

async function plain() {
  const home = newHome();
  const at = await learnPlain(home);
  let app = await startWithErrors(home);
  // Opens the row and presses Send until the server sees the request (a slow start, a busy
  // machine); false when it never does.
  const send = async (row, tries = 6) => {
    const before = arrived.length;
    for (let i = 0; i < tries && arrived.length === before && existsPid(app.pid); i++) {
      app.click(at[row].x, at[row].y);
      await sleep(1000);
      app.click(at.send.x, at.send.y);
      for (let waited = 0; waited < 10000 && arrived.length === before; waited += 50) await sleep(50);
    }
    return arrived.length > before ? arrived[arrived.length - 1] : null;
  };
  const sendAndWait = async (row, timeoutMs) => {
    const request = await send(row);
    stats.calls++;
    if (request) {
      await Promise.race([request.done, sleep(timeoutMs)]);
      stats.answered++;
    }
    await sleep(1000);
    app.key("ctrl+w");
    await sleep(300);
  };
  while (Date.now() < deadline()) {
    if (!existsPid(app.pid)) {
      stats.crashes++;
      log("the program is gone: restarting");
      app = await startWithErrors(home);
    }
    await sendAndWait("slow", HOLD_MS + 30000);
    await sendAndWait("big", 30000);
    stats.rounds++;
    log(JSON.stringify(stats));
  }
  // Answering at the end: a send reaches the server.
  stats.answeringAtEnd = existsPid(app.pid) && !!(await send("big"));
  await app.quit();
  rmSync(home, { recursive: true, force: true });
}

/** The program started plainly on `home`, its errors piped here to be counted. */
async function startWithErrors(home) {
  const app = await startPlain(binary, home, { stderr: "pipe", windowWaitMs: 60000 });
  watchErrors(app.stderr);
  // The page is ready some time after the window shows.
  await sleep(3000);
  return app;
}

function existsPid(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2)[0] !== "Z";
  } catch {
    return false;
  }
}

// The time counts from the first round: setting up is slow on a busy machine.
let ends = null;
const deadline = () => (ends ??= Date.now() + MINUTES * 60000);
log(`storm: ${MODE}, ${MINUTES} min, ${BURNERS} burners, ${binary}`);
try {
  if (MODE === "plain") await plain();
  else await automation();
} finally {
  stopBurners();
  server.close();
  server.closeAllConnections?.();
  rmSync(files, { recursive: true, force: true });
  stats.cores = readdirSync(process.cwd()).filter((f) => /^core(\.\d+)?$/.test(f));
  log(JSON.stringify(stats));
}
process.exit(stats.crashes === 0 && stats.sanitizer === 0 && stats.answeringAtEnd ? 0 : 1);
