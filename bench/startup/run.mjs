// Start-up benchmark: launches the program N times under WebKitGTK's WebDriver (on the
// current DISPLAY) and reports the median time from launch to the page's first paint,
// and the memory of the program plus its WebKit processes once the page has loaded.
//
//   node bench/startup/run.mjs [runs]        (scripts/with-display.sh provides a display)

import { spawn } from "node:child_process";
import { mkdtempSync, mkdirSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

const root = resolve(import.meta.dirname, "../..");
const binary = process.env.MIREVOX_BIN ?? join(root, "native/out/release/mirevox");
const runs = Number(process.argv[2] ?? 10);

const freePort = () =>
  new Promise((ok) => {
    const s = createServer();
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => ok(port));
    });
  });
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function wd(base, method, path, body) {
  const res = await fetch(base + path, {
    method,
    headers: { "Content-Type": "application/json" },
    body: body && JSON.stringify(body),
  });
  const json = await res.json();
  if (!res.ok) throw new Error(`${path}: ${json.value?.message}`);
  return json.value;
}

function children(pid) {
  const out = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (ppid === pid) out.push(Number(entry));
    } catch {}
  }
  return out;
}

function memoryOf(pids) {
  let rss = 0, pss = 0;
  const names = [];
  for (const pid of pids) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      rss += Number(/^Rss:\s+(\d+)/m.exec(rollup)[1]);
      pss += Number(/^Pss:\s+(\d+)/m.exec(rollup)[1]);
      names.push(readFileSync(`/proc/${pid}/comm`, "utf8").trim());
      if (process.env.BENCH_VERBOSE) console.log(names.at(-1), Number(/^Pss:\s+(\d+)/m.exec(rollup)[1]) / 1024);
    } catch {}
  }
  return { rssMb: rss / 1024, pssMb: pss / 1024, names };
}

async function once() {
  const home = mkdtempSync(join(tmpdir(), "mirevox-bench-"));
  mkdirSync(join(home, "runtime"), { mode: 0o700 });
  const env = { ...process.env, HOME: home, XDG_RUNTIME_DIR: join(home, "runtime"), XDG_DATA_HOME: join(home, "data") };
  const port = await freePort();
  const base = `http://127.0.0.1:${port}`;
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: "ignore" });
  try {
    for (let i = 0; i < 200; i++) {
      try { if ((await fetch(base + "/status")).ok) break; } catch {}
      await sleep(25);
    }
    const launched = Date.now();
    const session = await wd(base, "POST", "/session", {
      capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args: ["--automation"] } } },
    });
    const sid = session.sessionId;
    const exec = (script) => wd(base, "POST", `/session/${sid}/execute/sync`, { script, args: [] });
    let paint;
    for (let i = 0; i < 400 && !paint; i++) {
      paint = await exec(`const p = performance.getEntriesByName("first-contentful-paint")[0]
        || performance.getEntriesByName("first-paint")[0];
        return p && document.readyState === "complete" ? performance.timeOrigin + p.startTime : null;`);
      if (!paint) await sleep(25);
    }
    await sleep(1500); // let the page settle before reading memory
    const app = children(driver.pid)[0];
    const pids = [app, ...children(app)];
    const memory = memoryOf(pids);
    await fetch(`${base}/session/${sid}`, { method: "DELETE" }).catch(() => {});
    return { firstPaintMs: paint - launched, ...memory };
  } finally {
    driver.kill("SIGTERM");
    await sleep(200);
    rmSync(home, { recursive: true, force: true });
  }
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const results = [];
for (let i = 0; i < runs; i++) results.push(await once());
console.log(`runs: ${runs}  processes: ${results[0].names.join(", ")}`);
console.log(`first paint, median: ${median(results.map((r) => r.firstPaintMs)).toFixed(0)} ms`);
console.log(`memory once loaded, median: PSS ${median(results.map((r) => r.pssMb)).toFixed(1)} MB, ` +
  `RSS ${median(results.map((r) => r.rssMb)).toFixed(1)} MB`);
