// Import benchmark in the real window: each generated file goes through the Data menu and
// the GTK chooser; the page's own spans time text → rows and the save, and a frame loop
// records the longest gap between frames while the import runs.
import { spawnSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, it } from "vitest";
import { appWindows, startApp, waitFor, type RunningApp } from "../../e2e/support/app";
import { aliasBomb, deepNesting, manyItems, openapiYaml, postmanCollection, recursiveSchemas } from "./fixtures";

let app: RunningApp;
let files: string;
let mainId = "";

const xdotool = (...args: string[]) => spawnSync("xdotool", args, { encoding: "utf8" });

beforeAll(async () => {
  app = await startApp();
  files = join(app.home, "files");
  mkdirSync(files, { recursive: true });
  await waitFor(
    async () => app.session.execute<boolean>("return !!document.querySelector('[data-testid=titlebar-data]') && !document.querySelector('[data-testid=splash]')"),
    15000,
  );
  mainId = appWindows(app).find((w) => w.title === "Mirevox" && w.size !== "")!.id;
  await app.session.execute("window.alert = (t) => { (window.__alerts ??= []).push(String(t)); }");
});

afterAll(async () => {
  await app?.stop();
});

interface Row {
  fixture: string;
  size: string;
  parseMs: number;
  graftMs: number;
  saveMs: number;
  totalMs: number;
  maxGapMs: number;
  outcome: string;
}

async function importFile(name: string, text: string): Promise<Row> {
  const path = join(files, name);
  writeFileSync(path, text);
  await app.session.execute(`
    __mvPerf.on(); window.__alerts = [];
    const f = (window.__frames = { list: [], run: true });
    const tick = (t) => { f.list.push(t); if (f.run) requestAnimationFrame(tick); };
    requestAnimationFrame(tick);`);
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
  const t0 = await app.session.execute<number>("return performance.now()");
  await waitFor(async () => app.session.execute<boolean>("return !document.querySelector('[data-testid=titlebar-data]').disabled"), 120000);
  const t1 = await app.session.execute<number>("return performance.now()");
  await new Promise((r) => setTimeout(r, 200));
  const result = await app.session.execute<{ rows: { label: string; n: number; mean: number }[]; frames: number[]; alerts: string[] }>(
    "window.__frames.run = false; return { rows: __mvPerf.summary(), frames: window.__frames.list, alerts: window.__alerts }",
  );
  const span = (label: string) => Math.round(result.rows.filter((r) => r.label.startsWith(label)).reduce((a, r) => a + r.n * r.mean, 0));
  let maxGap = 0;
  const frames = result.frames.filter((t) => t >= t0 - 50 && t <= t1 + 50);
  for (let i = 1; i < frames.length; i++) maxGap = Math.max(maxGap, frames[i] - frames[i - 1]);
  const outcome = result.alerts.at(-1)?.split("\n")[0] ?? "imported, no message";
  // Close any message box the import showed.
  for (const w of appWindows(app)) if (w.id !== mainId && w.size !== "") xdotool("windowactivate", "--sync", w.id), xdotool("key", "Return");
  return {
    fixture: name,
    size: `${(text.length / 1024 / 1024).toFixed(2)} MB`,
    parseMs: span("import: parse"),
    graftMs: span("import: graft"),
    saveMs: span("import: save"),
    totalMs: Math.round(t1 - t0),
    maxGapMs: Math.round(maxGap),
    outcome: outcome.slice(0, 70),
  };
}

it("imports each fixture", async () => {
  const rows: Row[] = [];
  rows.push(await importFile("openapi-1000.yaml", openapiYaml(1000)));
  rows.push(await importFile("postman-10000.json", postmanCollection(10000)));
  rows.push(await importFile("recursive.yaml", recursiveSchemas()));
  rows.push(await importFile("alias-bomb.yaml", aliasBomb()));
  rows.push(await importFile("nested-100000.json", deepNesting(100_000)));
  rows.push(await importFile("items-50001.json", manyItems(50_001)));
  rows.push(await importFile("too-large.json", " ".repeat(64 * 1024 * 1024 + 1)));
  console.table(rows);
});
