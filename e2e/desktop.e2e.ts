// The desktop commands through the real GTK file chooser: a person types a path into it.
import { spawnSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { appWindows, startApp, waitFor, type RunningApp } from "./support/app";

let app: RunningApp;
let files: string;

beforeAll(async () => {
  app = await startApp();
  files = join(app.home, "files");
  mkdirSync(files, { recursive: true });
});

afterAll(async () => {
  await app?.stop();
});

const xdotool = (...args: string[]) => spawnSync("xdotool", args, { encoding: "utf8" });

/** Starts a command without waiting; its answer lands in window.__answer. */
async function start(command: string, args: unknown): Promise<void> {
  await app.session.execute(
    `window.__answer = undefined;
     window.__MIREVOX__.core.invoke(arguments[0], arguments[1]).then(
       (value) => (window.__answer = { ok: true, value }),
       (error) => (window.__answer = { ok: false, error }));`,
    command,
    args,
  );
}

async function answer(): Promise<{ ok: boolean; value?: unknown; error?: unknown }> {
  return waitFor(async () => app.session.execute("return window.__answer ?? null"), 15000);
}

async function dialog(title: string): Promise<string> {
  return waitFor(async () => appWindows(app).find((w) => w.title === title)?.id, 15000);
}

/** Types an absolute path into the chooser and accepts it. */
function choose(id: string, path: string, opening: boolean): void {
  xdotool("windowactivate", "--sync", id);
  if (opening) {
    xdotool("type", "--delay", "20", "/");  // opens the location entry
    xdotool("key", "ctrl+a");
    xdotool("type", "--delay", "20", path);
  } else {
    xdotool("key", "ctrl+a");
    xdotool("type", "--delay", "20", path);
  }
  xdotool("key", "Return");
}

/**
 * Presses Return in the chooser until it closes. GTK looks at a typed path a moment after the
 * last key, and until then its Open button is off and a Return does nothing, as it does for a
 * person who types fast.
 */
async function acceptTyped(id: string): Promise<void> {
  const open = () => appWindows(app).some((w) => w.id === id);
  for (let tries = 0; open(); tries++) {
    if (tries === 20) throw new Error("the chooser never took the typed path");
    // Chained, so no Return reaches another window once the chooser has gone.
    xdotool("windowactivate", "--sync", id, "key", "Return");
    try {
      await waitFor(async () => !open(), 3000);
    } catch {
      // Still open: the Return came before the chooser had looked at the path.
    }
  }
}

describe("file dialogs", () => {
  // First, while the chooser opens as it does for a new user: a chooser some earlier dialog
  // left in another folder or mode takes the typed path differently.
  it("closes the chooser without a GTK warning when a path typed after Ctrl+L is accepted", async () => {
    const source = join(files, "typed.json");
    writeFileSync(source, "{}");
    for (let round = 0; round < 2; round++) {
      await start("open_json_import", { extensions: ["json"] });
      const id = await dialog("Open File");
      xdotool("windowactivate", "--sync", id);
      xdotool("key", "ctrl+l");
      xdotool("type", "--delay", "20", "/");
      xdotool("key", "ctrl+a");
      xdotool("type", "--delay", "20", source);
      await acceptTyped(id);
      expect(await answer()).toEqual({ ok: true, value: "{}" });
    }
    // GTK focused the location entry before realizing it, and refused the keys that reached it.
    await new Promise((r) => setTimeout(r, 300));
    expect(app.stderr()).not.toMatch(/Gtk-CRITICAL/);
  });

  it("saves an export where the person types, and answers the path", async () => {
    const target = join(files, "collection.json");
    await start("save_json_export", { args: { defaultFilename: "workspace.json", contents: '{"format":"x"}' } });
    const id = await dialog("Save File");
    await app.shot("dialog-save-export");
    choose(id, target, false);
    expect(await answer()).toEqual({ ok: true, value: target });
    expect(readFileSync(target, "utf8")).toBe('{"format":"x"}');
  });

  it("asks before replacing a file, and a saved response body is decoded from base64", async () => {
    const target = join(files, "body.bin");
    writeFileSync(target, "old");
    await start("save_response_file", { args: { defaultFilename: "body.bin", contents: "AP8Q", isBase64: true } });
    choose(await dialog("Save File"), target, false);
    await new Promise((r) => setTimeout(r, 500));
    await app.shot("dialog-replace");
    xdotool("key", "Return");  // Replace
    expect(await answer()).toEqual({ ok: true, value: target });
    expect([...readFileSync(target)]).toEqual([0x00, 0xff, 0x10]);
  });

  it("opens an import file's text, and a cancelled dialog answers null", async () => {
    const source = join(files, "Import.JSON");
    writeFileSync(source, '{"info":{"name":"Imported"}}');
    await start("open_json_import", { extensions: ["json", "yaml", "yml"] });
    const id = await dialog("Open File");
    await app.shot("dialog-open");
    choose(id, source, true);
    expect(await answer()).toEqual({ ok: true, value: '{"info":{"name":"Imported"}}' });

    await start("open_json_import", { extensions: ["json"] });
    const again = await dialog("Open File");
    xdotool("windowactivate", "--sync", again);
    xdotool("key", "Escape");
    expect(await answer()).toEqual({ ok: true, value: null });
  });
});
