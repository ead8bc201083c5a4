// Memory after work: the real program sends to a loopback server through the Send button, and
// the main and web processes' RSS and PSS, and the web process's anonymous memory, are read
// from /proc right after start and again once each piece of work is over and its tab closed.
//
//   node bench/memory/run.mjs [sends] [bigCount] [bigMb] [endlessSeconds]
//     (scripts/with-display.sh provides a display; defaults 2000 10 100 12)
//
// 1. `sends` sends of a 2-byte answer, one after another, each through the Send button.
// 2. `bigCount` responses of `bigMb` MB of text, each shown in the viewer.
// 3. An endless body, cancelled after `endlessSeconds` seconds.
// Each phase ends by closing the request's tab and idling BENCH_SETTLE_MS (default 10 s).
// The start figure is taken after one send, its tab closed and the same idle.
//
// Two ways to drive the program:
// - By default as a user runs it: a WebDriver pass sets the data folder up (the projects, a
//   returning user's local storage) and learns where the rows and the Send button are, then
//   quits; the program is started again on that folder plainly (no `--automation`, no
//   WebDriver session in its web process) and driven by real X input only (xdotool): a click
//   on the tree row, clicks on Send (and on Cancel, in its place), Ctrl+W to close the tab.
//   With no page to ask, each send is paced by the server: the click is repeated if no
//   request arrives within 3 s, and the next one waits BENCH_GAP_MS (default 150) after the
//   answer went out; a big response counts as shown once both processes' main threads have
//   idled for a second.
// - BENCH_WEBDRIVER=1: the program started with `--automation` under WebKitGTK's WebDriver,
//   the sends done by scripts in the page. Its automation session lives in the web process
//   for the whole run, which keeps memory of its own. Then, last, the page allocates and
//   drops a few hundred MB, which makes the engine run full collections an idle page never
//   starts: what is still above the start figure then is kept, the rest was garbage waiting
//   for a collection. BENCH_PAGE is a script run in the page before the sends (e.g. a style
//   that hides the page, to tell what rendering keeps from what the script keeps);
//   BENCH_PROBE is a script run in the page after the sends, whose answer is printed.
// Phase 1 also gives the web process main thread's CPU time per send.
// BENCH_HISTORY=0 switches the history off; BENCH_ONLY=1,3 runs only the phases named;
// BENCH_STORAGE is JSON of further local storage entries. The engine reads JSC_* options
// (e.g. JSC_useJIT=0) from the environment, which reaches the web process. BENCH_SMAPS=dir
// writes the web process's /proc smaps there at each settled point (start, after each phase).
// BENCH_STDERR=1 passes the program's errors through; BENCH_VERBOSE=1 prints the idle steps;
// BENCH_SHOTS=dir saves the window there after the first send, at the start figure, and with the
// last big response shown and its tab closed (plain start).

import { spawnSync } from "node:child_process";
import { readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer as createHttpServer } from "node:http";
import { join, resolve } from "node:path";
import { childrenOf, newHome, openSession, sleep, startDriver, startPlain, wd, xInput, xWindowOf } from "../support/program.mjs";

const root = resolve(import.meta.dirname, "../..");
const binary = process.env.MIREVOX_BIN ?? join(root, "native/out/release/mirevox");
const SENDS = Number(process.argv[2] ?? 2000);
const BIG_COUNT = Number(process.argv[3] ?? 10);
const BIG_MB = Number(process.argv[4] ?? 100);
const ENDLESS_S = Number(process.argv[5] ?? 12);
const SETTLE_MS = Number(process.env.BENCH_SETTLE_MS ?? 10000);
const GAP_MS = Number(process.env.BENCH_GAP_MS ?? 150);
const WEBDRIVER = process.env.BENCH_WEBDRIVER === "1";
const ONLY = process.env.BENCH_ONLY ? new Set(process.env.BENCH_ONLY.split(",").map(Number)) : null;
const phase = (n) => !ONLY || ONLY.has(n);

function rollup(pid) {
  const text = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
  const kb = (name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, "m").exec(text)[1]);
  // Anonymous memory is the process's own: PSS splits shared pages with every other WebKit
  // process on the machine, so it moves when they come and go.
  return { rss: kb("Rss") / 1024, pss: kb("Pss") / 1024, anon: kb("Anonymous") / 1024 };
}

/** CPU time in ms a thread has used (a process's main thread has the process's id). */
function threadCpuMs(pid, tid = pid) {
  const stat = readFileSync(`/proc/${pid}/task/${tid}/stat`, "utf8");
  const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  return ((Number(fields[11]) + Number(fields[12])) * 1000) / 100; // utime + stime, in 100 Hz ticks
}

function webPid(appPid) {
  return childrenOf(appPid).find((pid) => {
    try {
      return readFileSync(`/proc/${pid}/comm`, "utf8").startsWith("WebKitWebProces");
    } catch {
      return false;
    }
  });
}

/** RSS, PSS and anonymous memory in MB of the program (main) and its web process. */
function memory(appPid) {
  const web = webPid(appPid);
  return { main: rollup(appPid), web: web ? rollup(web) : null };
}

/** Waits until the main threads of `pids` have used under 30 ms of CPU in a second, after `atLeastMs`. */
async function idle(pids, atLeastMs = 0, timeoutMs = 120000) {
  await sleep(atLeastMs);
  const total = () => pids.reduce((sum, pid) => sum + threadCpuMs(pid), 0);
  const end = Date.now() + timeoutMs;
  let last = total();
  while (Date.now() < end) {
    await sleep(1000);
    const now = total();
    if (now - last < 30) return;
    last = now;
  }
  throw new Error("the program did not go idle");
}

// ---- loopback server --------------------------------------------------------------------
const line = "0123456789abcdefghijklmnopqrstuvwxyz".repeat(28) + "\n"; // 1,009 bytes
const block = line.repeat(64); // ~64 KB
function stream(res, bytes) {
  let left = bytes;
  const pump = () => {
    while (left > 0) {
      const piece = left >= block.length ? block : block.slice(0, left);
      left -= piece.length;
      if (!res.write(piece)) return void res.once("drain", pump);
    }
    res.end();
  };
  pump();
}
// Every request the server took, by path, with when its answer went out or its peer left.
const arrived = [];
const server = createHttpServer((req, res) => {
  const done = new Promise((ok) => {
    res.once("finish", ok);
    res.once("close", ok);
  });
  arrived.push({ url: req.url, done });
  if (req.url === "/tiny") {
    res.writeHead(200, { "Content-Type": "text/plain" });
    res.end("ok");
  } else if (req.url === "/big") {
    const bytes = Math.round(BIG_MB * 1048576);
    res.writeHead(200, { "Content-Type": "text/plain", "Content-Length": String(bytes) });
    stream(res, bytes);
  } else if (req.url === "/endless") {
    res.writeHead(200, { "Content-Type": "text/plain" });
    stream(res, Number.POSITIVE_INFINITY);
    req.socket.on("close", () => res.destroy());
  } else {
    res.writeHead(404);
    res.end();
  }
});
await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
const serverPort = server.address().port;

const projects = [{
  id: "pj-m", type: "project", name: "Memory",
  baseUrls: [{ id: "bu-m", name: "Loopback", value: `http://127.0.0.1:${serverPort}` }],
  children: [
    { id: "rq-tiny", type: "request", name: "Tiny", method: "GET", endpoint: "/tiny" },
    { id: "rq-big", type: "request", name: "Big", method: "GET", endpoint: "/big" },
    { id: "rq-endless", type: "request", name: "Endless", method: "GET", endpoint: "/endless" },
  ],
}];
const stored = {
  "mirevox.acceptedTerms": "1.0",
  "mirevox.toursSeen": JSON.stringify({ shell: 99, request: 99, auth: 99, response: 99, settings: 99, workspaces: 99, variables: 99, history: 99 }),
  ...(process.env.BENCH_HISTORY === "0" ? { "mirevox.history.enabled": "0" } : {}),
  ...JSON.parse(process.env.BENCH_STORAGE ?? "{}"),
};

// ---- the program under WebDriver --------------------------------------------------------
/**
 * Starts the program under WebDriver on `home` and stores the projects and a returning user.
 * The answer's page helpers work in the page: `send(count, cancelAfterMs)` clicks Send `count`
 * times, each waited for, pressing Cancel `cancelAfterMs` after Send when it is not 0.
 */
async function underWebDriver(home) {
  const { base, driver, stop } = await startDriver({ stderr: !!process.env.BENCH_STDERR, home });
  try {
    const { session, exec, execAsync, waitFor } = await openSession(base, binary);
    await wd(base, "POST", `${session}/timeouts`, { script: 3600000 });
    await waitFor("return !!document.querySelector('[data-testid=main-area]') && !document.querySelector('[data-testid=splash]')");
    await execAsync("const done = arguments[1]; window.__MIREVOX__.core.invoke('local_data_save', { workspaceId: null, projects: arguments[0] }).then(done, done)", projects);
    await exec("for (const [k, v] of Object.entries(arguments[0])) localStorage.setItem(k, v); location.reload();", stored);
    await sleep(300);
    await waitFor("return !!document.querySelector('[data-tree-id=\"pj-m\"]') && !document.querySelector('[data-testid=splash]')");

    const click = async (css) => {
      for (let i = 0; ; i++) {
        try {
          const el = await wd(base, "POST", `${session}/element`, { using: "css selector", value: css });
          await wd(base, "POST", `${session}/element/${Object.values(el)[0]}/click`, {});
          return;
        } catch (err) {
          if (i > 100) throw err;
          await sleep(50);
        }
      }
    };
    const sendBatch = (count, cancelAfterMs) => execAsync(`
      const [count, cancelAfterMs, done] = arguments;
      let sent = 0;
      const q = (id) => document.querySelector('[data-testid=' + id + ']');
      const next = () => {
        if (sent === count) return done(sent);
        const send = q('send-button');
        if (!send) return setTimeout(next, 2);
        sent++;
        send.click();
        if (cancelAfterMs) setTimeout(() => q('cancel-button')?.click(), cancelAfterMs);
        const wait = () => (document.querySelector('[data-testid=request-pane][data-sending], [data-testid=cancel-button]') ? setTimeout(wait, 2) : setTimeout(next, 0));
        setTimeout(wait, 2);
      };
      next();`, count, cancelAfterMs);
    const appPid = childrenOf(driver.pid).find((pid) => readFileSync(`/proc/${pid}/comm`, "utf8").trim() === "mirevox");
    return {
      appPid,
      exec,
      waitFor,
      async open(id) {
        if (!(await exec(`return !!document.querySelector('[data-tree-id="${id}"]')`))) await click('[data-tree-id="pj-m"]');
        await click(`[data-tree-id="${id}"]`);
        await waitFor(`return document.querySelector('[data-testid=request-pane]')?.getAttribute('data-request-id') === '${id}'`);
      },
      // In batches: one script call must answer within the HTTP client's time-out.
      async send(count, cancelAfterMs = 0) {
        for (let left = count; left > 0; left -= 50) await sendBatch(Math.min(50, left), cancelAfterMs);
        if (!cancelAfterMs) await waitFor("return !document.querySelector('[data-testid=response-cover]')", 120000);
      },
      async closeTabs() {
        await execAsync(`
          const done = arguments[0];
          const step = () => {
            const close = document.querySelector('[data-testid=tab-close]');
            if (!close) return done(true);
            close.click();
            setTimeout(step, 50);
          };
          step();`);
        await waitFor("return !!document.querySelector('[data-testid=main-empty]')");
      },
      /** Page coordinates of the centre of what `css` matches. */
      centre: (css) => exec("const r = document.querySelector(arguments[0]).getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 }", css),
      async stop() {
        await fetch(`${base}${session}`, { method: "DELETE" }).catch(() => {});
        await stop();
      },
      /** Quits the program as a user does, so its data folder is whole for the next start. */
      async quit() {
        xInput(() => xWindowOf(appPid)).key("alt+F4");
        for (let i = 0; i < 300 && childrenOf(driver.pid).includes(appPid); i++) await sleep(50);
        await stop();
      },
    };
  } catch (err) {
    await stop();
    throw err;
  }
}

// ---- the program as a user runs it ------------------------------------------------------
/**
 * Sets `home` up under WebDriver and learns the page positions there, quits, then starts the
 * program plainly on `home` and drives it with X input only.
 */
async function plain(home) {
  const setup = await underWebDriver(home);
  let at;
  try {
    if (!(await setup.exec("return !!document.querySelector('[data-tree-id=\"rq-tiny\"]')"))) await setup.open("rq-tiny");
    at = {
      "rq-tiny": await setup.centre('[data-tree-id="rq-tiny"]'),
      "rq-big": await setup.centre('[data-tree-id="rq-big"]'),
      "rq-endless": await setup.centre('[data-tree-id="rq-endless"]'),
    };
    await setup.open("rq-tiny");
    at.send = await setup.centre("[data-testid=send-button]");
    await setup.closeTabs();
    at.geometry = xInput(() => xWindowOf(setup.appPid)).geometry();
  } finally {
    await setup.quit();
  }
  const app = await startPlain(binary, home, { stderr: !!process.env.BENCH_STDERR });
  const web = () => webPid(app.pid);
  const settled = () => idle([app.pid, web()].filter(Boolean), 1000);
  for (let i = 0; i < 100 && !web(); i++) await sleep(100);
  await idle([app.pid, web()], 3000);
  if (app.geometry() !== at.geometry) console.log(`  note: window ${app.geometry()} here, ${at.geometry} when the positions were taken`);
  let retries = 0;
  /** Clicks Send until a request arrives; answers the request. */
  const sendOne = async () => {
    for (let attempt = 0; ; attempt++) {
      const before = arrived.length;
      app.click(at.send.x, at.send.y);
      for (let waited = 0; waited < 3000 && arrived.length === before; waited += 5) await sleep(5);
      if (arrived.length > before) return arrived[arrived.length - 1];
      if (attempt === 3) throw new Error("Send reached no request (is the request open where it was?)");
      retries++;
    }
  };
  return {
    appPid: app.pid,
    get retries() { return retries; },
    async open(id) {
      app.click(at[id].x, at[id].y);
      await settled();
    },
    shot(name) {
      if (process.env.BENCH_SHOTS) spawnSync("import", ["-window", app.window(), join(process.env.BENCH_SHOTS, `${name}.png`)]);
    },
    async send(count, cancelAfterMs = 0) {
      for (let i = 0; i < count; i++) {
        const request = await sendOne();
        if (cancelAfterMs) {
          await sleep(cancelAfterMs);
          app.click(at.send.x, at.send.y); // Cancel stands where Send was
        }
        await request.done;
        if (count > 1 || !cancelAfterMs) await sleep(GAP_MS);
      }
      if (count === 1) await settled();
    },
    async closeTabs() {
      app.key("ctrl+w");
      await settled();
    },
    stop: () => app.quit(),
  };
}

// ---- the run ----------------------------------------------------------------------------
const home = newHome();
const rows = [];
let ui;
try {
  ui = WEBDRIVER ? await underWebDriver(home) : await plain(home);
  const { appPid } = ui;
  let snapshots = 0;
  const settle = async () => {
    for (let waited = 0; waited < SETTLE_MS; waited += 5000) {
      await sleep(Math.min(5000, SETTLE_MS - waited));
      if (process.env.BENCH_VERBOSE) console.log(`  idle ${((waited + 5000) / 1000).toFixed(0)} s: web RSS ${memory(appPid).web?.rss.toFixed(0)} MB`);
    }
    const m = memory(appPid);
    // BENCH_SMAPS=dir keeps the web process's mappings at each settled point, to compare.
    if (process.env.BENCH_SMAPS) {
      const web = webPid(appPid);
      if (web) writeFileSync(join(process.env.BENCH_SMAPS, `smaps-${++snapshots}.txt`), readFileSync(`/proc/${web}/smaps`, "utf8"));
    }
    return m;
  };
  const fmt = (m) => `main RSS ${m.main.rss.toFixed(0)} / PSS ${m.main.pss.toFixed(0)} MB, web RSS ${m.web?.rss.toFixed(0)} / PSS ${m.web?.pss.toFixed(0)} / anon ${m.web?.anon.toFixed(0)} MB`;
  console.log(`mode: ${WEBDRIVER ? "WebDriver (--automation, scripts in the page)" : "plain start, X input only"}`);

  // The editor loads shortly after the main area shows: the start figure includes it.
  await ui.open("rq-tiny");
  await ui.send(1);
  ui.shot?.("first-send");
  await ui.closeTabs();
  ui.shot?.("start");
  const start = await settle();
  console.log(`start: ${fmt(start)}`);
  const report = (name, m, extra = "") => {
    const ratio = (a, b) => (b ? a / b : 0);
    rows.push({ name, m });
    console.log(`${name}: ${fmt(m)}${extra}`);
    console.log(`  vs start: main RSS ${ratio(m.main.rss, start.main.rss).toFixed(2)}x PSS ${ratio(m.main.pss, start.main.pss).toFixed(2)}x, ` +
      `web RSS ${ratio(m.web?.rss, start.web?.rss).toFixed(2)}x PSS ${ratio(m.web?.pss, start.web?.pss).toFixed(2)}x anon ${ratio(m.web?.anon, start.web?.anon).toFixed(2)}x`);
  };

  if (phase(1)) {
    await ui.open("rq-tiny");
    if (WEBDRIVER && process.env.BENCH_PAGE) await ui.exec(process.env.BENCH_PAGE);
    const web = webPid(appPid);
    const cpu0 = threadCpuMs(web);
    const t0 = Date.now();
    await ui.send(SENDS);
    const sentMs = Date.now() - t0;
    const cpuPerSend = (threadCpuMs(web) - cpu0) / SENDS;
    const loaded = memory(appPid);
    if (WEBDRIVER && process.env.BENCH_PROBE) console.log(`  probe: ${JSON.stringify(await ui.exec(process.env.BENCH_PROBE))}`);
    await ui.closeTabs();
    const m = await settle();
    report(`${SENDS} sends of 2 bytes (${(sentMs / SENDS).toFixed(1)} ms each)`, m,
      `\n  right after the last send: web PSS ${loaded.web?.pss.toFixed(0)} / anon ${loaded.web?.anon.toFixed(0)} MB (anon ${(((loaded.web?.anon ?? 0) - (start.web?.anon ?? 0)) * 1024 / SENDS).toFixed(1)} KB per send)` +
      `\n  web main thread CPU ${cpuPerSend.toFixed(1)} ms per send` + (WEBDRIVER ? "" : `; ${ui.retries} clicks repeated`));
  }
  if (phase(2)) {
    await ui.open("rq-big");
    let peak = memory(appPid);
    for (let i = 0; i < BIG_COUNT; i++) {
      await ui.send(1);
      if (i === BIG_COUNT - 1) ui.shot?.("big-shown");
      const now = memory(appPid);
      if (now.web && peak.web && now.web.pss > peak.web.pss) peak = { ...peak, web: now.web };
      if (now.main.pss > peak.main.pss) peak = { ...peak, main: now.main };
    }
    await ui.closeTabs();
    ui.shot?.("big-closed");
    const m = await settle();
    report(`${BIG_COUNT} responses of ${BIG_MB} MB`, m, `\n  peak while shown: main PSS ${peak.main.pss.toFixed(0)} MB, web PSS ${peak.web?.pss.toFixed(0)} MB`);
  }
  if (phase(3)) {
    await ui.open("rq-endless");
    await ui.send(1, ENDLESS_S * 1000);
    const peak = memory(appPid);
    await ui.closeTabs();
    const m = await settle();
    report(`endless body cancelled at ${ENDLESS_S} s`, m, `\n  at the cancel: main PSS ${peak.main.pss.toFixed(0)} MB, web PSS ${peak.web?.pss.toFixed(0)} MB`);
  }
  if (WEBDRIVER) {
    await ui.exec("let a = []; for (let i = 0; i < 240; i++) { a.push(new Array(250000).fill(i)); if (a.length > 4) a.shift(); } a = null; return true;");
    report("after full collections", await settle());
  }
  const target = 1.2;
  const worst = rows.map((r) => Math.max(r.m.main.pss / start.main.pss, (r.m.web?.pss ?? 0) / (start.web?.pss ?? 1)));
  console.log(`worst PSS ratio ${Math.max(...worst, 0).toFixed(2)}x (target ≤ ${target}x)`);
} finally {
  server.close();
  await ui?.stop();
  rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
}
