// The shell's message box as a person meets it: read through AT-SPI (the text its label holds,
// where it lies) and from the X server (its frame with the window manager's title bar), then
// accepted with Return. The program must run with a session bus of its own (startApp's
// `accessible` or `screen`): its accessibility bus starts on it.

import { spawnSync } from "node:child_process";
import { join } from "node:path";
import { appPid, appWindows, hangLimit, waitFor, type RunningApp } from "./app";

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface Box {
  /** The box's X window. */
  id: string;
  /** The message as the box's label holds it, without the mark the shell starts each line of its own with. */
  text: string;
  /** The box on the screen with the window manager's frame: its title bar and borders. */
  frame: Rect;
  /** The label on the screen; taller than the part of it in view when it scrolls. */
  label: Rect;
  /** Whether the label sits in a scrolled area. */
  scrolled: boolean;
  buttons: string[];
  /** Each character of the label's text and where it lies on the screen, when asked for. */
  chars?: Char[];
}

export interface Char extends Rect {
  char: string;
}

// Debian's Python: it has the GObject bindings, which one built elsewhere may lack.
const PYTHON = "/usr/bin/python3";
const reader = join(import.meta.dirname, "read_box.py");

function x11(app: RunningApp, command: string, ...args: string[]): string {
  const r = spawnSync(command, args, { encoding: "utf8", env: app.env });
  if (r.status !== 0) throw new Error(`${command} ${args.join(" ")}: ${r.stderr}`);
  return r.stdout;
}

/** The program's message boxes the window manager has put on the screen. */
function shownBoxes(app: RunningApp): string[] {
  return appWindows(app)
    .filter((w) => {
      try {
        return /_NET_WM_WINDOW_TYPE_DIALOG/.test(x11(app, "xprop", "-id", w.id, "_NET_WM_WINDOW_TYPE")) && !/^(Open|Save) File$/.test(w.title);
      } catch {
        return false; // it closed while it was looked at
      }
    })
    .map((w) => w.id);
}

/** Where a window lies with its frame: its own place and size, and the frame's edges around it. */
function frameOf(app: RunningApp, id: string): Rect | undefined {
  const info = x11(app, "xwininfo", "-id", id);
  const field = (name: string) => Number(new RegExp(`${name}:\\s+(-?\\d+)`).exec(info)?.[1]);
  const edges = /_NET_FRAME_EXTENTS\(CARDINAL\) = (\d+), (\d+), (\d+), (\d+)/.exec(x11(app, "xprop", "-id", id, "_NET_FRAME_EXTENTS"));
  // The window manager names the frame's edges as it frames the window, before it maps it.
  if (!edges) return undefined;
  const [left, right, top, bottom] = edges.slice(1).map(Number);
  return {
    x: field("Absolute upper-left X") - left,
    y: field("Absolute upper-left Y") - top,
    width: field("Width") + left + right,
    height: field("Height") + top + bottom,
  };
}

/** What AT-SPI showed; `app` false when the program was not on its accessibility bus at all. */
type Seen = Omit<Box, "id" | "frame"> & { found: boolean; app: boolean; why?: string };

/** The box as AT-SPI shows it, waiting up to `seconds` for one to show (0: as it is now). */
function readLabel(app: RunningApp, seconds: number, chars = false): Seen {
  if (!app.screen) throw new Error("a box is read on a session bus of the program's own: start it with `accessible`");
  const pid = appPid(app);
  if (!pid) throw new Error("the program is not running");
  const hang = hangLimit(15000) / 1000;
  const read = spawnSync(PYTHON, [reader, String(pid), String(seconds), String(hang), ...(chars ? ["chars"] : [])], { encoding: "utf8", env: app.env, timeout: (seconds + 2 * hang) * 1000 });
  if (read.status !== 0) throw new Error(`reading the box through AT-SPI failed: ${read.stderr}`);
  const seen = JSON.parse(read.stdout) as Seen;
  return seen.app ? seen : { ...seen, why: read.stderr.trim() };
}

/**
 * The message box the program shows, once the window manager has put it on the screen; with
 * `chars`, where each character of its label lies.
 */
export async function readBox(app: RunningApp, { chars = false } = {}): Promise<Box> {
  const [id, frame] = await waitFor(async () => {
    const [box] = shownBoxes(app);
    const frame = box ? frameOf(app, box) : undefined;
    return box && frame ? ([box, frame] as const) : undefined;
  }, 15000);
  const seen = readLabel(app, hangLimit(15000) / 1000, chars);
  if (!seen.found) {
    throw new Error(seen.app ? "no message box with a label could be read through AT-SPI" : `the program is not on its accessibility bus: no box could be read (${seen.why})`);
  }
  return { id, text: seen.text.replace(/^\u200e/gm, ""), frame, label: seen.label, scrolled: seen.scrolled, buttons: seen.buttons, ...(seen.chars ? { chars: seen.chars } : {}) };
}

/**
 * The message box the program shows now, or null: every box the page asked for before this call
 * is shown by then, since the shell takes the page's calls in order and shows a box as it takes
 * its call.
 */
export async function findBox(app: RunningApp): Promise<Box | null> {
  const after = await app.session.evaluate("window.__MIREVOX__.core.invoke('plugin:window|is_maximized', { label: 'main' })");
  if (!after.ok) throw new Error(`the shell did not answer: ${String(after.error)}`);
  const seen = readLabel(app, 0);
  // "No box" means something only when the program could be read.
  if (!seen.app) throw new Error(`the program is not on its accessibility bus: no box could be read (${seen.why})`);
  return seen.found ? readBox(app) : null;
}

/** Accepts the box with Return, as a person does, and waits until it has gone. */
export async function acceptBox(app: RunningApp, box: Pick<Box, "id">): Promise<void> {
  const gone = () => !appWindows(app).some((w) => w.id === box.id);
  // The window left behind can take the focus back after the box has shown: press again
  // until the box has gone.
  await waitFor(async () => {
    if (gone()) return true;
    spawnSync("xdotool", ["windowactivate", "--sync", box.id, "key", "Return"], { env: app.env });
    await new Promise((r) => setTimeout(r, 500));
    return gone();
  }, 15000);
}
