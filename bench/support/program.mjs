// What the benchmarks that drive the real window share: the program started under
// WebKitGTK's WebDriver with a home of its own, as a returning user, and a few helpers.

import { spawn, spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export const freePort = () =>
  new Promise((ok) => {
    const s = createServer();
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => ok(port));
    });
  });

export async function wd(base, method, path, body) {
  const res = await fetch(base + path, { method, headers: { "Content-Type": "application/json" }, body: body && JSON.stringify(body) });
  const json = await res.json();
  if (!res.ok) throw new Error(`${path}: ${json.value?.message}`);
  return json.value;
}

export function childrenOf(pid) {
  const out = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      if (Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]) === pid) out.push(Number(entry));
    } catch {}
  }
  return out;
}

const READY = "return !!document.querySelector('[data-testid=main-area]') && !document.querySelector('[data-testid=splash]')";

/** A home of its own for a program run (data folder and runtime folder inside it). */
export function newHome() {
  const home = mkdtempSync(join(tmpdir(), "mirevox-bench-"));
  mkdirSync(join(home, "runtime"), { mode: 0o700 });
  return home;
}

/** The environment that puts the program's data and runtime folders in `home`. */
export function homeEnv(home) {
  const env = { ...process.env, HOME: home, XDG_RUNTIME_DIR: join(home, "runtime"), XDG_DATA_HOME: join(home, "data") };
  delete env.APPDATA;
  return env;
}

/**
 * Starts the program, stores a returning user (terms accepted, tours seen: nothing covers
 * the window), saves `projects` as the workspace and reloads until the first project's row
 * shows. `stop()` ends it and removes its home.
 */
/**
 * WebKitGTK's WebDriver with a home of its own, answering on `base`. `stop()` ends it and
 * removes the home. `stderr` passes the program's errors through ("pipe": on `driver.stderr`).
 */
export async function startDriver({ stderr = false, home: given } = {}) {
  const home = given ?? newHome();
  const env = homeEnv(home);
  const port = await freePort();
  const base = `http://127.0.0.1:${port}`;
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: stderr ? ["ignore", "ignore", stderr === "pipe" ? "pipe" : "inherit"] : "ignore" });
  const stop = async () => {
    driver.kill("SIGTERM");
    await sleep(200);
    if (!given) rmSync(home, { recursive: true, force: true });
  };
  for (let i = 0; i < 200; i++) {
    try { if ((await fetch(base + "/status")).ok) break; } catch {}
    await sleep(25);
  }
  return { base, driver, stop };
}

/**
 * A WebDriver session on the driver at `base` that starts `binary` with `--automation`:
 * `exec`/`execAsync` run a script in the page, `waitFor` until a script answers truthy.
 */
export async function openSession(base, binary) {
  const { sessionId } = await wd(base, "POST", "/session", {
    capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args: ["--automation"] } } },
  });
  const session = `/session/${sessionId}`;
  const exec = (script, ...args) => wd(base, "POST", `${session}/execute/sync`, { script, args });
  const execAsync = (script, ...args) => wd(base, "POST", `${session}/execute/async`, { script, args });
  const waitFor = async (script, timeout = 60000) => {
    const end = Date.now() + timeout;
    for (;;) {
      const v = await exec(script);
      if (v) return v;
      if (Date.now() > end) throw new Error(`timed out: ${script}`);
      await sleep(50);
    }
  };
  return { sessionId, session, exec, execAsync, waitFor };
}

export async function startProgram(binary, projects, { stderr = false } = {}) {
  const { base, driver, stop } = await startDriver({ stderr });
  try {
    const { sessionId, exec, execAsync, waitFor } = await openSession(base, binary);
    await waitFor(READY);
    await exec(`localStorage.setItem('mirevox.acceptedTerms', '1.0');
      localStorage.setItem('mirevox.toursSeen', JSON.stringify({ shell: 99, request: 99, auth: 99, response: 99, settings: 99, workspaces: 99, variables: 99, history: 99 }));`);
    await execAsync("const done = arguments[1]; window.__MIREVOX__.core.invoke('local_data_save', { workspaceId: null, projects: arguments[0] }).then(done, done)", projects);
    await exec("location.reload()");
    await sleep(300);
    await waitFor(`${READY} && !!document.querySelector('[data-tree-id=${JSON.stringify(projects[0].id)}]')`);
    return {
      base, sessionId, driver, exec, execAsync, waitFor, ready: READY,
      appPid: () => childrenOf(driver.pid)[0],
      stop: async () => {
        await fetch(`${base}/session/${sessionId}`, { method: "DELETE" }).catch(() => {});
        await stop();
      },
    };
  } catch (err) {
    await stop();
    throw err;
  }
}

/**
 * Real pointer input (xdotool) into a started program's window, which the web view fills:
 * `click(css)` presses at the element's centre, or at most `reach` px into it from its top
 * left corner (for large elements whose centre may be covered).
 */
export function realPointer(program, { reach = Infinity } = {}) {
  const win = () => xWindowOf(program.appPid());
  const x = xInput(win);
  return {
    win,
    async click(css) {
      const p = await program.exec(
        `const r = document.querySelector(arguments[0])?.getBoundingClientRect(); return r ? { x: r.left + Math.min(r.width / 2, arguments[1]), y: r.top + Math.min(r.height / 2, arguments[1]) } : null`,
        css,
        Number.isFinite(reach) ? reach : 1e9,
      );
      if (!p) throw new Error(`no ${css}`);
      x.click(p.x, p.y);
    },
  };
}

/**
 * The program started as a user starts it: no `--automation`, no WebDriver session, on the
 * data folder in `home` (set up beforehand, e.g. by a WebDriver pass that was quit). Driven
 * only by real X input (xdotool) into its window: `click(x, y)` at page coordinates (the web
 * view fills the window), `key(combo)`. `quit()` closes the window as a user does (the window
 * manager's close, so the page's close sequence runs) and waits for the process to end.
 * `stderr`: true passes the program's errors through, "pipe" gives them as `stderr`.
 */
export async function startPlain(binary, home, { stderr = false, windowWaitMs = 20000 } = {}) {
  const child = spawn(binary, [], { env: homeEnv(home), stdio: ["ignore", "ignore", stderr === "pipe" ? "pipe" : stderr ? "inherit" : "ignore"] });
  const exited = new Promise((ok) => child.once("exit", ok));
  let id = null;
  for (let i = 0; i < windowWaitMs / 50 && !id; i++) {
    await sleep(50);
    id = xWindowOf(child.pid);
  }
  if (!id) {
    child.kill("SIGKILL");
    throw new Error("the program showed no window");
  }
  const x = xInput(() => id);
  return {
    pid: child.pid,
    stderr: child.stderr,
    ...x,
    async quit() {
      x.key("alt+F4");
      const gone = await Promise.race([exited.then(() => true), sleep(15000).then(() => false)]);
      if (!gone) child.kill("SIGKILL");
      await exited;
      return gone;
    },
  };
}

const xdotool = (...args) => spawnSync("xdotool", args, { encoding: "utf8" });

/** The X window id of a process's visible top-level window, or null. */
export function xWindowOf(pid) {
  return xdotool("search", "--onlyvisible", "--pid", String(pid)).stdout.split("\n").filter(Boolean)[0] ?? null;
}

/** Real pointer and key input into the window `windowId()` names, each after activating it. */
export function xInput(windowId) {
  const focus = () => {
    const id = windowId();
    xdotool("windowactivate", "--sync", id);
    return id;
  };
  return {
    window: windowId,
    geometry: () => /Geometry: (\S+)/.exec(xdotool("getwindowgeometry", windowId()).stdout)?.[1] ?? "",
    click(x, y) {
      const id = focus();
      xdotool("mousemove", "--window", id, String(Math.round(x)), String(Math.round(y)));
      xdotool("click", "1");
    },
    key(combo) {
      focus();
      xdotool("key", "--clearmodifiers", combo);
    },
  };
}
