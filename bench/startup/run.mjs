// Start-up benchmark: launches the program and the start-up floor (bench/startup/floor.cpp:
// the same window and web view settings showing a one-line page) N times each, in turns,
// under WebKitGTK's WebDriver (on the current DISPLAY), and reports for both the median
// time from launch to the page's first paint (and when its document had arrived) and the
// memory (PSS and private memory, USS) of the program and its
// WebKit processes 1.5 s after that paint and again 4.5 s later (the splash gone).
//
//   node bench/startup/run.mjs [runs]        (scripts/with-display.sh provides a display)
//
// MIREVOX_BIN and FLOOR_BIN name the two programs; by default the release build and the
// floor from the benchmark build (native/out/bench).

import { readFileSync, readdirSync } from "node:fs";
import { availableParallelism } from "node:os";
import { join, resolve } from "node:path";
import { childrenOf as children, sleep, startDriver, wd } from "../support/program.mjs";

const root = resolve(import.meta.dirname, "../..");
const binary = process.env.MIREVOX_BIN ?? join(root, "native/out/release/mirevox");
const floor = process.env.FLOOR_BIN ?? join(root, "native/out/bench/bench/startup/startup_floor");
const runs = Number(process.argv[2] ?? 10);




function memoryOf(pids) {
  let rss = 0, pss = 0, uss = 0;
  const names = [];
  const perProcess = {};
  for (const pid of pids) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      const one = Number(/^Pss:\s+(\d+)/m.exec(rollup)[1]);
      rss += Number(/^Rss:\s+(\d+)/m.exec(rollup)[1]);
      // Private memory (USS): what this process alone holds, whatever else maps the same libraries.
      uss += Number(/^Private_Clean:\s+(\d+)/m.exec(rollup)[1]) + Number(/^Private_Dirty:\s+(\d+)/m.exec(rollup)[1]);
      pss += one;
      const name = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
      names.push(name);
      perProcess[/^WebKitWeb/.test(name) ? "web" : /^WebKitNet/.test(name) ? "network" : "main"] = one / 1024;
      if (process.env.BENCH_VERBOSE) console.log(name, one / 1024);
    } catch {}
  }
  return { rssMb: rss / 1024, pssMb: pss / 1024, ussMb: uss / 1024, names, perProcess };
}

// Other WebKit processes on the machine share pages with ours and skew PSS: count them.
function otherWebKitProcesses(own) {
  let n = 0;
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry) || own.includes(Number(entry))) continue;
    try {
      if (/^WebKit(Web|Net)/.test(readFileSync(`/proc/${entry}/comm`, "utf8"))) n++;
    } catch {}
  }
  return n;
}

async function once(binary) {
  const { base, driver, stop } = await startDriver();
  try {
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
        const n = performance.getEntriesByType("navigation")[0];
        return p && document.readyState === "complete" ? [performance.timeOrigin + p.startTime, p.startTime, n ? n.responseEnd : 0] : null;`);
      if (!paint) await sleep(25);
    }
    await sleep(1500); // let the page settle before reading memory
    const app = children(driver.pid)[0];
    const pids = [app, ...children(app)];
    const memory = memoryOf(pids);
    memory.others = otherWebKitProcesses(pids);
    // Again once the launch splash (3.3 s, then its fade) has left.
    await sleep(4500);
    memory.later = memoryOf(pids);
    await fetch(`${base}/session/${sid}`, { method: "DELETE" }).catch(() => {});
    return { firstPaintMs: paint[0] - launched, pagePaintMs: paint[1], documentMs: paint[2], ...memory };
  } finally {
    await stop();
  }
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const programs = { mirevox: binary, floor };
const results = { mirevox: [], floor: [] };
// In turns, so a load that comes and goes on the machine touches both alike.
for (let i = 0; i < runs; i++) {
  const order = i % 2 ? ["floor", "mirevox"] : ["mirevox", "floor"];
  for (const name of order) results[name].push(await once(programs[name]));
}
const [load1] = readFileSync("/proc/loadavg", "utf8").split(" ");
console.log(`runs: ${runs} each, in turns; load average at the end ${load1} on ${availableParallelism()} CPUs; ` +
  `other WebKit processes seen: median ${median(results.mirevox.concat(results.floor).map((r) => r.others))}`);
const summary = {};
for (const [name, rs] of Object.entries(results)) {
  const part = (key) => median(rs.map((r) => r.perProcess[key] ?? 0));
  summary[name] = {
    paint: median(rs.map((r) => r.firstPaintMs)),
    pss: median(rs.map((r) => r.pssMb)),
    uss: median(rs.map((r) => r.ussMb)),
  };
  console.log(`${name.padEnd(8)} (${rs[0].names.join(", ")})`);
  console.log(`  first paint, median: ${summary[name].paint.toFixed(0)} ms ` +
    `(min ${Math.min(...rs.map((r) => r.firstPaintMs)).toFixed(0)}, max ${Math.max(...rs.map((r) => r.firstPaintMs)).toFixed(0)}); ` +
    `of which after the page's navigation began: ${median(rs.map((r) => r.pagePaintMs)).toFixed(0)} ms ` +
    `(its document arrived at ${median(rs.map((r) => r.documentMs)).toFixed(0)} ms)`);
  console.log(`  memory once loaded, median: PSS ${summary[name].pss.toFixed(1)} MB ` +
    `(main ${part("main").toFixed(1)}, web ${part("web").toFixed(1)}, network ${part("network").toFixed(1)}), ` +
    `USS ${summary[name].uss.toFixed(1)} MB, RSS ${median(rs.map((r) => r.rssMb)).toFixed(1)} MB`);
  const later = (key) => median(rs.map((r) => r.later.perProcess[key] ?? 0));
  summary[name].later = median(rs.map((r) => r.later.pssMb));
  summary[name].laterUss = median(rs.map((r) => r.later.ussMb));
  console.log(`  4.5 s later, median: PSS ${summary[name].later.toFixed(1)} MB ` +
    `(main ${later("main").toFixed(1)}, web ${later("web").toFixed(1)}, network ${later("network").toFixed(1)}), ` +
    `USS ${summary[name].laterUss.toFixed(1)} MB`);
}
console.log(`mirevox / floor: first paint ${(summary.mirevox.paint / summary.floor.paint).toFixed(3)}x, ` +
  `PSS ${(summary.mirevox.pss / summary.floor.pss).toFixed(3)}x (4.5 s later ${(summary.mirevox.later / summary.floor.later).toFixed(3)}x), ` +
  `USS ${(summary.mirevox.uss / summary.floor.uss).toFixed(3)}x (4.5 s later ${(summary.mirevox.laterUss / summary.floor.laterUss).toFixed(3)}x)`);
