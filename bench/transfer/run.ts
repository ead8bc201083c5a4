// Import benchmark in the real window: each generated file goes through the Data menu and
// the GTK chooser; the page's own spans time text → rows and the save, and a frame loop
// records the longest gap between frames while the import runs.
import { spawn, spawnSync, type ChildProcess } from "node:child_process";
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { loadavg } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, it } from "vitest";
import { appPid, appWindows, startApp, waitFor, type RunningApp } from "../../e2e/support/app";
import { aliasBomb, deepNesting, manyItems, openapiJson, openapiYaml, postmanCollection, recursiveSchemas } from "./fixtures";

let app: RunningApp;
let files: string;
let mainId = "";
// BENCH_GCLOG=<file> (with JSC_logGC=1 in the environment, which the web process inherits): the
// engine's collection lines, each with the wall time it reached us, set beside each long gap
// and written to that file in page time.
const gcLines: { at: number; text: string }[] = [];
let pageOrigin = 0;
const gcDuring = (a: number, b: number) =>
  gcLines.filter((l) => l.at >= pageOrigin + a && l.at <= pageOrigin + b + 30).map((l) => `@${Math.round(l.at - pageOrigin - a)} ${l.text.trim().slice(0, 160)}`);

const xdotool = (...args: string[]) => spawnSync("xdotool", args, { encoding: "utf8" });

// MIREVOX_TIMINGS=1 (the program inherits it): the native side's own lines, each step of a
// command with its time, printed beside each import.
const nativeLines: string[] = [];

beforeAll(async () => {
  app = await startApp();
  if (process.env.BENCH_GCLOG || process.env.MIREVOX_TIMINGS) {
    let rest = "";
    app.driver.stderr?.on("data", (chunk: Buffer) => {
      const at = performance.timeOrigin + performance.now();
      const lines = (rest + chunk.toString()).split("\n");
      rest = lines.pop() ?? "";
      for (const text of lines) {
        if (text.startsWith("mirevox timing: ")) nativeLines.push(text.slice(16));
        else if (process.env.BENCH_GCLOG && /GC|[Cc]ollect/.test(text)) gcLines.push({ at, text });
      }
    });
  }
  files = join(app.home, "files");
  mkdirSync(files, { recursive: true });
  await waitFor(
    async () => app.session.execute<boolean>("return !!document.querySelector('[data-testid=titlebar-data]') && !document.querySelector('[data-testid=splash]')"),
    15000,
  );
  mainId = appWindows(app).find((w) => w.title === "Mirevox" && w.size !== "")!.id;
  await app.session.execute("window.alert = (t) => { (window.__alerts ??= []).push(String(t)); }");
  await app.session.execute(TEXT_HOOK);
});

// The page's long JSON texts (the bridge's own text of a save's arguments, over 1 MB), timed
// where they are made, and when a save's arguments were made: the shell's invoke is frozen,
// JSON.stringify is not.
const TEXT_HOOK = `
  const stringify = JSON.stringify;
  JSON.stringify = function (...a) {
    const t = performance.now(), s = stringify.apply(this, a), ms = performance.now() - t;
    if (typeof s === 'string' && s.length > 1e6) window.__stringifyMs = (window.__stringifyMs || 0) + ms;
    if (window.__saveT && typeof s === 'string' && s.startsWith('{"workspaceId"') && s.includes('"changes"')) window.__saveT.call ??= t;
    return s;
  };
  const post = Worker.prototype.postMessage;
  Worker.prototype.postMessage = function (m, ...rest) {
    if (m && m.t && (typeof m.text === 'string' || m.part !== undefined || m.parts !== undefined)) {
      const row = { posted: performance.now() };
      (window.__uploads ??= []).push(row);
      this.addEventListener('message', (e) => { if (e.data && e.data.n === m.n) row.stored = performance.now(); });
      const r = post.call(this, m, ...rest);
      row.postMs = performance.now() - row.posted;
      return r;
    }
    return post.call(this, m, ...rest);
  };`;

afterAll(async () => {
  if (process.env.BENCH_GCLOG) writeFileSync(process.env.BENCH_GCLOG, gcLines.map((l) => `${(l.at - pageOrigin).toFixed(1)} ${l.text}`).join("\n"));
  await app?.stop();
});

interface Row {
  fixture: string;
  size: string;
  parseMs: number;
  workerOwnMs: number;
  resultMs: number;
  workerSplit: string;
  graftMs: number;
  saveMs: number;
  saveSplit: string;
  wholeTree: boolean;
  totalMs: number;
  /** From the page's parse starting to the save's answer: the rows are in the database. */
  savedMs: number;
  pageTotalMs: number;
  maxGapMs: number;
  jsonParseMs: number | null;
  outcome: string;
}

// BENCH_PERF=<prefix>: a sampled profile (perf) of the program and its web processes during
// the first 6 s of each import, to <prefix>-<fixture>.data; `perf report -i ... --sort comm,tid,dso,sym` reads it.
function startProfile(name: string): ChildProcess | null {
  const prefix = process.env.BENCH_PERF;
  const root = appPid(app);
  if (!prefix || !root) return null;
  const pids = [root];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      if (Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]) === root) pids.push(Number(entry));
    } catch {
      // gone
    }
  }
  return spawn("perf", ["record", "-F", "999", "-g", "-o", `${prefix}-${name}.data`, "-p", pids.join(","), "--", "sleep", "6"], { stdio: "ignore" });
}

// The resident memory of the program's processes, in MB, by command name (the web process is
// where the page and its workers live): read after each import to see whether it keeps growing.
function residentMb(): Record<string, number> {
  const root = appPid(app);
  const out: Record<string, number> = {};
  if (!root) return out;
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      if (Number(entry) !== root && Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]) !== root) continue;
      const status = readFileSync(`/proc/${entry}/status`, "utf8");
      const name = /^Name:\s*(.*)$/m.exec(status)?.[1] ?? entry;
      const kb = Number(/^VmRSS:\s*(\d+)/m.exec(status)?.[1] ?? 0);
      out[name] = (out[name] ?? 0) + Math.round(kb / 1024);
    } catch {
      // gone
    }
  }
  return out;
}

// The reference: JSON.parse of the same text in the same page (median of three), for the
// JSON fixtures only.
async function jsonParseMs(text: string): Promise<number | null> {
  if (!text.trimStart().startsWith("{")) return null;
  return app.session.execute<number>(
    `const text = arguments[0]; const out = [];
     for (let i = 0; i < 3; i++) { const t = performance.now(); JSON.parse(text); out.push(performance.now() - t); }
     return out.sort((a, b) => a - b)[1];`,
    text,
  );
}

async function importFile(name: string, text: string): Promise<Row> {
  const path = join(files, name);
  writeFileSync(path, text);
  const reference = text.length < 16 * 1024 * 1024 ? await jsonParseMs(text) : null;
  pageOrigin = await app.session.execute<number>("return performance.timeOrigin");
  await app.session.execute(`
    __mvPerf.on(); window.__alerts = []; window.__stringifyMs = 0;
    const f = (window.__frames = { list: [], run: true });
    const tick = (t) => { f.list.push(t); if (f.run) requestAnimationFrame(tick); };
    requestAnimationFrame(tick);
    // Tasks, apart from frames: a gap in frames with tasks running inside is not the page's script.
    const ch = new MessageChannel(); f.tasks = [];
    ch.port1.onmessage = () => { f.tasks.push(performance.now()); if (f.run) setTimeout(() => ch.port2.postMessage(0), 1); };
    ch.port2.postMessage(0);
    // When the Data button takes clicks again, seen in the page: the poll below looks every 50 ms.
    const data = document.querySelector('[data-testid=titlebar-data]');
    f.enabled = null;
    f.button = new MutationObserver(() => { if (data.disabled) f.enabled = null; else f.enabled ??= performance.now(); });
    f.button.observe(data, { attributes: true, attributeFilter: ["disabled"] });`);
  await app.session.click(await app.session.find("[data-testid=titlebar-data]"));
  await waitFor(async () => app.session.execute<boolean>("return document.querySelectorAll('[role=option]').length > 0"));
  await app.session.execute("document.querySelectorAll('[role=option]')[0].click()");
  const id = await waitFor(async () => appWindows(app).find((w) => w.title === "Open File")?.id, 15000);
  xdotool("windowactivate", "--sync", id);
  xdotool("type", "--delay", "10", "/");
  xdotool("key", "ctrl+a");
  xdotool("type", "--delay", "10", path);
  xdotool("key", "Return");
  await waitFor(async () => !appWindows(app).some((w) => w.id === id), 15000);
  const profile = startProfile(name);
  const closed = await app.session.execute<number>("return performance.now()");
  await waitFor(async () => app.session.execute<boolean>("return !document.querySelector('[data-testid=titlebar-data]').disabled"), Number(process.env.BENCH_WAIT ?? 120000));
  const t1 = await app.session.execute<number>("return performance.now()");
  if (profile && profile.exitCode === null) await new Promise((r) => profile.once("exit", r));
  await new Promise((r) => setTimeout(r, 200));
  const result = await app.session.execute<{ rows: { label: string; n: number; mean: number }[]; frames: number[]; tasks: number[]; alerts: string[]; stringify: number; enabled: number | null }>(
    "window.__frames.run = false; window.__frames.button.disconnect(); return { rows: __mvPerf.summary(), frames: window.__frames.list, tasks: window.__frames.tasks, alerts: window.__alerts, stringify: window.__stringifyMs, enabled: window.__frames.enabled }",
  );
  // A small file's parse may have begun before the closed dialog was seen: the import starts
  // at whichever came first.
  const spans = await app.session.execute<{ label: string; end: number; ms: number }[]>("return __mvPerf.spans ? __mvPerf.spans() : []");
  const t0 = Math.min(closed, ...spans.filter((s) => s.label.startsWith("import: parse (")).map((s) => s.end - s.ms));
  const span = (label: string) => Math.round(result.rows.filter((r) => r.label.startsWith(label)).reduce((a, r) => a + r.n * r.mean, 0));
  // Where the page's time went: its longest spans during this import.
  console.log(name, [...result.rows].sort((a, b) => b.n * b.mean - a.n * a.mean).slice(0, 25).map((r) => `${r.label} ${Math.round(r.n * r.mean)} ms (${r.n}x)`));
  let maxGap = 0;
  const frames = result.frames.filter((t) => t >= t0 - 50 && t <= t1 + 50);
  for (let i = 1; i < frames.length; i++) maxGap = Math.max(maxGap, frames[i] - frames[i - 1]);
  // Each gap over 50 ms, from when to when (ms after the import began), beside the page's spans
  // that ended then: what held the page.
  const gaps: string[] = [];
  for (let i = 1; i < frames.length; i++) {
    if (frames[i] - frames[i - 1] <= 50) continue;
    const [a, b] = [frames[i - 1], frames[i]];
    const inside = spans.filter((s) => s.end > a && s.end - s.ms < b).map((s) => `${s.label} ${Math.round(s.end - s.ms - t0)}–${Math.round(s.end - t0)}`);
    const ticks = [a, ...result.tasks.filter((t) => t > a && t < b), b];
    let task = 0;
    for (let k = 1; k < ticks.length; k++) task = Math.max(task, ticks[k] - ticks[k - 1]);
    gaps.push(`${Math.round(a - t0)}–${Math.round(b - t0)} (${Math.round(b - a)} ms, longest task ${Math.round(task)}): ${inside.join("; ")}`);
    if (process.env.BENCH_GCLOG) gaps.push(...gcDuring(a, b).map((l) => `  ${l}`));
  }
  // In page time, from the page's parse starting to the Data button taking clicks again, with
  // when each step ended on the way (ms after the parse started).
  const parseSpan = spans.find((s) => s.label.startsWith("import: parse ("));
  const parseStart = parseSpan ? parseSpan.end - parseSpan.ms : NaN;
  const ended = (label: string) => {
    const s = spans.filter((x) => x.label.startsWith(label) && x.end >= parseStart).at(-1);
    return s ? Math.round(s.end - parseStart) : NaN;
  };
  const pageTotal = result.enabled === null ? NaN : Math.round(result.enabled - parseStart);
  console.log(name, "page timeline", {
    parsed: ended("import: parse ("), graft: ended("import: graft"), changes: ended("save: store.changes"),
    text: ended("save: arguments to text"), roundTrip: ended("save: round trip"), save: ended("import: save"), enabled: pageTotal,
  });
  const uploads = await app.session.execute<{ posted: number; stored?: number; postMs: number }[]>("const u = window.__uploads || []; window.__uploads = []; return u");
  console.log(name, `began at ${Math.round(t0)} ms page time; gaps over 50 ms`, gaps, "long arguments handed to the uploader / stored", uploads.map((u) => `${Math.round(u.posted - t0)}–${Math.round((u.stored ?? NaN) - t0)} (the hand-off itself ${Math.round(u.postMs)} ms)`));
  // An argument body's arrival, in wall-clock milliseconds, as milliseconds after the import began.
  const inPageTime = (l: string) => l.replace(/arrived at (\d+)/, (_, at) => `arrived at +${Math.round(Number(at) - pageOrigin - t0)}`);
  if (process.env.MIREVOX_TIMINGS) console.log(name, "native steps", nativeLines.splice(0).filter((l) => !/ms (local_session|local_globals|history)/.test(l)).map(inPageTime));
  console.log(name, "resident MB", residentMb());
  // BENCH_DUMP=<folder>: the workspace as stored after this import, ids numbered by first use,
  // to compare what two builds stored.
  if (process.env.BENCH_DUMP) {
    const stored = await app.session.evaluate<unknown>("window.__MIREVOX__.core.invoke('local_data_get', { workspaceId: null })");
    const ids = new Map<string, string>();
    const text = JSON.stringify(stored, null, 1).replace(/"([a-z]{1,3}-[0-9a-f]{20})"/g, (_, id: string) => `"#${ids.get(id) ?? (ids.set(id, String(ids.size)), ids.size - 1)}"`);
    mkdirSync(process.env.BENCH_DUMP, { recursive: true });
    writeFileSync(join(process.env.BENCH_DUMP, `${name}.json`), text);
  }
  const outcome = result.alerts.at(-1)?.split("\n")[0] ?? "imported, no message";
  // Close any message box the import showed.
  for (const w of appWindows(app)) if (w.id !== mainId && w.size !== "") xdotool("windowactivate", "--sync", w.id), xdotool("key", "Return");
  return {
    fixture: name,
    size: `${(text.length / 1024 / 1024).toFixed(2)} MB`,
    parseMs: span("import: parse ("),
    workerOwnMs: span("import: worker's own parse"),
    // The worker's answer (one JSON text) turned into objects on the page.
    resultMs: span("import: result to objects"),
    // In the worker: the wait before it took the text up / cutting its answer into texts.
    workerSplit: `${span("import: text posted")} / ${span("import: worker's cut")}`,
    graftMs: span("import: graft"),
    saveMs: span("import: save"),
    // The change set collected / its command's round trip (arguments to text, the bridge, the database).
    // collected / arguments to text / the command's round trip (that text, the bridge, the database)
    saveSplit: `${span("save: store.changes")} / ${Math.round(result.stringify)} / ${span("save: round trip")}`,
    // The page fell back to writing the whole tree (the change set was refused).
    wholeTree: span("save: store.serialize") > 0,
    totalMs: Math.round(t1 - t0),
    savedMs: ended("import: save"),
    pageTotalMs: pageTotal,
    maxGapMs: Math.round(maxGap),
    jsonParseMs: reference === null ? null : Math.round(reference),
    outcome: outcome.slice(0, 70),
  };
}

// A workspace of `requests` requests in one project: folders of 100, or all at the project's
// top level when `flat`; `tag` keeps the ids of two such projects apart.
function seedWorkspace(requests: number, tag = "seed", flat = false): unknown[] {
  const children = [];
  for (let f = 0; f * 100 < requests; f++) {
    const kids = [];
    for (let r = 0; r < 100 && f * 100 + r < requests; r++) {
      const n = f * 100 + r;
      kids.push({
        id: `rq-${tag}-${n}`, type: "request", name: `Request ${n}`, method: n % 3 ? "GET" : "POST",
        endpoint: `/api/v1/items/{{itemId}}/${n}`, body: "x".repeat(300 + ((n * 37) % 1400)), bodyType: "json",
        headers: Array.from({ length: 10 }, (_, i) => ({ id: `h-${n}-${i}`, key: `X-Header-${i}`, value: `value ${i}`, enabled: true })),
        params: [], formData: [],
      });
    }
    if (flat) children.push(...kids);
    else children.push({ id: `fd-${tag}-${f}`, type: "folder", name: `Folder ${f}`, children: kids });
  }
  return [{ id: `pj-${tag}`, type: "project", name: tag[0].toUpperCase() + tag.slice(1), baseUrls: [{ id: `bu-${tag}`, name: "Default", value: "https://api.example.com" }], tokens: [], children }];
}

// BENCH_FIXTURES=postman (a comma list of name prefixes) runs only those fixtures.
const only = process.env.BENCH_FIXTURES?.split(",").filter(Boolean) ?? [];

it("imports each fixture", async () => {
  const fixtures: [string, () => string][] = [
    // Postman first into the (all but) empty workspace, then again once it holds 11,000 requests.
    ["postman-10000.json", () => postmanCollection(10000)],
    // The same requests at the collection's top level: one list of 10,000 siblings, then 50,000.
    ["postman-flat-10000.json", () => postmanCollection(10000, true)],
    ["postman-flat-20000.json", () => postmanCollection(20000, true)],
    ["postman-flat-50000.json", () => postmanCollection(49999, true)],
    ["openapi-1000.yaml", () => openapiYaml(1000)],
    ["postman-10000-again.json", () => postmanCollection(10000)],
    // The same description as JSON, then one of 4 MB, and that again once the workspace holds
    // the first copy (BENCH_FIXTURES=openapi: all of them in a fresh window, in this order).
    ["openapi-1000.json", () => openapiJson(1000)],
    ["openapi-8000.yaml", () => openapiYaml(8000)],
    ["openapi-8000-again.yaml", () => openapiYaml(8000)],
    // A small description, under the size the page parses itself (BENCH_FIXTURES=openapi-60 for a cold worker).
    ["openapi-60.yaml", () => openapiYaml(60)],
    ["recursive.yaml", () => recursiveSchemas()],
    ["alias-bomb.yaml", () => aliasBomb()],
    ["nested-100000.json", () => deepNesting(100_000)],
    ["items-50001.json", () => manyItems(50_001)],
    ["too-large.json", () => " ".repeat(64 * 1024 * 1024 + 1)],
  ];
  // BENCH_ROUNDS=n: the Postman file n times in a row instead, the memory printed after each.
  const rounds = Number(process.env.BENCH_ROUNDS ?? 0);
  if (rounds > 0) fixtures.splice(0, fixtures.length, ...Array.from({ length: rounds }, (_, i): [string, () => string] => [`postman-10000-r${i + 1}.json`, () => postmanCollection(10000)]));
  const rows: Row[] = [];
  for (const [name, make] of fixtures) {
    if (only.length === 0 || only.some((p) => name.startsWith(p))) rows.push(await importFile(name, make()));
  }
  console.table(rows);
  // After the rounds, once the import worker's idle time (a minute) has passed: what stays.
  if (rounds > 0) {
    await new Promise((r) => setTimeout(r, 65000));
    console.log("resident MB after a minute idle", residentMb());
  }
});

// One request edited by a typed character and saved with the Save button, in a workspace of
// 5,000 requests: page to disk, against a local_data_get of the same workspace in the same page.
it("saves a one-request edit of a 5,000-request workspace", async () => {
  const seeded = await app.session.evaluate<{ ok: boolean }>(
    `window.__MIREVOX__.core.invoke('local_data_save', { workspaceId: null, projects: ${JSON.stringify(seedWorkspace(5000))} })`,
  );
  if (!(seeded as { ok: boolean }).ok) throw new Error("seed failed");
  await app.session.execute("location.reload()");
  await new Promise((r) => setTimeout(r, 500));
  await waitFor(async () => app.session.execute<boolean>("return !!document.querySelector('[data-tree-id=\"pj-seed\"]') && !document.querySelector('[data-testid=splash]')"), 60000);
  await app.session.execute("window.alert = (t) => { (window.__alerts ??= []).push(String(t)); }");
  const gets = await app.session.executeAsync<number[]>(`const done = arguments[arguments.length - 1]; (async () => {
    const out = [];
    for (let i = 0; i < 5; i++) { const t = performance.now(); await window.__MIREVOX__.core.invoke('local_data_get', { workspaceId: null }); out.push(performance.now() - t); }
    done(out); })();`);
  // A row just made by opening its folder may not take a click yet (off screen, or still being
  // laid out): bring it into view and click again until one lands.
  const open = async (css: string) => {
    await waitFor(async () => app.session.execute<boolean>(`return !!document.querySelector(${JSON.stringify(css)})`), 15000);
    await waitFor(async () => {
      await app.session.execute(`document.querySelector(${JSON.stringify(css)}).scrollIntoView({ block: "center" })`);
      return app.session.click(await app.session.find(css)).then(
        () => true,
        (err) => (/not interactable/.test(String(err)) ? false : Promise.reject(err)),
      );
    }, 15000);
  };
  if (!(await app.session.execute<boolean>("return !!document.querySelector('[data-tree-id=\"fd-seed-0\"]')"))) await open('[data-tree-id="pj-seed"]');
  await open('[data-tree-id="fd-seed-0"]');
  await open('[data-tree-id="rq-seed-3"]');
  // Where a save's time goes on the page: the click's own task and when the command's arguments
  // were made into text, each against the frames.
  await app.session.execute(TEXT_HOOK);
  // BENCH_HIDE=<css>: that part of the window hidden through the saves, to see what its
  // style, layout and paint add to the gap.
  // BENCH_CSS=<rules>: a style sheet added for the saves, to try a change of style in place.
  if (process.env.BENCH_CSS) await app.session.execute(`const s = document.createElement("style"); s.textContent = ${JSON.stringify(process.env.BENCH_CSS)}; document.head.append(s);`);
  if (process.env.BENCH_HIDE) await app.session.execute(`document.querySelector(${JSON.stringify(process.env.BENCH_HIDE)}).style.display = "none"`);
  // BENCH_WATCH=1: what the page changes in its document while each save settles (each
  // mutation's element and attribute) and the animations still running once it has.
  const watch = !!process.env.BENCH_WATCH;
  await app.session.execute("__mvPerf.on()");
  pageOrigin = await app.session.execute<number>("return performance.timeOrigin");
  const phases: Record<string, number>[] = [];
  nativeLines.splice(0);
  const saves: { ms: number; gap: number; watched: number; painted: number }[] = [];
  for (let i = 0; i < 5; i++) {
    await app.session.execute(
      "const el = document.querySelector('[data-testid=endpoint]'); el.focus(); const r = document.createRange(); r.selectNodeContents(el); r.collapse(false); const s = getSelection(); s.removeAllRanges(); s.addRange(r);",
    );
    xdotool("windowactivate", "--sync", mainId);
    xdotool("type", "--delay", "20", "x");
    await waitFor(async () => app.session.execute<boolean>("return !document.querySelector('[data-testid=save-button]').disabled"), 15000);
    await app.session.execute(`
      const f = (window.__frames = { list: [], run: true });
      const tick = (t) => { f.list.push(t); if (f.run) requestAnimationFrame(tick); };
      requestAnimationFrame(tick);
      const ch = new MessageChannel(); f.tasks = [];
      ch.port1.onmessage = () => { f.tasks.push(performance.now()); if (f.run) setTimeout(() => ch.port2.postMessage(0), 1); };
      ch.port2.postMessage(0);
      if (${watch}) {
        const where = (n) => { const el = n.nodeType === 1 ? n : n.parentElement; if (!el) return "?"; const id = el.closest("[data-testid],[data-tree-id]"); return el.tagName.toLowerCase() + "." + String(el.className && el.className.baseVal !== undefined ? el.className.baseVal : el.className).split(" ")[0] + (id ? " in " + (id.dataset.testid || id.dataset.treeId) : ""); };
        f.seen = new Map();
        f.watch = new MutationObserver((list) => { for (const m of list) { const k = m.type + (m.attributeName ? "[" + m.attributeName + "]" : "") + " " + where(m.target); f.seen.set(k, (f.seen.get(k) || 0) + 1); } });
        f.watch.observe(document, { subtree: true, attributes: true, childList: true, characterData: true });
      }
      // When the button turns disabled, seen in the page: the poll below is 50 ms apart and
      // its own round trip would be counted in the save otherwise.
      const btn = document.querySelector('[data-testid=save-button]');
      f.button = new MutationObserver(() => {
        if (!btn.disabled || window.__saveT.disabled) return;
        window.__saveT.disabled = performance.now();
        requestAnimationFrame(() => (window.__saveT.frame = performance.now()));
      });
      f.button.observe(btn, { attributes: true, attributeFilter: ["disabled"] });
      window.__saveStart = performance.now();
      window.__saveT = { start: window.__saveStart };
      btn.click();
      window.__saveT.clickEnd = performance.now();`);
    await waitFor(async () => app.session.execute<boolean>("return document.querySelector('[data-testid=save-button]').disabled && window.__saveT.frame !== undefined"), 30000);
    const r = await app.session.execute<{ ms: number; frames: number[]; tasks: number[]; t: Record<string, number> }>(
      "window.__frames.run = false; window.__frames.button.disconnect(); return { ms: performance.now() - window.__saveStart, frames: window.__frames.list, tasks: window.__frames.tasks, t: window.__saveT }",
    );
    if (process.env.MIREVOX_TIMINGS) console.log(`save ${i}: native steps`, nativeLines.splice(0).filter((l) => !/ms (local_session|local_globals|history)/.test(l)));
    if (watch) {
      // The last of the settle's renders may land a turn after the button does.
      await new Promise((res) => setTimeout(res, 300));
      const seen = await app.session.execute<{ changes: [string, number][]; animations: string[] }>(`
        const f = window.__frames; f.watch.disconnect();
        for (const m of f.watch.takeRecords()) f.seen.set(m.type + " (late)", (f.seen.get(m.type + " (late)") || 0) + 1);
        return { changes: [...f.seen], animations: document.getAnimations().map((a) => (a.animationName || a.transitionProperty || "?") + " on " + (a.effect && a.effect.target ? a.effect.target.tagName + "." + String(a.effect.target.className).split(" ")[0] : "?") + " " + a.playState) };`);
      console.log(`save ${i}: document changes`, seen.changes, "animations", seen.animations);
    }
    let gap = 0;
    let gapAt = 0;
    for (let k = 1; k < r.frames.length; k++) {
      if (r.frames[k] - r.frames[k - 1] > gap) [gap, gapAt] = [r.frames[k] - r.frames[k - 1], r.frames[k - 1]];
    }
    const t = r.t;
    // The longest stretch inside the gap with no task run: the page's thread held, against
    // frames merely late.
    const ticks = [gapAt, ...r.tasks.filter((x) => x > gapAt && x < gapAt + gap), gapAt + gap];
    let held = 0;
    for (let k = 1; k < ticks.length; k++) held = Math.max(held, ticks[k] - ticks[k - 1]);
    const ms = t.disabled - t.start;
    phases.push({
      click: Math.round(t.clickEnd - t.start),
      toCall: Math.round(t.call - t.start),
      callToEnd: Math.round(ms - (t.call - t.start)),
      toFrame: Math.round(t.frame - t.start),
      seenByPoll: Math.round(r.ms),
      gap: Math.round(gap),
      gapStartsAfterCall: Math.round(gapAt - t.call),
      longestTaskInGap: Math.round(held),
    });
    saves.push({ ms: Math.round(ms), gap: Math.round(gap), watched: r.ms, painted: Math.round(t.frame - t.start) });
    if (process.env.BENCH_GCLOG) console.log(`save ${i} at ${Math.round(t.start)}: gap ${Math.round(gap)} ms at +${Math.round(gapAt - t.start)}`, gcDuring(gapAt, gapAt + gap));
  }
  const spans = await app.session.execute<{ label: string; n: number; mean: number; max?: number }[]>("return __mvPerf.summary()");
  console.log("the page's spans over the five saves", [...spans].sort((a, b) => b.n * b.mean - a.n * a.mean).slice(0, 12).map((r) => `${r.label} ${Math.round(r.n * r.mean)} ms (${r.n}x)`));
  // The machine's own noise: the longest frame gap of the same page left idle as long as the
  // frames of a save were watched.
  const idle: number[] = [];
  for (let i = 0; i < 5; i++) {
    idle.push(
      await app.session.executeAsync<number>(`const done = arguments[arguments.length - 1];
        const list = []; let run = true;
        const tick = (t) => { list.push(t); if (run) requestAnimationFrame(tick); };
        requestAnimationFrame(tick);
        setTimeout(() => { run = false; let g = 0; for (let k = 1; k < list.length; k++) g = Math.max(g, list[k] - list[k - 1]); done(Math.round(g)); },
          ${Math.min(10000, Math.max(...saves.map((x) => x.watched)))});`),
    );
  }
  const median = (v: number[]) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
  const save = median(saves.map((x) => x.ms)), get = median(gets);
  console.log(
    `one-request edit saved: ${save} ms, its frame ${median(saves.map((x) => x.painted))} ms (longest frame gap ${Math.max(...saves.map((x) => x.gap))} ms, median ${median(saves.map((x) => x.gap))}; ` +
      `idle page as long: longest ${Math.max(...idle)} ms, median ${median(idle)}) vs local_data_get ${get.toFixed(0)} ms: ${(save / get).toFixed(2)}x`,
    saves.map(({ ms, gap }) => ({ ms, gap })),
    idle,
  );
  console.table(phases);
});

// The saves a person makes in a project of 10,000 requests all at its top level, each against
// the same save in a project of 100 folders of 100 beside it (the change among 100 siblings),
// in the same page: real X input, timed from the input as the page gets it to the end of the
// save's round trip (its rows committed), the debounce of a structural save given apart.
// BENCH_REPS rounds (3) on a freshly seeded workspace each; with MIREVOX_TIMINGS=1 the native
// steps too. Alone: -t "flat project".
type Project = "flat" | "fold";
const FLAT_HOOK = `
  window.alert = (t) => { (window.__alerts ??= []).push(String(t)); };
  __mvPerf.on();
  // The store, reached through React's fiber of the tree (the page does not hand it out): its
  // edits timed where they are made.
  const tree = document.querySelector('[data-testid=tree-area]');
  let fiber = tree[Object.keys(tree).find((k) => k.startsWith('__reactFiber$'))];
  while (fiber && !fiber.memoizedProps?.value?.store?.collectChanges) fiber = fiber.return;
  const store = fiber.memoizedProps.value.store;
  window.__edits = [];
  for (const name of ['update', 'remove', 'move', 'moveMany', 'addChild']) {
    const fn = store[name];
    store[name] = (...a) => { const t = performance.now(); try { return fn(...a); } finally { window.__edits.push(performance.now() - t); } };
  }
  // A save's arguments made into text: the shell's invoke is frozen, JSON.stringify is not.
  const stringify = JSON.stringify;
  window.__texts = [];
  JSON.stringify = function (...a) {
    const t = performance.now(), s = stringify.apply(this, a);
    if (typeof s === 'string' && s.startsWith('{"workspaceId"') && s.includes('"changes"')) window.__texts.push(performance.now() - t);
    return s;
  };
  // The input a save is timed from, when the page gets it.
  window.__arm = null;
  for (const type of ['click', 'keydown', 'pointerup']) {
    addEventListener(type, (e) => { const a = window.__arm; if (a && a.type === type && a.t === undefined && (!a.key || a.key === e.key)) a.t = performance.now(); }, true);
  }
  const frames = (window.__frames = []);
  const tick = (t) => { frames.push(t); if (frames.length > 40000) frames.splice(0, 20000); requestAnimationFrame(tick); };
  requestAnimationFrame(tick);`;

it("saves edits of a flat project of 10,000 requests against one in folders of 100", async () => {
  const pause = (ms: number) => new Promise((r) => setTimeout(r, ms));
  const exec = <T>(body: string, ...args: unknown[]) => app.session.execute<T>(body, ...args);
  const row = (id: string) => `[data-tree-id="${id}"]`;
  const exists = (css: string) => exec<boolean>("return !!document.querySelector(arguments[0])", css);
  const rect = (css: string) =>
    exec<{ x: number; y: number; top: number; height: number; left: number }>(
      "const r = document.querySelector(arguments[0]).getBoundingClientRect(); return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2), top: r.top, height: r.height, left: r.left };",
      css,
    );
  const pointTo = async (x: number, y: number) => {
    xdotool("mousemove", "--window", mainId, String(Math.round(x)), String(Math.round(y)));
    await pause(60);
  };
  const clickAt = async (x: number, y: number) => {
    await pointTo(x, y);
    xdotool("click", "1");
    await pause(120);
  };
  const clickCss = async (css: string) => {
    await waitFor(() => exists(css), 15000);
    const r = await rect(css);
    await clickAt(r.x, r.y);
  };
  const clickRow = async (id: string) => {
    await waitFor(() => exists(row(id)), 15000);
    await exec("document.querySelector(arguments[0]).scrollIntoView({ block: 'nearest' })", row(id));
    const r = await rect(row(id));
    await clickAt(r.left + 60, r.y);
  };
  const arm = (type: string, key?: string) => exec("window.__arm = { type: arguments[0], key: arguments[1] }", type, key);

  const projects = JSON.stringify([...seedWorkspace(10_000, "flat", true), ...seedWorkspace(10_000, "fold")]);
  const seed = async () => {
    const began = Date.now();
    const saved = await app.session.evaluate<unknown>(`window.__MIREVOX__.core.invoke('local_data_save', { workspaceId: null, projects: ${projects} })`);
    if (!saved.ok) throw new Error(`seed failed: ${String(saved.error)}`);
    await exec("location.reload()");
    await pause(500);
    // The first project's row: the second one's is not in the document while the flat one is open.
    await waitFor(async () => exec<boolean>(`return !!document.querySelector('${row("pj-flat")}') && !document.querySelector('[data-testid=splash]')`), 60000);
    await exec(FLAT_HOOK);
    console.log(`seeded and reloaded in ${Date.now() - began} ms`);
  };
  // Only the project at work open (the foldered one with its first folder), scrolled to the top.
  const open = (id: string) => exec<boolean>("return document.querySelector(arguments[0])?.dataset.treeExpanded === 'true'", row(id));
  const setOpen = async (id: string, want: boolean) => {
    if ((await open(id)) === want) return;
    await clickRow(id);
    await waitFor(async () => (await open(id)) === want);
  };
  const show = async (p: Project) => {
    await exec("document.querySelector('[data-testid=tree-area]').scrollTop = 0");
    await pause(100);
    await setOpen("pj-flat", p === "flat");
    if (p === "fold") {
      await setOpen("pj-fold", true);
      await setOpen("fd-fold-0", true);
    }
    await pause(200);
  };
  const rowAction = async (id: string, label: string) => {
    const r = await rect(row(id));
    await pointTo(r.x, r.y);
    await clickCss(`${row(id)} [aria-label=Actions]`);
    await clickCss(`${row(id)} [aria-label='${label}']`);
  };
  const saveAfter = (since: number | undefined) =>
    exec<boolean>("return __mvPerf.spans().some((s) => s.label === 'save: flush total' && s.end > arguments[0])", since ?? Infinity);
  let shot = "";

  // Each gesture ends with its input armed and sent; it gives how the save was asked for.
  const gestures: [string, (p: Project) => Promise<string>][] = [
    ["request edited", async (p) => {
      await clickRow(`rq-${p}-1`);
      await exec("const el = document.querySelector('[data-testid=endpoint]'); el.focus(); const r = document.createRange(); r.selectNodeContents(el); r.collapse(false); getSelection().removeAllRanges(); getSelection().addRange(r);");
      xdotool("type", "--delay", "20", "x");
      await waitFor(async () => exec<boolean>("return !document.querySelector('[data-testid=save-button]').disabled"), 15000);
      await arm("click");
      await clickCss("[data-testid=save-button]");
      return "Save button";
    }],
    ["request renamed", async (p) => {
      await clickRow(`rq-${p}-2`);
      xdotool("key", "F2");
      await waitFor(() => exists("input.tree-rename"), 5000);
      xdotool("type", "--delay", "20", `Renamed ${p}`);
      await arm("keydown", "Enter");
      xdotool("key", "Return");
      // A structural edit is saved after its debounce; a request's name goes with its own Save.
      await pause(1500);
      const t = await exec<number | undefined>("return window.__arm.t");
      if (await saveAfter(t)) return "Enter";
      await arm("click");
      await clickCss("[data-testid=save-button]");
      return "Enter, then Save button";
    }],
    ["request dragged 3 down", async (p) => {
      const a = await rect(row(`rq-${p}-5`));
      const b = await rect(row(`rq-${p}-8`));
      await pointTo(a.left + 60, a.y);
      xdotool("mousedown", "1");
      await pause(60);
      const to = { x: b.left + 60, y: b.top + b.height * 0.8 };
      for (let i = 1; i <= 8; i++) await pointTo(a.left + 60 + ((to.x - a.left - 60) * i) / 8, a.y + ((to.y - a.y) * i) / 8);
      if (p === "flat" && !shot) shot = await app.shot("flat-project-drag");
      await arm("pointerup");
      xdotool("mouseup", "1");
      await pause(300);
      if (await exists("[data-testid=drop-prompt]")) throw new Error("a reorder within one parent asked where to drop");
      return "release";
    }],
    ["request deleted", async (p) => {
      await rowAction(`rq-${p}-10`, "Delete");
      await waitFor(() => exists("[data-testid=delete-dialog]"), 5000);
      await arm("click");
      await clickCss("[data-testid=delete-dialog] .sb-btn-danger");
      return "confirmation";
    }],
    ["request added", async (p) => {
      await rowAction(p === "flat" ? "pj-flat" : "fd-fold-0", "Add folder or request");
      await waitFor(() => exists(".mv-dd-menu [data-index='1']"), 5000);
      await arm("click");
      await clickCss(".mv-dd-menu [data-index='1']");
      return "Add request";
    }],
  ];
  const deleteProject = async (p: Project) => {
    await rowAction(`pj-${p}`, "Delete");
    await waitFor(() => exists("[data-testid=delete-dialog]"), 5000);
    await arm("click");
    await clickCss("[data-testid=delete-dialog] .sb-btn-danger");
    return "confirmation";
  };

  interface Timed {
    save: string;
    project: Project;
    via: string;
    inputToCommit: number;
    debounce: number;
    saveToCommit: number;
    maxGap: number;
    store: number;
    collected: number;
    text: number;
    flatten: number;
    plan: number;
    write: number;
    removeCheck: number;
    commit: number;
    checkpoint: number;
    handler: number;
    whole: boolean;
  }
  const timed = async (save: string, p: Project, gesture: (p: Project) => Promise<string>): Promise<Timed> => {
    await exec("window.__edits = []; window.__texts = []; window.__arm = null;");
    nativeLines.splice(0);
    const via = await gesture(p);
    const input = await waitFor(() => exec<number | undefined>("return window.__arm.t"), 5000);
    await waitFor(() => saveAfter(input), 60000);
    // The native lines, and a frame or two after the commit.
    await pause(300);
    const page = await exec<{ spans: { label: string; end: number; ms: number }[]; frames: number[]; edits: number[]; texts: number[]; alerts: string[] }>(
      "return { spans: __mvPerf.spans().filter((s) => s.end > arguments[0]), frames: window.__frames.filter((t) => t > arguments[0] - 100), edits: window.__edits, texts: window.__texts, alerts: window.__alerts ?? [] }",
      input,
    );
    if (page.alerts.length) throw new Error(`${save}: ${page.alerts.join("; ")}`);
    const total = page.spans.find((s) => s.label === "save: flush total")!;
    const trip = page.spans.find((s) => s.label === "save: round trip")!;
    const start = total.end - total.ms;
    let maxGap = 0;
    for (let k = 1; k < page.frames.length; k++) {
      if (page.frames[k] > input && page.frames[k - 1] < trip.end) maxGap = Math.max(maxGap, page.frames[k] - page.frames[k - 1]);
    }
    const sum = (xs: number[]) => Math.round(xs.reduce((a, b) => a + b, 0) * 10) / 10;
    const spanMs = (label: string) => sum(page.spans.filter((s) => s.label.startsWith(label) && s.end <= trip.end).map((s) => s.ms));
    const native = (pattern: RegExp) => sum(nativeLines.map((l) => pattern.exec(l)).filter((m) => m !== null).map((m) => Number(m[1])));
    if (process.env.MIREVOX_TIMINGS) console.log(`${save}, ${p}: native steps`, nativeLines.filter((l) => !/ms (local_session|local_globals|history)/.test(l)));
    return {
      save,
      project: p,
      via,
      inputToCommit: Math.round(trip.end - input),
      debounce: Math.round(start - input),
      saveToCommit: Math.round(trip.end - start),
      maxGap: Math.round(maxGap),
      store: sum(page.edits),
      collected: spanMs("save: store.changes"),
      text: sum([...page.texts, spanMs("save: arguments to text")]),
      // Not the save's: the tree's rows made again after the edit, on the same thread.
      flatten: spanMs("tree: flatten"),
      plan: native(/^save changes ([\d.]+) ms plan nodes/),
      write: native(/^save changes ([\d.]+) ms write nodes/),
      removeCheck: native(/^save changes ([\d.]+) ms remove, check shape/),
      commit: native(/^save changes ([\d.]+) ms commit/),
      checkpoint: native(/^checkpoint ([\d.]+) ms local_data_save_changes/),
      handler: native(/^handler ([\d.]+) ms local_data_save_changes/),
      whole: spanMs("save: store.serialize") > 0,
    };
  };

  const load = [loadavg().map((x) => x.toFixed(2)).join(" ")];
  const rows: Timed[] = [];
  const reps = Number(process.env.BENCH_REPS ?? 3);
  for (let rep = 0; rep < reps; rep++) {
    // Which project goes first alternates, so the machine's drift falls on both.
    const order: Project[] = rep % 2 ? ["fold", "flat"] : ["flat", "fold"];
    await seed();
    for (const p of order) {
      await show(p);
      if (p === "flat") console.log(`rows in the document with the flat project open: ${await exec<number>("return document.querySelectorAll('.tree-item').length")}`);
      for (const [save, gesture] of gestures) {
        rows.push(await timed(save, p, gesture));
        if (await exists("input.tree-rename")) xdotool("key", "Escape");
        await exec("document.querySelector('[data-testid=tree-area]').scrollTop = 0");
        await pause(300);
      }
    }
    // Each project deleted from the same two-project workspace.
    for (const [k, p] of order.entries()) {
      if (k > 0) await seed();
      await show(p);
      rows.push(await timed("project deleted", p, deleteProject));
    }
    load.push(loadavg().map((x) => x.toFixed(2)).join(" "));
  }
  console.table(rows);
  const median = (v: number[]) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
  const keys = ["inputToCommit", "debounce", "saveToCommit", "maxGap", "store", "collected", "text", "flatten", "plan", "write", "removeCheck", "commit", "checkpoint", "handler"] as const;
  const medians: Record<string, Record<string, number | string>> = {};
  for (const save of [...gestures.map(([s]) => s), "project deleted"]) {
    const of = (p: Project) => rows.filter((r) => r.save === save && r.project === p);
    for (const p of ["flat", "fold"] as const) {
      medians[`${save}, ${p}`] = Object.fromEntries([...keys.map((k) => [k, median(of(p).map((r) => r[k]))]), ["via", of(p)[0].via]]);
    }
    const ratio = (k: (typeof keys)[number]) => (Number(medians[`${save}, flat`][k]) / Math.max(1, Number(medians[`${save}, fold`][k]))).toFixed(2);
    medians[`${save}, flat/fold`] = { inputToCommit: ratio("inputToCommit"), saveToCommit: ratio("saveToCommit"), maxGap: ratio("maxGap") };
  }
  console.table(medians);
  console.log(`flat vs folders: ${reps} rounds, load average (1, 5, 15 min) before and after each round: ${load.join(" | ")}; screenshot ${shot}`);
  console.log(`flat vs folders JSON ${JSON.stringify({ rows, load })}`);
});
