// Bridge storm: the real program on a machine kept busy by CPU burners, its bridge fed malformed
// arguments for every command, texts of 10 MB both ways, deep and cyclic imports, and calls held
// open past WebKit's idle time for its script context (a dialog, a slow server), for as long as
// asked. Counts the calls and those the page got its answer to, the crashes (the program
// restarted after each) and the sanitizer reports in the program's errors, and asks the program
// for an answer at the end. Each call that failed or never answered is printed; the exit status
// is 1 if any did, or the program crashed, reported or did not answer at the end.
//
//   node bench/storm/run.mjs [minutes] [automation|plain]    (defaults 2 automation)
//     (scripts/with-display.sh provides a display; e.g. 45 minutes:
//      bash scripts/with-display.sh node bench/storm/run.mjs 45 plain)
//
// - automation: the program under WebKitGTK's WebDriver (`--automation`), the calls made by
//   scripts in the page. A call is answered once its value is of the kind it asked for (for
//   arguments a command does not take: the command's refusal of them); one still waiting when
//   the round ends never answered.
// - plain: as a user starts it (no `--automation`): a WebDriver pass stores the requests and
//   learns where their rows and the Send button are and how a response looks once shown, then
//   quits; the program started plainly on that data folder is driven by X input only
//   (xdotool): a request whose server answers 10 MB after the hold and one with a 10 MB body
//   and answer, sent over and over. A send is answered once the window shows its response
//   (read from its pixels); Send is pressed again only while the window does not show it running.
//
// MIREVOX_BIN the program (an ASan or TSan build counts the same way); STORM_BURNERS how many
// burners (default two per processor, 0 for none); STORM_LOG a file for the program's errors;
// STORM_SHOTS a folder for the window as it was when a plain send's response never showed.

import { execFile, spawn, spawnSync } from "node:child_process";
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
// How long a round's calls, or a plain send's response, may take: only a hang runs out of it.
const ROUND_WAIT_MS = 1800000;
const SHOW_WAIT_MS = 180000;

const stats = { mode: MODE, calls: 0, answered: 0, failed: 0, unanswered: 0, rounds: 0, crashes: 0, sanitizer: 0, cores: [], answeringAtEnd: false };
const log = (...a) => console.log(new Date().toISOString().slice(11, 19), ...a);
// Each call that failed or never answered, printed as it is found; alike ones counted for the end,
// the times and byte counts a transfer's failure gives left out, as they differ on each send.
const problems = new Map();
function problem(kind, call, reason, n = 1) {
  stats[kind === "failed" ? "failed" : "unanswered"] += n;
  const line = `${kind}: ${call}${reason ? `: ${reason}` : ""}`;
  log(line);
  const alike = line.replace(/\b\d+(?: out of \d+)?(?= (?:ms|milliseconds|bytes)\b)/g, "…");
  problems.set(alike, (problems.get(alike) ?? 0) + n);
}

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
  const request = { url: req.url, closed: false };
  res.once("close", () => (request.closed = true));
  arrived.push(request);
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

// Watches the page's calls: each is answered once it settles as the bench expects it to (a
// value of the right kind, or for arguments a command does not take, its refusal of them),
// failed when it settles otherwise, and waiting until then. `take()` hands over the round's
// calls and starts afresh. Put in front of each script; installed once a page.
const WATCH = `
  if (!window.__storm) {
    let calls = [];
    // A response's headers go last, as "name: value", the date's value left out: it differs
    // on each send, and alike answers are counted as one.
    const shape = (v) => String(JSON.stringify(v, (k, x) => {
      if (typeof x === "string" && x.length > 40) return x.slice(0, 40) + "… (" + x.length + ")";
      if (!x || typeof x !== "object" || !("status" in x) || !Array.isArray(x.headers)) return x;
      const { headers, ...rest } = x;
      return { ...rest, headers: headers.map((h) => (/^date$/i.test(h?.name) ? h.name : h?.name + ": " + h?.value)) };
    })).slice(0, 240);
    window.__storm = {
      watch(cmd, what, promise, expect) {
        const call = { cmd, what, reason: undefined };
        calls.push(call);
        promise.then((v) => expect(true, v), (e) => expect(false, String(e)))
          .then((why) => (call.reason = why || null), (e) => (call.reason = "the check threw: " + e));
      },
      value: (check) => (ok, v) => (!ok ? "refused: " + v.slice(0, 200) : check(v) ? null : "answered " + shape(v)),
      refusal: (text) => (ok, v) => (!ok ? (v === text ? null : "refused: " + v.slice(0, 200)) : "answered " + shape(v) + " where the refusal was due"),
      waiting: () => calls.filter((c) => c.reason === undefined).length,
      take() {
        const taken = calls;
        calls = [];
        const of = (c) => ({ cmd: c.cmd, what: c.what, reason: c.reason });
        return { answered: taken.filter((c) => c.reason === null).length, failed: taken.filter((c) => c.reason).map(of), waiting: taken.filter((c) => c.reason === undefined).map(of) };
      },
    };
  }`;

// One round of calls in the page; answers how many it made.
const FUZZ = `
  const [commands, origin, answerLength] = arguments;
  const { watch, value, refusal } = window.__storm;
  const api = window.__MIREVOX__.core;
  const big = "\\u00e9\\u{1F30D}x".repeat(2500000);
  const deep = "[".repeat(100000) + "]".repeat(100000);
  const bad = [{}, { workspaceId: 0 }, { workspaceId: null, projects: 5 }, { args: { url: 7 } },
    { runId: [], onStream: { __mvChannel: 99 } }, { extensions: deep.slice(0, 1000) }, null, [1, 2], "text"];
  let made = 0;
  const call = (cmd, what, promise, expect) => (made++, watch(cmd, what, promise, expect));
  // Any value will do; a refusal only as the command's own of such arguments: the argument
  // decoder's, naming this command, or one of the few a command gives in its own words. A
  // refusal naming another command, or the bridge's own, is a failure.
  const decoder = /^invalid args (?:\`\\w+\` )?for command \`(\\w+)\`: ./;
  const ownWords = {
    // its projects given, but not as a list
    local_data_save: ["Invalid workspace or payload"],
  };
  const junk = (cmd) => (ok, v) =>
    ok || decoder.exec(v)?.[1] === cmd || ownWords[cmd]?.includes(v) ? null : "refused: " + v.slice(0, 200);
  for (const cmd of commands) {
    for (const args of bad) call(cmd, String(JSON.stringify(args)).slice(0, 40), api.invoke(cmd, args), junk(cmd));
    call(cmd, "arguments nested 100,000 deep", api.invoke(cmd, undefined, '{"workspaceId":' + deep + "}"), junk(cmd));
  }
  call("local_workspace_update", "a 10 MB workspace id", api.invoke("local_workspace_update", { workspaceId: big }), refusal("Workspace not found"));
  const project = { id: "pj-big", type: "project", name: "big", children: [
    { id: "rq-b", type: "request", name: "r", method: "POST", endpoint: "/", body: big, bodyType: "text" }] };
  call("local_data_save", "a 10 MB body", api.invoke("local_data_save", { workspaceId: null, projects: [project] }), value((v) => v?.status === "success"));
  call("local_data_get", "after the 10 MB save", api.invoke("local_data_get", { workspaceId: null }),
    value((v) => Array.isArray(v) && v.some((p) => p.id === "pj-big" && p.children?.[0]?.body?.length === big.length)));
  call("proxy_request", "10 MB both ways", api.invoke("proxy_request", { args: { url: origin + "/big", method: "POST", body: big, bodyMode: "raw" } }),
    value((v) => v?.status === 200 && v.body?.length === answerLength));
  return made;`;

// Calls held open with nothing else crossing the bridge: a message left open, a slow server.
const HELD = `
  const [origin, answerLength] = arguments;
  const { watch, value } = window.__storm;
  watch("plugin:dialog|message", "left open", window.__MIREVOX__.dialog.message("held", {}), value(() => true));
  watch("proxy_request", "a slow server", window.__MIREVOX__.core.invoke("proxy_request", { args: { url: origin + "/slow", method: "GET" } }),
    value((v) => v?.status === 200 && v.body?.length === answerLength));
  return 2;`;

// An import through the file chooser: the answer is the file's text.
const IMPORT = `
  const [what, length] = arguments;
  const { watch, value } = window.__storm;
  watch("open_json_import", what, window.__MIREVOX__.core.invoke("open_json_import", {}), value((v) => typeof v === "string" && v.length === length));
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
  const run = (script, ...args) => app.exec(WATCH + script, ...args);
  // Counts what the `made` calls came to once none waits, or after `waitMs`: then `unstick`
  // closes what may hold them (a dialog that never showed or took no key) and they get a
  // little longer. Each call that failed or still waits is printed.
  const count = async (made, waitMs, unstick) => {
    stats.calls += made;
    // A page gone (reloaded) has none waiting; its calls are counted as lost below.
    const quiet = async (ms) => {
      for (const end = Date.now() + ms; Date.now() < end && alive(); await sleep(200)) {
        if (await app.exec("return (window.__storm?.waiting() ?? 0) === 0").catch(() => false)) return true;
      }
      return false;
    };
    let taken;
    try {
      if (!(await quiet(waitMs)) && unstick) {
        await unstick();
        await quiet(30000);
      }
      taken = (await app.exec("return window.__storm?.take() ?? null")) ?? { answered: 0, failed: [], waiting: [] };
    } catch (err) {
      problem("never answered", `${made} calls`, `the page is gone (${String(err).slice(0, 120)})`, made);
      throw err;
    }
    stats.answered += taken.answered;
    for (const c of taken.failed) problem("failed", `${c.cmd} (${c.what})`, c.reason);
    for (const c of taken.waiting) problem("never answered", `${c.cmd} (${c.what})`);
    const lost = made - taken.answered - taken.failed.length - taken.waiting.length;
    if (lost > 0) problem("never answered", `${lost} calls`, "gone with the page", lost);
  };
  const unstick = () => dismiss(app.pid, xWindowOf(app.pid));
  while (Date.now() < deadline()) {
    try {
      // A few commands a round, so each round's script answers well within the client's time-out.
      const some = commands.filter(() => Math.random() < 0.25);
      await count(await run(FUZZ, some, origin, bigText.length), ROUND_WAIT_MS);
      const main = xWindowOf(app.pid);
      const held = await run(HELD, origin, bigText.length);
      await sleep(HOLD_MS);
      await dismiss(app.pid, main);
      await count(held, 300000, unstick);
      // Hostile imports through the file chooser.
      for (const [what, file] of [["100,000 deep", deepFile], ["2,000 cyclic schemas", cyclesFile]]) {
        const made = await run(IMPORT, what, readFileSync(file, "utf8").length);
        await choose(app.pid, main, file);
        await count(made, 300000, unstick);
      }
      stats.rounds++;
      log(JSON.stringify(stats));
    } catch (err) {
      if (!alive()) await restart(String(err).slice(0, 120));
      else log(`round failed: ${String(err).slice(0, 200)}`);
    }
    if (!alive()) await restart("between rounds");
  }
  stats.answeringAtEnd = alive() && (await app.execAsync("window.__MIREVOX__.core.invoke('app_info', {}).then((v) => !!v?.version, () => false).then(arguments[0])").catch(() => false));
  await app.stop();
  rmSync(home, { recursive: true, force: true });
}

// ---- as a user starts it -------------------------------------------------------------------
// With no page to ask, what the window shows is read from its pixels (ImageMagick's `import`,
// as a screenshot): where the response's status ("200") and its size stand once it is in,
// compared with those pixels learned under WebDriver. While a send runs the status stands
// further right, after the phase, and the size is not that of the body.

/** The pixels of `box` (page px) in X window `id`, as RGB bytes; null when none could be read. */
async function grab(id, box) {
  const crop = `${box.w}x${box.h}+${box.x}+${box.y}`;
  const got = await new Promise((ok) => execFile("import", ["-window", id, "-crop", crop, "-depth", "8", "rgb:-"], { encoding: "buffer", maxBuffer: 1 << 24 }, (err, out) => ok(err ? null : out)));
  return got?.length === box.w * box.h * 3 ? got : null;
}

/** Whether `pixels` of `strip` show each of `parts` as `seen` does: nearly every pixel alike. */
function alike(pixels, seen, strip, parts) {
  return parts.every((part) => {
    let same = 0;
    for (let y = part.y; y < part.y + part.h; y++) {
      for (let x = part.x; x < part.x + part.w; x++) {
        const i = ((y - strip.y) * strip.w + (x - strip.x)) * 3;
        if (Math.abs(pixels[i] - seen[i]) + Math.abs(pixels[i + 1] - seen[i + 1]) + Math.abs(pixels[i + 2] - seen[i + 2]) <= 24) same++;
      }
    }
    return same >= 0.97 * part.w * part.h;
  });
}

async function learnPlain(home) {
  const app = await underWebDriver(home);
  try {
    await app.execAsync("const done = arguments[1]; window.__MIREVOX__.core.invoke('local_data_save', { workspaceId: null, projects: arguments[0] }).then(done, done)", projects);
    await app.exec("for (const [k, v] of Object.entries(arguments[0])) localStorage.setItem(k, v); location.reload();", stored);
    await sleep(500);
    await app.waitFor("return !!document.querySelector('[data-tree-id=\"pj-storm\"]') && !document.querySelector('[data-testid=splash]')");
    const centre = (css) => app.exec("const r = document.querySelector(arguments[0]).getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 }", css);
    const box = (css) => app.exec("const r = document.querySelector(arguments[0]).getBoundingClientRect(); return { x: Math.floor(r.left), y: Math.floor(r.top), w: Math.ceil(r.width), h: Math.ceil(r.height) }", css);
    if (!(await app.exec("return !!document.querySelector('[data-tree-id=\"rq-slow\"]')"))) await app.exec("document.querySelector('[data-tree-id=\"pj-storm\"]').click()");
    await app.waitFor("return !!document.querySelector('[data-tree-id=\"rq-slow\"]')");
    const at = { slow: await centre('[data-tree-id="rq-slow"]'), big: await centre('[data-tree-id="rq-big"]') };
    await app.exec("document.querySelector('[data-tree-id=\"rq-slow\"]').click()");
    await app.waitFor("return !!document.querySelector('[data-testid=send-button]')");
    at.send = await centre("[data-testid=send-button]");
    // Where the pointer goes after Send: on nothing that looks otherwise under it.
    at.rest = await centre(".mv-resp-title h2");
    // One send, to learn how the button looks while it runs and how its response looks once
    // shown (both requests get the same answer). Idle, and with the tab closed, they must
    // look otherwise.
    const id = xWindowOf(app.pid);
    const button = await box("[data-testid=send-button]");
    const idle = await grab(id, button);
    await app.exec("document.querySelector('[data-testid=send-button]').click()");
    await app.waitFor("return !!document.querySelector('[data-testid=request-pane][data-sending]')");
    await sleep(1000);
    const running = await grab(id, button);
    await app.waitFor(`return !document.querySelector('[data-testid=request-pane][data-sending]') && !document.querySelector('[data-testid=response-phase]')
      && document.querySelector('[data-testid=response-status]')?.textContent.startsWith('200') && document.querySelector('[data-testid=response-size]')?.textContent !== '0 B'`, 300000);
    await sleep(1000);
    const status = await box("[data-testid=response-status]");
    const size = await box("[data-testid=response-size]");
    // The status's first characters only: the time after them differs each send.
    const parts = [{ ...status, w: Math.min(status.w, 30) }, size];
    const strip = { x: parts[0].x, y: Math.min(status.y, size.y), w: size.x + size.w - parts[0].x, h: Math.max(status.y + status.h, size.y + size.h) - Math.min(status.y, size.y) };
    const seen = await grab(id, strip);
    if (!idle || !running || !seen) throw new Error("the window's pixels could not be read");
    // The button's text only: the spinner before it turns.
    const label = { ...button, x: button.x + Math.ceil(button.w * 0.35), w: button.w - Math.ceil(button.w * 0.35) };
    if (alike(idle, running, button, [label])) throw new Error("the Send button looks the same idle and while its send runs");
    await app.exec("document.querySelector('[data-testid=tab-close]')?.click()");
    await sleep(1000);
    if (alike(await grab(id, strip), seen, strip, parts)) throw new Error("with its tab closed the window still looks as with the response shown");
    at.button = { box: button, label, running };
    at.response = { strip, parts, seen, geometry: xInput(() => id).geometry() };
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
  const shows = async () => {
    const pixels = await grab(app.window(), at.response.strip);
    return !!pixels && alike(pixels, at.response.seen, at.response.strip, at.response.parts);
  };
  const running = async () => {
    const pixels = await grab(app.window(), at.button.box);
    return !!pixels && alike(pixels, at.button.running, at.button.box, [at.button.label]);
  };
  // Opens the row and presses Send until the server sees the request, again only while the
  // page did not take the click (a slow start, a busy machine): a send it runs that never
  // reaches the server is its own. `stale`: the window showed a response before Send.
  const send = async (row, tries = 6) => {
    const before = arrived.length;
    const reached = () => arrived.length > before;
    let stale = false;
    let runs = false;
    for (let i = 0; i < tries && !reached() && !runs && existsPid(app.pid); i++) {
      app.click(at[row].x, at[row].y);
      await sleep(1000);
      stale = await shows();
      app.click(at.send.x, at.send.y);
      xdotool("mousemove", "--window", app.window(), String(Math.round(at.rest.x)), String(Math.round(at.rest.y)));
      for (let waited = 0; waited < 10000 && !reached(); waited += 50) await sleep(50);
      runs = !reached() && (await running());
    }
    if (runs) for (let waited = 0; waited < SHOW_WAIT_MS && !reached() && existsPid(app.pid); waited += 250) await sleep(250);
    return { request: reached() ? arrived[arrived.length - 1] : null, stale, runs };
  };
  // Whether the window comes to show the response; one it showed before Send counts only
  // once it went away.
  const shown = async ({ stale }) => {
    for (const end = Date.now() + SHOW_WAIT_MS; Date.now() < end && existsPid(app.pid); await sleep(250)) {
      const now = await shows();
      if (now && !stale) return true;
      stale &&= now;
    }
    return false;
  };
  let sends = 0;
  const sendAndWait = async (row) => {
    const sent = await send(row);
    stats.calls++;
    sends++;
    if (sent.request && (await shown(sent))) stats.answered++;
    else {
      const why = !existsPid(app.pid) ? "the program is gone"
        : !sent.request ? `the server never saw it${sent.runs ? ", while the window showed it running" : ""}`
        : `not shown ${SHOW_WAIT_MS / 1000} s on (the server ${sent.request.closed ? "had answered" : "was still answering"})`;
      problem("never answered", `Send of ${row}`, why);
      if (process.env.STORM_SHOTS && existsPid(app.pid)) execFile("import", ["-window", app.window(), join(process.env.STORM_SHOTS, `unanswered-${sends}.png`)]);
    }
    await sleep(1000);
    app.key("ctrl+w");
    await sleep(300);
  };
  if (app.geometry() !== at.response.geometry) log(`note: window ${app.geometry()} here, ${at.response.geometry} when its places were learned`);
  while (Date.now() < deadline()) {
    if (!existsPid(app.pid)) {
      stats.crashes++;
      log("the program is gone: restarting");
      app = await startWithErrors(home);
    }
    await sendAndWait("slow");
    await sendAndWait("big");
    stats.rounds++;
    log(JSON.stringify(stats));
  }
  // Answering at the end: a send's response shows.
  const last = existsPid(app.pid) && (await send("big"));
  stats.answeringAtEnd = !!last?.request && (await shown(last));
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
  log(`${stats.answered} of ${stats.calls} answered; ${stats.failed} failed, ${stats.unanswered} never answered`);
  for (const [line, n] of problems) console.log(`  ${n} × ${line}`);
}
const whole = stats.crashes === 0 && stats.sanitizer === 0 && stats.answeringAtEnd && stats.answered === stats.calls;
process.exit(whole ? 0 : 1);
