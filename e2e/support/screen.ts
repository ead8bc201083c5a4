// A screen of its own for one program run: an Xvfb display of a given size with openbox, and a
// D-Bus session bus on which the program's accessibility bus starts, so that its windows can be
// read as a screen reader reads them.

import { spawn, spawnSync, type ChildProcess } from "node:child_process";
import { createInterface } from "node:readline";

export interface Screen {
  width: number;
  height: number;
  /** DISPLAY and DBUS_SESSION_BUS_ADDRESS for what runs on it. */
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

async function stopProcess(child: ChildProcess | undefined): Promise<void> {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  const gone = new Promise((r) => child.once("exit", r));
  child.kill("SIGTERM");
  await gone;
}

/** Starts a display of `width`×`height` with a window manager, and a session bus. */
export async function startScreen(width: number, height: number, hangLimitMs: number): Promise<Screen> {
  const started: ChildProcess[] = [];
  const stop = async () => {
    for (const child of started.reverse()) await stopProcess(child);
  };
  try {
    // Xvfb picks a free display itself and names it on fd 3 once it takes connections.
    const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", `${width}x${height}x24`, "-nolisten", "tcp"], {
      stdio: ["ignore", "ignore", "ignore", "pipe"],
    });
    started.push(xvfb);
    const display = `:${await firstLine(xvfb, xvfb.stdio[3] as NodeJS.ReadableStream, "Xvfb")}`;
    // Activated services (the accessibility bus launcher) inherit the bus's environment.
    const bus = spawn("dbus-daemon", ["--session", "--nofork", "--nosyslog", "--print-address=1"], {
      env: { ...process.env, DISPLAY: display },
      stdio: ["ignore", "pipe", "ignore"],
    });
    started.push(bus);
    const address = await firstLine(bus, bus.stdout!, "dbus-daemon");
    const wm = spawn("openbox", [], { env: { ...process.env, DISPLAY: display }, stdio: "ignore" });
    started.push(wm);
    // Windows mapped before the window manager runs get no frame: wait until it says it runs.
    const deadline = Date.now() + hangLimitMs;
    for (;;) {
      const root = spawnSync("xprop", ["-display", display, "-root", "_NET_SUPPORTING_WM_CHECK"], { encoding: "utf8" });
      if (/window id/.test(root.stdout)) break;
      if (wm.exitCode !== null || Date.now() > deadline) throw new Error("openbox did not start");
      await new Promise((r) => setTimeout(r, 50));
    }
    return { width, height, env: { DISPLAY: display, DBUS_SESSION_BUS_ADDRESS: address }, stop };
  } catch (err) {
    await stop();
    throw err;
  }
}
