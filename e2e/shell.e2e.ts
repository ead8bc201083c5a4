import { spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createServer, type Server } from "node:http";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { appWindows, binary, isolatedEnv, startApp, waitFor, type RunningApp } from "./support/app";

/** The id of the program's message dialog, if one is open. */
function dialogWindow(): string | undefined {
  return appWindows(app).find((w) => w.size !== "1200x760")?.id;
}

let app: RunningApp;

beforeAll(async () => {
  app = await startApp();
});

afterAll(async () => {
  await app?.stop();
});

describe("the program's window", () => {
  it("opens at 1200 by 760, titled Mirevox, on the embedded start page", async () => {
    const page = await app.session.execute<{ w: number; h: number; title: string; url: string; theme: string }>(
      "return { w: innerWidth, h: innerHeight, title: document.title, url: location.href, theme: document.documentElement.dataset.theme }",
    );
    expect(page).toEqual({ w: 1200, h: 760, title: "Mirevox", url: "mirevox://localhost/index.html", theme: "dark" });
    expect(appWindows(app)).toEqual([expect.objectContaining({ title: "Mirevox", size: "1200x760" })]);
    await app.shot("shell-window");
  });

  it("answers unknown paths with the start page and a trailing slash with the asset", async () => {
    const result = await app.session.evaluate<string[]>(`(async () => {
      const route = await (await fetch("/some/client/route")).text();
      const script = document.querySelector("script[type=module]").getAttribute("src");
      const withSlash = await fetch(script + "/");
      return [route.includes('<div id="root">') ? "start page" : route.slice(0, 40),
              withSlash.headers.get("content-type")];
    })()`);
    expect(result).toEqual({ ok: true, value: ["start page", "text/javascript; charset=utf-8"] });
  });
});

describe("the global API object", () => {
  it("is installed with its sections and cannot be replaced by the page", async () => {
    const shape = await app.session.execute(`
      const api = window.__MIREVOX__;
      const d = Object.getOwnPropertyDescriptor(window, "__MIREVOX__");
      return { sections: Object.keys(api).sort(), invoke: typeof api.core.invoke, channel: typeof api.core.Channel,
               frozen: Object.isFrozen(api), configurable: d.configurable, writable: d.writable,
               window: Object.keys(api.window.getCurrentWindow()).sort() };`);
    expect(shape).toEqual({
      sections: ["core", "dialog", "event", "log", "opener", "window"],
      invoke: "function",
      channel: "function",
      frozen: true,
      configurable: false,
      writable: false,
      window: [
        "close", "destroy", "isMaximized", "label", "maximize", "minimize", "onCloseRequested", "onResized",
        "startDragging", "toggleMaximize", "unmaximize",
      ],
    });
  });

  it("refuses commands the window is not granted with the ACL text, before any handler", async () => {
    for (const cmd of ["plugin:window|set_title", "plugin:opener|open_url", "plugin:log|log", "App_info"]) {
      const r = await app.session.evaluate(`window.__MIREVOX__.core.invoke(${JSON.stringify(cmd)}, { title: "x" })`);
      expect(r).toEqual({ ok: false, error: `Command ${cmd} not allowed by ACL` });
    }
    expect(await app.session.execute("return document.title")).toBe("Mirevox");
  });

  it("decodes arguments with the bridge's texts", async () => {
    const r = await app.session.evaluate(`window.__MIREVOX__.core.invoke("local_workspace_update", {})`);
    expect(r.ok).toBe(false);
    expect(String(r.error)).toMatch(/^invalid args `workspaceId` for command `local_workspace_update`: command local_workspace_update missing required key workspaceId$|^Command local_workspace_update not found$/);
  });

  it("delivers a channel's messages in order", async () => {
    const r = await app.session.evaluate<number[]>(`(async () => {
      const api = window.__MIREVOX__;
      const payloads = [];
      const ch = new api.core.Channel();
      ch.onmessage = (m) => m.event === "probe" && payloads.push(m.payload);
      const id = await api.core.invoke("plugin:event|listen", { event: "probe", handler: ch });
      await Promise.all(Array.from({ length: 50 }, (_, i) => api.core.invoke("plugin:event|emit", { event: "probe", payload: i })));
      await new Promise((r) => setTimeout(r, 100));
      await api.event.unlisten("probe", id);
      return payloads;
    })()`);
    expect(r).toEqual({ ok: true, value: Array.from({ length: 50 }, (_, i) => i) });
  });
});

describe("dialogs", () => {
  it("routes alert to a native message that does not wait, and confirm to an awaited OK/Cancel", async () => {
    const alerted = await app.session.execute<string>("return String(window.alert('Saved.'))");
    expect(alerted).toBe("undefined");
    const alertWindow = await waitFor(async () => dialogWindow());
    await app.shot("dialog-alert");
    spawnSync("xdotool", ["windowactivate", "--sync", alertWindow, "key", "Return"]);
    await waitFor(async () => !dialogWindow());

    for (const [key, expected] of [["Return", true], ["Escape", false]] as const) {
      await app.session.execute("window.__answer = undefined; window.confirm('Discard?').then((a) => (window.__answer = a))");
      const confirmWindow = await waitFor(async () => dialogWindow());
      spawnSync("xdotool", ["windowactivate", "--sync", confirmWindow, "key", key]);
      const answer = await waitFor(async () => {
        const a = await app.session.execute<boolean | null>("return window.__answer ?? null");
        return a === null ? null : { a };
      });
      expect(answer.a).toBe(expected);
    }
  });
});

describe("the content security policy", () => {
  let server: Server;
  let hits = 0;
  let port = 0;

  beforeAll(async () => {
    server = createServer((_req, res) => {
      hits++;
      res.setHeader("Access-Control-Allow-Origin", "*");
      res.end("reached");
    });
    await new Promise<void>((ok) => server.listen(0, "127.0.0.1", ok));
    port = (server.address() as { port: number }).port;
  });

  afterAll(() => new Promise<void>((ok) => server.close(() => ok())));

  it("blocks a fetch to another origin", async () => {
    const r = await app.session.evaluate(`fetch("http://127.0.0.1:${port}/").then((r) => r.text())`);
    expect(r.ok).toBe(false);
    expect(hits).toBe(0);
  });

  it("blocks an inline script that carries no known hash", async () => {
    const r = await app.session.evaluate<{ ran: boolean; violations: string[] }>(`new Promise((done) => {
      const violations = [];
      document.addEventListener("securitypolicyviolation", (e) => violations.push(e.violatedDirective));
      const s = document.createElement("script");
      s.textContent = "window.__inlineRan = true;";
      document.head.appendChild(s);
      setTimeout(() => done({ ran: window.__inlineRan === true, violations }), 200);
    })`);
    expect(r.value?.ran).toBe(false);
    expect(r.value?.violations.some((d) => d.startsWith("script-src"))).toBe(true);
  });
});

describe("start-up failures", () => {
  it("end with exit code 101 and the message on standard error, and open no window", () => {
    const home = mkdtempSync(join(tmpdir(), "mirevox-fail-"));
    try {
      const env = isolatedEnv(home);
      const noDisplay = { ...env };
      delete noDisplay.DISPLAY;
      const headless = spawnSync(binary, [], { env: noDisplay, encoding: "utf8", timeout: 20000 });
      expect(headless.status).toBe(101);
      expect(headless.stderr).toContain("Failed to setup app:");

      const dbPath = join(home, "data", "MirevoxApp", "db.sqlite");
      rmSync(dbPath, { force: true });
      mkdirSync(dbPath, { recursive: true });
      const badDb = spawnSync(binary, [], { env, encoding: "utf8", timeout: 20000 });
      expect(badDb.status).toBe(101);
      expect(badDb.stderr).toContain(`database init (${dbPath}): `);
    } finally {
      rmSync(home, { recursive: true, force: true });
    }
  });
});

describe("a second start", () => {
  it("hands over to the running copy, exits 0 and leaves one window", async () => {
    await app.session.execute("return 1");
    const second = spawnSync(binary, [], { env: app.env, encoding: "utf8", timeout: 20000 });
    expect(second.status).toBe(0);
    expect(second.stdout).toContain("[Mirevox] App data directory");
    await new Promise((r) => setTimeout(r, 300));
    expect(appWindows(app)).toEqual([expect.objectContaining({ title: "Mirevox", size: "1200x760" })]);
    expect(await app.session.execute("return document.title")).toBe("Mirevox");
  });

  it("brings a minimised window back", async () => {
    const invoke = (cmd: string) => app.session.evaluate<boolean>(`window.__MIREVOX__.core.invoke("${cmd}")`);
    await invoke("plugin:window|minimize");
    await waitFor(async () => (await invoke("plugin:window|is_minimized")).value === true);
    const second = spawnSync(binary, [], { env: app.env, encoding: "utf8", timeout: 20000 });
    expect(second.status).toBe(0);
    await waitFor(async () => (await invoke("plugin:window|is_minimized")).value === false);
    expect(appWindows(app)).toHaveLength(1);
  });
});
