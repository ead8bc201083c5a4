import { spawnSync } from "node:child_process";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { appPid, appWindows, startApp, waitFor, type RunningApp } from "./support/app";

// The web interface's frame in the real window: splash, title bar, window controls, theme.

let app: RunningApp;

beforeAll(async () => {
  app = await startApp();
});

afterAll(async () => {
  await app?.stop();
});

const query = (css: string) => app.session.execute<boolean>(`return !!document.querySelector(${JSON.stringify(css)})`);
const attr = (css: string, name: string) =>
  app.session.execute<string | null>(
    `const el = document.querySelector(${JSON.stringify(css)}); return el ? el.getAttribute(${JSON.stringify(name)}) : null`,
  );

/** X11 geometry of the program's main window, e.g. "1200x760". */
function mainWindow(): { id: string; size: string } | undefined {
  return appWindows(app).find((w) => w.title === "Mirevox");
}

describe("boot", () => {
  it("shows the splash over the frame, reaches ready, and the splash leaves on its own", async () => {
    // The splash's first frame paints before the main script runs; its timeline starts then.
    const timeline = await waitFor(async () =>
      app.session.execute<{ phase: string; message: string }[] | null>(
        "const t = window.__mvBoot ? window.__mvBoot() : null; return t && t.length > 0 ? t : null",
      ),
    );
    expect(timeline?.[0]).toEqual(expect.objectContaining({ phase: "connecting", message: "Connecting to local database" }));
    await waitFor(async () => query("[data-testid=titlebar]"));
    expect(await query("[data-testid=splash]")).toBe(true);
    // Each frame of the leaving splash: how far each part has faded, by the opacities down to
    // it times the alpha of the colour it paints with, against its resting value.
    const fades = await app.session.executeAsync<number[][]>(`
      const done = arguments[arguments.length - 1];
      const alpha = (color) => { const m = /\\/\\s*([\\d.]+)\\)|rgba\\([^)]*,\\s*([\\d.]+)\\)/.exec(color); return m ? Number(m[1] ?? m[2]) : 1; };
      const level = (el) => { let a = 1; for (let e = el; e; e = e.parentElement) a *= Number(getComputedStyle(e).opacity); return a; };
      const frames = [];
      let rest = null;
      const tick = () => {
        const root = document.querySelector("[data-testid=splash]");
        if (!root) return done(frames);
        const ring = root.querySelector(".mv-splash-rings span");
        const now = [
          level(root) * alpha(getComputedStyle(root).backgroundImage.split(" 0%")[0]),
          level(ring) * alpha(getComputedStyle(ring).borderTopColor),
          level(root.querySelector(".mv-splash-stage")),
          level(root.querySelector(".mv-splash-status")),
        ];
        rest ??= now;
        if (root.classList.contains("mv-splash-leaving")) frames.push(now.map((v, i) => v / rest[i]));
        requestAnimationFrame(tick);
      };
      tick();`);
    // The whole splash fades as one, through partly transparent frames, before it goes.
    const midway = fades.filter((f) => f.every((v) => v > 0.02 && v < 0.98));
    expect(midway.length).toBeGreaterThan(0);
    for (const f of midway) expect(Math.max(...f) - Math.min(...f)).toBeLessThan(0.02);
    expect(await query("[data-testid=footer]")).toBe(true);
    const phases = await app.session.execute<{ phase: string }[]>("return window.__mvBoot().map((r) => ({ phase: r.phase }))");
    expect(phases.map((r) => r.phase)).toEqual(["connecting", "loading", "restoring", "ready"]);
    await new Promise((r) => setTimeout(r, 400));
    expect(await app.session.execute("return document.documentElement.dataset.theme")).toBe("dark");
    await app.shot("frame-after-splash");
  });
});

describe("title bar", () => {
  it("maximises and restores from its middle window button", async () => {
    const button = "[data-testid=window-maximize]";
    expect(mainWindow()?.size).toBe("1200x760");
    await app.session.click(await app.session.find(button));
    await waitFor(async () => (await attr(button, "data-maximized")) === "true");
    expect(await attr(button, "aria-label")).toBe("Restore down");
    expect(mainWindow()?.size).not.toBe("1200x760");
    await app.shot("frame-maximised");
    await app.session.click(await app.session.find(button));
    await waitFor(async () => (await attr(button, "data-maximized")) === "false");
    await waitFor(async () => mainWindow()?.size === "1200x760");
    expect(await attr(button, "aria-label")).toBe("Maximize");
  });

  it("moves the window when its drag area is dragged, and maximises and restores on a double click", async () => {
    const win = mainWindow()!;
    const pause = (ms: number) => new Promise((r) => setTimeout(r, ms));
    const dragArea = () =>
      app.session.execute<{ x: number; y: number }>(
        "const r = document.querySelector('[data-testid=titlebar-drag]').getBoundingClientRect(); return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) }",
      );
    const position = () => /Position: (\S+)/.exec(spawnSync("xdotool", ["getwindowgeometry", win.id], { encoding: "utf8" }).stdout)?.[1];
    const pointAt = async () => {
      const p = await dragArea();
      spawnSync("xdotool", ["mousemove", "--window", win.id, String(p.x), String(p.y)]);
      await pause(100);
    };

    const before = position();
    await pointAt();
    spawnSync("xdotool", ["mousedown", "1"]);
    await pause(150);
    for (let i = 0; i < 3; i++) {
      spawnSync("xdotool", ["mousemove_relative", "--sync", "--", "30", "20"]);
      await pause(100);
    }
    spawnSync("xdotool", ["mouseup", "1"]);
    await waitFor(async () => position() !== before, 3000);

    const button = "[data-testid=window-maximize]";
    await pointAt();
    spawnSync("xdotool", ["click", "--repeat", "2", "--delay", "80", "1"]);
    await waitFor(async () => (await attr(button, "data-maximized")) === "true", 3000);
    await pause(300);
    await pointAt();
    spawnSync("xdotool", ["click", "--repeat", "2", "--delay", "80", "1"]);
    await waitFor(async () => (await attr(button, "data-maximized")) === "false", 3000);
    await waitFor(async () => mainWindow()?.size === "1200x760");
  });
});

describe("theme", () => {
  it("switches from the footer, stores the choice and keeps it after a reload", async () => {
    await app.session.click(await app.session.find("[data-testid=theme-toggle]"));
    expect(await app.session.execute("return document.documentElement.dataset.theme")).toBe("light");
    expect(await app.session.execute("return localStorage.getItem('mirevox.theme')")).toBe("light");
    expect(await attr("[data-testid=theme-toggle]", "aria-label")).toBe("Current: Light mode. Click to switch to Dark");
    await new Promise((r) => setTimeout(r, 600)); // the page cross-fades to the new palette
    await app.shot("frame-light");
    // The page shell paints the stored theme before any script of the application runs.
    await app.session.execute("location.reload()");
    await waitFor(async () => query("[data-testid=titlebar]"));
    expect(await app.session.execute("return document.documentElement.dataset.theme")).toBe("light");
    await waitFor(async () => !(await query("[data-testid=splash]")), 6000);
    await app.session.click(await app.session.find("[data-testid=theme-toggle]"));
    expect(await app.session.execute("return document.documentElement.dataset.theme")).toBe("dark");
  });
});

describe("close", () => {
  it("closes from the title bar's close button when nothing is unsaved, and the program exits", async () => {
    const pid = appPid(app);
    expect(pid).toBeDefined();
    await app.session.click(await app.session.find("[data-testid=window-close]")).catch(() => undefined);
    await waitFor(async () => !appPid(app), 8000);
  });
});
