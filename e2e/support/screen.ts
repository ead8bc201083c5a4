// What a program run may get of its own: a D-Bus session bus, on which its accessibility bus
// starts so that its windows can be read as a screen reader reads them (box.ts); and with it,
// when asked, an Xvfb display of a given size with openbox.

import { spawn, spawnSync, type ChildProcess } from "node:child_process";
import { createInterface } from "node:readline";

export interface Screen {
  /** The display's size, when it is one of its own. */
  size?: { width: number; height: number };
  /** DBUS_SESSION_BUS_ADDRESS, and DISPLAY for a display of its own. */
  env: Record<string, string>;
  stop(): Promise<void>;
}

/** The first line a process writes to `stream`; rejects when it ends first. */
function firstLine(child: ChildProcess, stream: NodeJS.ReadableStream, what: string): Promise<string> {
  return new Promise((ok, fail) => {
    const lines = createInterface({ input: stream });
    lines.once("line", (line) => {
      lines.close();
      ok(line.trim());
    });
    child.once("exit", (code) => fail(new Error(`${what} ended (${code}) before it said where it runs`)));
  });
}

async function stopProcess(child: ChildProcess): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const gone = new Promise((r) => child.once("exit", r));
  child.kill("SIGTERM");
  await gone;
}

/** Runs `start` with a list to put each process it starts in; stops them all when it fails. */
async function starting(start: (started: ChildProcess[]) => Promise<Omit<Screen, "stop">>): Promise<Screen> {
  const started: ChildProcess[] = [];
  const stop = async () => {
    for (const child of started.splice(0).reverse()) await stopProcess(child);
  };
  try {
    return { ...(await start(started)), stop };
  } catch (err) {
    await stop();
    throw err;
  }
}

/**
 * A session bus; its activated services (the accessibility bus launcher) get `display` and the
 * program's own `env`, so that their sockets live in its private runtime folder.
 */
async function startBus(started: ChildProcess[], display: string, env: NodeJS.ProcessEnv): Promise<string> {
  const bus = spawn("dbus-daemon", ["--session", "--nofork", "--nosyslog", "--print-address=1"], {
    env: { ...env, DISPLAY: display },
    stdio: ["ignore", "pipe", "ignore"],
  });
  started.push(bus);
  return firstLine(bus, bus.stdout!, "dbus-daemon");
}

/**
 * The session bus and its accessibility bus, named outright. A program run earlier on the same
 * display without a bus of its own got one that X started, and named that one's accessibility
 * bus on the root window, where it outlives the program; a program and a reader that looked
 * there first would not meet.
 */
function busEnv(address: string, display: string): Omit<Screen, "stop"> {
  const asked = spawnSync(
    "dbus-send",
    ["--session", "--print-reply=literal", "--dest=org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
    { encoding: "utf8", env: { ...process.env, DISPLAY: display, DBUS_SESSION_BUS_ADDRESS: address } },
  );
  const a11y = asked.stdout.trim();
  if (asked.status !== 0 || a11y === "") throw new Error(`no accessibility bus: ${asked.stderr}`);
  return { env: { DISPLAY: display, DBUS_SESSION_BUS_ADDRESS: address, AT_SPI_BUS_ADDRESS: a11y } };
}

/** A session bus of its own on the display the tests run on. */
export function startSessionBus(env: NodeJS.ProcessEnv): Promise<Screen> {
  const display = process.env.DISPLAY;
  if (!display) throw new Error("no DISPLAY to run on");
  return starting(async (started) => busEnv(await startBus(started, display, env), display));
}

/** A display of `width`×`height` with a window manager, and a session bus. */
export function startScreen(width: number, height: number, hangLimitMs: number, env: NodeJS.ProcessEnv): Promise<Screen> {
  return starting(async (started) => {
    // Xvfb picks a free display itself and names it on fd 3 once it takes connections.
    const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", `${width}x${height}x24`, "-nolisten", "tcp"], {
      stdio: ["ignore", "ignore", "ignore", "pipe"],
    });
    started.push(xvfb);
    const display = `:${await firstLine(xvfb, xvfb.stdio[3] as NodeJS.ReadableStream, "Xvfb")}`;
    const address = await startBus(started, display, env);
    const wm = spawn("openbox", [], { env: { ...env, DISPLAY: display }, stdio: "ignore" });
    started.push(wm);
    // A window mapped before the window manager runs gets no frame: wait until it says it runs.
    const deadline = Date.now() + hangLimitMs;
    for (;;) {
      const root = spawnSync("xprop", ["-display", display, "-root", "_NET_SUPPORTING_WM_CHECK"], { encoding: "utf8" });
      if (/window id/.test(root.stdout)) break;
      if (wm.exitCode !== null || Date.now() > deadline) throw new Error("openbox did not start");
      await new Promise((r) => setTimeout(r, 50));
    }
    return { size: { width, height }, ...busEnv(address, display) };
  });
}
