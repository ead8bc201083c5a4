// Figures of the workspace panel in the real program, on the 10,000-request workspace of
// bench/web plus a folder of 500 requests: each measured from the gesture to the next
// painted frame (an animation frame and the task after it), median and p95 of the runs.
import { afterAll, beforeAll, it } from "vitest";
import { spawnSync } from "node:child_process";
import { appWindows, startApp, waitFor, type RunningApp } from "../../e2e/support/app";
import { bigWorkspace } from "../web/fixture";

const RUNS = Number(process.env.RUNS ?? 11);
let app: RunningApp;

function workspace(): unknown[] {
  const projects = bigWorkspace() as Array<{ children: unknown[] }>;
  const wide = Array.from({ length: 500 }, (_, i) => ({
    id: `rq-wide-${i}`,
    type: "request",
    name: `Wide ${i}`,
    method: "GET",
    endpoint: `/wide/${i}`,
  }));
  projects[0].children.unshift({ id: "fd-wide", type: "folder", name: "Wide folder", children: wide });
  return projects;
}

const stats = (xs: number[]) => {
  const s = [...xs].sort((a, b) => a - b);
  return { median: s[Math.floor(s.length / 2)], p95: s[Math.min(s.length - 1, Math.ceil(s.length * 0.95) - 1)] };
};
const show = (label: string, xs: number[]) => {
  const { median, p95 } = stats(xs);
  console.log(`${label.padEnd(46)} median ${median.toFixed(2)} ms   p95 ${p95.toFixed(2)} ms   (n=${xs.length})`);
};

// Page helpers: a gesture and the time to the next painted frame.
const PAGE = `
window.__frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
window.__row = (id) => document.querySelector('[data-tree-id="' + id + '"]');
window.__click = (id) => {
  const el = window.__row(id);
  el.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true, button: 0 }));
  el.dispatchEvent(new MouseEvent("click", { bubbles: true, button: 0 }));
};
window.__type = (text) => {
  const input = document.querySelector('[data-testid=tree-search] input');
  const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
  set.call(input, text);
  input.dispatchEvent(new Event("input", { bubbles: true }));
};
`;

const syncParts: Record<string, number[]> = {};
// The script's share of a gesture, and within it the filter's run and the tree's flattening
// (the rest of it is React's render and commit).
const SPANS = ["search: run", "tree: flatten"];
async function timedSplit(label: string, script: string): Promise<number> {
  const r = await app.session.evaluate<[number, number, Record<string, number[]>]>(`(async () => { window.__mvPerf.clear(); const t0 = performance.now(); ${script}; const t1 = performance.now(); const spans = window.__mvPerf.raw(); await window.__frame(); return [t1 - t0, performance.now() - t0, spans]; })()`);
  if (!r.ok) throw new Error(String(r.error));
  (syncParts[label] ??= []).push(r.value![0]);
  for (const span of SPANS) (syncParts[`${label}: ${span}`] ??= []).push((r.value![2][span] ?? []).reduce((a, b) => a + b, 0));
  return r.value![1];
}

async function timed(script: string): Promise<number> {
  const r = await app.session.evaluate<number>(`(async () => { const t0 = performance.now(); ${script}; await window.__frame(); return performance.now() - t0; })()`);
  if (!r.ok) throw new Error(String(r.error));
  return r.value!;
}
const run = (script: string) => app.session.evaluate(`(async () => { ${script} })()`);
const pause = (ms: number) => new Promise((r) => setTimeout(r, ms));

beforeAll(async () => {
  app = await startApp();
  await waitFor(async () => app.session.execute("return !!document.querySelector('[data-testid=sidebar]')"), 20000);
  const r = await app.session.evaluate(`window.__MIREVOX__.core.invoke("local_data_save", { workspaceId: null, projects: ${JSON.stringify(workspace())} })`);
  if (!r.ok) throw new Error(String(r.error));
  await app.session.execute("location.reload()");
  await waitFor(async () => app.session.execute("return !!document.querySelector('[data-tree-id=pj-0]')"), 30000);
  await pause(2500);
  await app.session.execute(PAGE + "; return null;");
});

// The narrow keystroke again with real X input (xdotool), from the key event to the end of
// the next painted frame, beside the same key in a plain <input> placed in the page.
async function realKeys(runs: number): Promise<void> {
  const win = appWindows(app)[0]?.id;
  if (!win) return console.log("real X input: no window found");
  const xdotool = (...args: string[]) => spawnSync("xdotool", args, { encoding: "utf8" });
  await app.session.execute(`
    const ref = document.createElement('input');
    ref.id = 'bench-ref';
    ref.setAttribute('style', 'position:fixed;left:320px;bottom:40px;width:200px;height:26px;z-index:2147483647');
    document.body.appendChild(ref);
    const k = window.__keys = { keyAt: 0, painted: 0 };
    const channel = new MessageChannel();
    channel.port1.onmessage = () => { k.painted = performance.now(); };
    window.addEventListener('keydown', () => { k.keyAt = performance.now(); k.painted = 0; }, true);
    document.addEventListener('input', () => requestAnimationFrame(() => channel.port2.postMessage(0)), true);
    return null;`);
  const press = async (css: string, setup: string) => {
    const r = await app.session.execute<{ x: number; y: number }>(`const r = document.querySelector(${JSON.stringify(css)}).getBoundingClientRect(); return { x: r.left + 20, y: r.top + r.height / 2 };`);
    xdotool("windowactivate", "--sync", win);
    xdotool("mousemove", "--window", win, String(Math.round(r.x)), String(Math.round(r.y)));
    xdotool("click", "1");
    await pause(150);
    await run(`${setup}; await window.__frame();`);
    await pause(300);
    xdotool("key", "End");
    await pause(150);
    xdotool("type", "1");
    await waitFor(async () => app.session.execute<boolean>("return window.__keys.painted > 0"), 10000);
    return app.session.execute<number>("return window.__keys.painted - window.__keys.keyAt");
  };
  const tree: number[] = [];
  const ref: number[] = [];
  for (let i = 0; i < runs; i++) {
    ref.push(await press("#bench-ref", `document.getElementById('bench-ref').value = 'request 42'`));
    tree.push(await press("[data-testid=tree-search] input", `window.__type("request 42")`));
    await run(`window.__type(""); await window.__frame();`);
    await pause(100);
  }
  show("narrow query keystroke, real X input", tree);
  show("  the same key in a plain <input> (reference)", ref);
}

afterAll(async () => {
  await app?.stop();
});

it("measures", async () => {
  // First tree render: the title bar's reload replaces the workspace; the span runs from
  // the replacement to the next painted frame of the tree.
  await app.session.execute("window.__mvPerf.on(); return null;");
  const reloadSel = "[data-testid=titlebar-reload], [aria-label='Reload workspace'], .mv-tb-reload";
  const hasReload = await app.session.execute<boolean>(`return !!document.querySelector(${JSON.stringify(reloadSel)})`);
  if (hasReload) {
    for (let i = 0; i < RUNS; i++) {
      await app.session.execute(`document.querySelector(${JSON.stringify(reloadSel)}).click(); return null;`);
      await pause(2500);
    }
    const summary = await app.session.execute<Array<{ label: string; samples?: number; median?: number }>>("return window.__mvPerf.summary()");
    console.log("first tree render (reload):", JSON.stringify(summary.filter((s) => String(s.label).startsWith("tree"))));
  } else console.log("first tree render: no reload control found");
  await app.session.execute(PAGE + "; return null;");

  if (process.env.NO_ENTER) await app.session.execute("const s = document.createElement('style'); s.textContent = '.tree-enter{animation:none!important}'; document.head.append(s); return null;");
  // The floor: an animation frame and the task after it, with nothing changed.
  const idle: number[] = [];
  for (let i = 0; i < RUNS; i++) idle.push(await timed("void 0"));
  show("empty frame (floor of every figure)", idle);

  // Opening the 500-child folder (its project open first).
  await run(`window.__click("pj-0"); await window.__frame();`);
  await pause(300);
  const open: number[] = [];
  for (let i = 0; i < RUNS; i++) {
    open.push(await timedSplit("open", `window.__click("fd-wide")`));
    await pause(350);
    await run(`window.__click("fd-wide"); await window.__frame();`);
    await pause(350);
  }
  show("open the 500-request folder", open);

  // Keystrokes: a narrow query (one match) and a two-letter query matching most requests,
  // typed into the focused filter box.
  await run(`document.querySelector('[data-testid=tree-search] input').focus(); await window.__frame();`);
  await pause(300);
  const narrow: number[] = [];
  const broad: number[] = [];
  for (let i = 0; i < RUNS; i++) {
    await run(`window.__type("request 42"); await window.__frame();`);
    narrow.push(await timedSplit("narrow", `window.__type("request 421")`));
    await run(`window.__type(""); await window.__frame();`);
    await pause(100);
    broad.push(await timedSplit("broad", `window.__type("re")`));
    await run(`window.__type(""); await window.__frame();`);
    await pause(100);
  }
  show("narrow query keystroke", narrow);
  await realKeys(narrow.length);
  show("two-letter query matching most requests", broad);
  for (const [k, v] of Object.entries(syncParts)) show(`  of which script (${k})`, v);

  // One pointer move during a drag: the handler alone, and to the next frame.
  await run(`window.__click("fd-wide"); await window.__frame();`);
  await pause(350);
  const handler: number[] = [];
  const frame: number[] = [];
  const r = await app.session.evaluate<{ handler: number[]; frame: number[] }>(`(async () => {
    const src = window.__row("rq-wide-3").getBoundingClientRect();
    const x = src.left + 40, y = src.top + 13;
    window.__row("rq-wide-3").dispatchEvent(new PointerEvent("pointerdown", { bubbles: true, button: 0, clientX: x, clientY: y }));
    window.dispatchEvent(new PointerEvent("pointermove", { clientX: x + 10, clientY: y + 10, cancelable: true }));
    const handler = [], frame = [];
    for (let i = 0; i < ${RUNS * 3}; i++) {
      const yy = y + 30 + (i % 8) * 7;
      const t0 = performance.now();
      window.dispatchEvent(new PointerEvent("pointermove", { clientX: x + 5, clientY: yy, cancelable: true }));
      handler.push(performance.now() - t0);
      await window.__frame();
      frame.push(performance.now() - t0);
    }
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));
    return { handler, frame };
  })()`);
  if (!r.ok) throw new Error(String(r.error));
  handler.push(...r.value!.handler);
  frame.push(...r.value!.frame);
  show("pointer move during a drag (handler)", handler);
  show("pointer move during a drag (to next frame)", frame);

  // The two-letter query again, each time just after an edit of the open request (its method
  // picked in the URL bar, then the filter box focused and the re-index let run).
  await pause(300);
  await run(`window.__click("rq-wide-0"); await window.__frame();`);
  await waitFor(async () => app.session.execute("return !!document.querySelector('[data-testid=method-picker]')"), 10000);
  await pause(1500);
  const pick = async (method: string) => {
    const r = await run(`document.querySelector("[data-testid=method-picker]").click(); await window.__frame();
      [...document.querySelectorAll(".mv-dd-menu [role=option]")].find((o) => o.textContent.trim() === ${JSON.stringify(method)}).click();
      await window.__frame();`);
    if (!r.ok) throw new Error(String(r.error));
  };
  const edited: number[] = [];
  for (let i = 0; i < RUNS; i++) {
    await pick(i % 2 ? "GET" : "POST");
    await run(`document.querySelector('[data-testid=tree-search] input').focus(); await window.__frame();`);
    await pause(400);
    edited.push(await timedSplit("broad after an edit", `window.__type("re")`));
    await run(`window.__type(""); await window.__frame();`);
    await pause(100);
  }
  show("two-letter query just after an edit", edited);
  for (const k of ["broad after an edit", "broad after an edit: search: run"]) show(`  of which script (${k})`, syncParts[k]);
});
