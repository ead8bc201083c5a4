// Starts the real program under WebKitGTK's WebDriver with a data folder of its own.

import { spawn, spawnSync, type ChildProcess } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { startScreen, startSessionBus, type Screen } from "./screen";
import { newSession, type Session } from "./webdriver";

export const repoRoot = resolve(import.meta.dirname, "../..");
export const binary = process.env.MIREVOX_BIN ?? join(repoRoot, "native/out/release/mirevox");
export const artifacts = join(repoRoot, "test-artifacts/e2e");

export interface RunningApp {
  session: Session;
  home: string;
  env: NodeJS.ProcessEnv;
  driver: ChildProcess;
  /** The session bus, and the display, it was given of its own. */
  screen?: Screen;
  /** What the driver and the program it started wrote to stderr so far. */
  stderr(): string;
  /** Saves a screenshot of the program's windows, as the screen shows them, under test-artifacts/e2e. */
  shot(name: string): Promise<string>;
  /** Ends the program; with keepHome its data folder stays for a restart. */
  stop(options?: { keepHome?: boolean }): Promise<void>;
}

function freePort(): Promise<number> {
  return new Promise((ok, fail) => {
    const server = createServer();
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      server.close(() => (typeof address === "object" && address ? ok(address.port) : fail(new Error("no port"))));
    });
  });
}

// A deadline only bounds a hang: each test's is past what an idle machine takes, and a machine
// several times busier (builds and tests beside the suite) must not trip it either.
const HANG_SLACK = 4;

async function waitForDriver(base: string, deadline: number): Promise<void> {
  while (Date.now() < deadline) {
    try {
      const res = await fetch(`${base}/status`);
      if (res.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error("WebKitWebDriver did not start");
}

/** Environment for a program run: a private home, data folder and runtime folder. */
export function isolatedEnv(home: string): NodeJS.ProcessEnv {
  const runtime = join(home, "runtime");
  mkdirSync(runtime, { recursive: true, mode: 0o700 });
  const env: NodeJS.ProcessEnv = { ...process.env, HOME: home, XDG_RUNTIME_DIR: runtime, XDG_DATA_HOME: join(home, "data") };
  delete env.APPDATA;
  return env;
}

/** What a returning user has stored: the terms accepted and every tour seen. */
export const RETURNING_USER: Record<string, string> = {
  "mirevox.acceptedTerms": "1.0",
  "mirevox.toursSeen": JSON.stringify({ shell: 99, request: 99, auth: 99, response: 99, settings: 99, workspaces: 99, variables: 99, history: 99 }),
};

/** A deadline that only bounds a hang: `ms` on an idle machine. */
export const hangLimit = (ms: number) => ms * HANG_SLACK;

export async function startApp(
  options: {
    localStorage?: Record<string, string>;
    home?: string;
    firstStart?: boolean;
    /** A display of its own of this size; it comes with a session bus, as `accessible` gives. */
    screen?: { width: number; height: number };
    /** A session bus of its own, on which its windows can be read as a screen reader reads them (box.ts). */
    accessible?: boolean;
  } = {},
): Promise<RunningApp> {
  const home = options.home ?? mkdtempSync(join(tmpdir(), "mirevox-e2e-"));
  const own = isolatedEnv(home);
  const screen = options.screen
    ? await startScreen(options.screen.width, options.screen.height, hangLimit(15000), own)
    : options.accessible
      ? await startSessionBus(own)
      : undefined;
  const env = { ...own, ...screen?.env };
  const port = await freePort();
  const base = `http://127.0.0.1:${port}`;
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: ["ignore", "ignore", "pipe"] });
  // Read as it comes: a full pipe would stall the program on its next warning.
  let stderr = "";
  driver.stderr?.setEncoding("utf8").on("data", (chunk: string) => (stderr += chunk));
  let session: Session;
  try {
    await waitForDriver(base, Date.now() + 15000 * HANG_SLACK);
    session = await newSession(base, {
      "webkitgtk:browserOptions": { binary, args: ["--automation"] },
    });
  } catch (err) {
    // What it was given of its own would outlive the test run.
    driver.kill("SIGTERM");
    await screen?.stop();
    throw err;
  }
  await session.execute("return document.readyState");
  // Tests act as a returning user unless they test the first start.
  const stored = options.firstStart ? options.localStorage : { ...RETURNING_USER, ...options.localStorage };
  if (stored && Object.keys(stored).length > 0) {
    await session.execute(
      "for (const [k, v] of Object.entries(arguments[0])) localStorage.setItem(k, v); location.reload();",
      stored,
    );
    await new Promise((r) => setTimeout(r, 300));
  }
  mkdirSync(artifacts, { recursive: true });
  const running: RunningApp = {
    session,
    home,
    env,
    driver,
    screen,
    stderr: () => stderr,
    async shot(name) {
      // Taken from the X server: it shows native dialogs too, and works whatever way the
      // web view composites.
      const file = join(artifacts, `${name}.png`);
      const shown = appWindows(running);
      const main = shown.find((w) => w.size !== "" && w.title === "Mirevox") ?? shown[0];
      const args = main && shown.length === 1 ? ["-window", main.id, file] : ["-window", "root", file];
      const r = spawnSync("import", args, { encoding: "utf8", env });
      if (r.status !== 0) throw new Error(`screenshot failed: ${r.stderr}`);
      return file;
    },
    async stop(stopOptions = {}) {
      const pid = appPid(running);
      // The web view's helper processes outlive the program briefly and still write into
      // its data folder; they are waited for before the folder goes.
      const helpers = pid ? childrenOf(pid) : [];
      await session.close();
      driver.kill("SIGTERM");
      // A driver that dies does not take the program with it.
      if (pid) {
        try {
          process.kill(pid, "SIGKILL");
        } catch {
          // already gone
        }
      }
      await new Promise((r) => setTimeout(r, 100));
      await waitFor(async () => !helpers.some(isRunning), 5000).catch(() => undefined);
      await screen?.stop();
      // The program's helper processes may still be writing as they go.
      if (!stopOptions.keepHome) rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    },
  };
  return running;
}

/** A process's state letter and parent, from its stat line; null once it is gone. */
function procStat(pid: number | string): { state: string; ppid: number } | null {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    const [state, ppid] = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    return { state, ppid: Number(ppid) };
  } catch {
    return null;
  }
}

/** Whether a process still runs (a zombie left for a parent that never reaps it does not). */
function isRunning(pid: number): boolean {
  const stat = procStat(pid);
  return stat !== null && stat.state !== "Z";
}

/** Processes whose parent is `pid`. */
function childrenOf(pid: number): number[] {
  return readdirSync("/proc")
    .filter((entry) => /^\d+$/.test(entry) && procStat(entry)?.ppid === pid)
    .map(Number);
}

/** The program's process: the one WebDriver started. */
export function appPid(app: RunningApp): number | undefined {
  for (const pid of childrenOf(app.driver.pid ?? -1)) {
    try {
      if (readFileSync(`/proc/${pid}/comm`, "utf8").trim() === "mirevox") return pid;
    } catch {
      // the process went away
    }
  }
  return undefined;
}

/** Visible X11 windows of the program, by id, with their titles, sizes and places on the screen. */
export function appWindows(app: RunningApp): { id: string; title: string; size: string; x: number; y: number }[] {
  const pid = appPid(app);
  if (!pid) return [];
  // A window that closes while xdotool walks the tree (a tooltip going) fails the whole search
  // with BadWindow, which is not "no windows": search again.
  const xdotool = (...args: string[]) => spawnSync("xdotool", args, { encoding: "utf8", env: app.env });
  let search = xdotool("search", "--onlyvisible", "--pid", String(pid));
  for (let i = 0; i < 20 && search.status !== 0 && /BadWindow|X Error/.test(search.stderr); i++) {
    search = xdotool("search", "--onlyvisible", "--pid", String(pid));
  }
  return search.stdout
    .split("\n")
    .filter(Boolean)
    .map((id) => {
      const geometry = xdotool("getwindowgeometry", id).stdout;
      const [x, y] = (/Position: (-?\d+),(-?\d+)/.exec(geometry) ?? []).slice(1).map(Number);
      return {
        id,
        title: xdotool("getwindowname", id).stdout.trim(),
        size: /Geometry: (\S+)/.exec(geometry)?.[1] ?? "",
        x,
        y,
      };
    });
}

/** The window of `windows` with that title; a miss names the windows there were instead. */
export function windowTitled<W extends { id: string; title: string }>(windows: W[], title: string): W {
  const found = windows.find((w) => w.title === title);
  if (found) return found;
  const seen = windows.map((w) => `"${w.title}" (${w.id})`).join(", ") || "none";
  throw new Error(`no window titled "${title}"; windows: ${seen}`);
}

export async function waitFor<T>(probe: () => Promise<T | undefined | null | false>, timeoutMs = 10000): Promise<T> {
  const deadline = Date.now() + timeoutMs * HANG_SLACK;
  for (;;) {
    let value: T | undefined | null | false;
    try {
      value = await probe();
    } catch (err) {
      // A probe that lands while the page reloads meets the old document's unload: ask again.
      if (!/no such frame|unload/i.test(String(err))) throw err;
      value = null;
    }
    if (value) return value;
    if (Date.now() > deadline) throw new Error("timed out waiting");
    await new Promise((r) => setTimeout(r, 50));
  }
}

/** True when an element of the page matches `css`. */
export const exists = (app: RunningApp, css: string) => app.session.execute<boolean>(`return !!document.querySelector(${JSON.stringify(css)})`);

/** Clicks the first match of `css` once it is in the page and takes the click. */
export async function clickWhenReady(app: RunningApp, css: string): Promise<void> {
  await waitFor(async () => {
    if (!(await exists(app, css))) return false;
    try {
      await app.session.click(await app.session.find(css));
      return true;
    } catch {
      return false;
    }
  });
}

/** Waits for the frame and for the splash to leave. */
export async function waitAppReady(app: RunningApp): Promise<void> {
  await waitFor(() => exists(app, "[data-testid=main-area]"), 15000);
  await waitFor(async () => !(await exists(app, "[data-testid=splash]")), 15000);
}

/** Saves `projects` as the open workspace's tree and reloads onto it, until `row` shows. */
export async function seedWorkspace(app: RunningApp, projects: unknown[], row: string): Promise<void> {
  const saved = await app.session.evaluate(`window.__MIREVOX__.core.invoke('local_data_save', { workspaceId: null, projects: ${JSON.stringify(projects)} })`);
  if (!saved.ok) throw new Error(`seeding failed: ${String(saved.error)}`);
  await app.session.execute("location.reload()");
  await new Promise((r) => setTimeout(r, 300));
  await waitAppReady(app);
  await waitFor(() => exists(app, `[data-tree-id=${JSON.stringify(row)}]`), 15000);
}
