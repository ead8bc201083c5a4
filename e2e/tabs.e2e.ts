import { spawnSync } from "node:child_process";
import { createServer, type Server } from "node:http";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { appWindows, startApp, waitFor, type RunningApp } from "./support/app";

// Request tabs and history in the real program: two projects and five requests opened from
// the tree, closed by ×, middle click and Ctrl+W (real input), the unsaved-edits dialog, the
// open-requests drawer, the crumbs, and sends browsed in both history drawers.

let server: Server;
let port = 0;
let app: RunningApp;
/** What reached the loopback server: method and path of every request. */
const arrivals: string[] = [];

function startServer(): Promise<void> {
  server = createServer((req, res) => {
    arrivals.push(`${req.method} ${req.url}`);
    req.resume();
    req.on("end", () => {
      if ((req.url ?? "").startsWith("/missing")) {
        res.writeHead(404, { "Content-Type": "text/plain" });
        res.end("nope");
      } else {
        res.writeHead(200, { "Content-Type": "application/json" });
        res.end(JSON.stringify({ ok: true, path: req.url, method: req.method }));
      }
    });
  });
  return new Promise((ok) => server.listen(0, "127.0.0.1", () => ((port = (server.address() as { port: number }).port), ok())));
}

function seedProjects() {
  const base = `http://127.0.0.1:${port}`;
  const req = (id: string, name: string, method: string, endpoint: string) => ({ id, type: "request", name, method, endpoint, headers: [], params: [] });
  return [
    {
      id: "pj-shop",
      type: "project",
      name: "Shop",
      baseUrls: [{ id: "bu-shop", name: "Loopback", value: base }],
      children: [
        req("rq-list", "List items", "GET", "/items"),
        req("rq-add", "Add item", "POST", "/items"),
        { id: "fd-orders", type: "folder", name: "Orders", children: [req("rq-missing", "Missing order", "GET", "/missing/7")] },
      ],
    },
    {
      id: "pj-bill",
      type: "project",
      name: "Billing",
      baseUrls: [{ id: "bu-bill", name: "Loopback", value: base }],
      children: [req("rq-inv", "Invoices", "GET", "/invoices"), req("rq-pay", "Refund payment", "DELETE", "/payments/1")],
    },
  ];
}

const js = (value: unknown) => JSON.stringify(value);
const exists = (css: string) => app.session.execute<boolean>(`return !!document.querySelector(${js(css)})`);
const text = (css: string) => app.session.execute<string | null>(`const el = document.querySelector(${js(css)}); return el ? el.textContent : null`);
const pause = (ms: number) => new Promise((r) => setTimeout(r, ms));
const xdotool = (...args: string[]) => spawnSync("xdotool", args, { encoding: "utf8" });
const tabIds = () => app.session.execute<string[]>("return [...document.querySelectorAll('[role=tab][data-tab-id]')].map((t) => t.getAttribute('data-tab-id'))");
const activeTab = () => app.session.execute<string | null>("const t = document.querySelector('[role=tab][aria-selected=true]'); return t ? t.getAttribute('data-tab-id') : null");
const mainWindow = () => appWindows(app).find((w) => w.title === "Mirevox")?.id;
const dialogWindow = () => appWindows(app).find((w) => w.size !== "1200x760")?.id;

let lastClickError = "";
async function click(css: string): Promise<void> {
  await waitFor(async () => {
    if (!(await exists(css))) return false;
    try {
      await app.session.click(await app.session.find(css));
      return true;
    } catch (err) {
      lastClickError = `${css}: ${String(err)}`;
      return false;
    }
  }).catch((err) => {
    throw new Error(`${String(err)} — ${lastClickError}`);
  });
}

async function waitReady(): Promise<void> {
  await waitFor(() => exists("[data-testid=main-area]"), 15000);
  await waitFor(async () => !(await exists("[data-testid=splash]")), 15000);
}

async function open(projectId: string, requestId: string): Promise<void> {
  const row = `[data-tree-id=${js(requestId)}]`;
  // Opening a project folds the other one; the request sits in a folder only for rq-missing.
  const parent = requestId === "rq-missing" ? '[data-tree-id="fd-orders"]' : row;
  if (!(await exists(parent))) {
    await click(`[data-tree-id=${js(projectId)}]`);
    await waitFor(() => exists(parent), 3000).catch(() => undefined);
  }
  if (!(await exists(row)) && requestId === "rq-missing") {
    await click(parent);
    await waitFor(() => exists(row), 3000);
  }
  await click(row).catch(async (err) => {
    console.log("click:", lastClickError, "tree:", await app.session.execute("return [...document.querySelectorAll('[data-tree-id]')].map((r) => r.getAttribute('data-tree-id') + ':' + r.getBoundingClientRect().top)"));
    throw err;
  });
  await waitFor(async () => (await activeTab()) === requestId);
}

/** Real pointer input at an element's centre: xdotool moves and clicks inside the window. */
async function pointerClick(css: string, button: "1" | "2" | "3"): Promise<void> {
  const win = mainWindow()!;
  const p = await app.session.execute<{ x: number; y: number }>(
    `const r = document.querySelector(${js(css)}).getBoundingClientRect(); return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) }`,
  );
  xdotool("windowactivate", "--sync", win);
  xdotool("mousemove", "--window", win, String(p.x), String(p.y));
  await pause(120);
  xdotool("click", button);
  await pause(200);
}

async function keys(...chord: string[]): Promise<void> {
  xdotool("windowactivate", "--sync", mainWindow()!);
  for (const k of chord) xdotool("key", k);
  await pause(250);
}

/** Types into the endpoint field with real keys: the request gets unsaved edits. */
async function editEndpoint(suffix: string): Promise<void> {
  await app.session.execute(
    "const el = document.querySelector('[data-testid=endpoint]'); el.focus(); const r = document.createRange(); r.selectNodeContents(el); r.collapse(false); const s = getSelection(); s.removeAllRanges(); s.addRange(r);",
  );
  xdotool("windowactivate", "--sync", mainWindow()!);
  xdotool("type", "--delay", "20", suffix);
  await waitFor(() => exists("[role=tab][aria-selected=true] [data-testid=tab-dirty]"));
}

beforeAll(async () => {
  await startServer();
  app = await startApp();
  await waitReady();
  const saved = await app.session.evaluate(`window.__MIREVOX__.core.invoke('local_data_save', { workspaceId: null, projects: ${js(seedProjects())} })`);
  expect(saved.ok).toBe(true);
  await app.session.execute("location.reload()");
  await pause(300);
  await waitReady();
  await waitFor(() => exists('[data-tree-id="pj-shop"]'), 15000);
});

afterAll(async () => {
  await app?.stop();
  server?.close();
});

describe("request tabs", () => {
  it("groups five requests of two projects, and folds a group", async () => {
    await open("pj-shop", "rq-list");
    await open("pj-shop", "rq-add");
    await open("pj-bill", "rq-inv");
    await open("pj-shop", "rq-missing");
    await open("pj-bill", "rq-pay");
    expect(await tabIds()).toEqual(["rq-list", "rq-add", "rq-missing", "rq-inv", "rq-pay"]);
    const heads = await app.session.execute<string[]>("return [...document.querySelectorAll('[data-testid=tab-group-head]')].map((h) => h.title)");
    expect(heads).toEqual(["Shop · 3 tabs — click to collapse", "Billing · 2 tabs — click to collapse"]);
    expect(await app.session.execute("return getComputedStyle(document.querySelector('[data-testid=request-tabs]')).height")).toBe("34px");
    await app.shot("tabs-two-projects");
    await pointerClick('[data-testid=tab-group][data-project-id="pj-shop"] [data-testid=tab-group-head]', "1");
    await waitFor(() => exists('[data-testid=tab-group][data-project-id="pj-shop"][data-folded]'));
    await pause(300);
    await app.shot("tabs-group-folded");
    await pointerClick('[data-testid=tab-group][data-project-id="pj-shop"] [data-testid=tab-group-head]', "1");
    await waitFor(async () => !(await exists('[data-testid=tab-group][data-project-id="pj-shop"][data-folded]')));
  });

  it("closes by ×, by middle click and by Ctrl+W; a right click does nothing", async () => {
    // The active tab, last in opening order: its × closes it and the new last one (in the
    // order tabs were opened, not the order of the groups) becomes active.
    await pointerClick('[role=tab][data-tab-id="rq-pay"] [data-testid=tab-close]', "1");
    await waitFor(async () => !(await tabIds()).includes("rq-pay"));
    expect(await activeTab()).toBe("rq-missing");

    await pointerClick('[role=tab][data-tab-id="rq-add"]', "3");
    xdotool("key", "Escape");
    expect(await tabIds()).toContain("rq-add");
    await pointerClick('[role=tab][data-tab-id="rq-add"]', "2");
    await waitFor(async () => !(await tabIds()).includes("rq-add"));
    expect(await activeTab()).toBe("rq-missing");

    await open("pj-bill", "rq-pay");
    await app.session.execute("document.querySelector('[data-testid=endpoint]').focus()");
    for (const chord of ["ctrl+shift+w", "ctrl+alt+w"]) await keys(chord);
    expect(await tabIds()).toContain("rq-pay");
    await keys("ctrl+w");
    await waitFor(async () => !(await tabIds()).includes("rq-pay"));
  });

  it("asks before closing unsaved edits: Cancel, Discard, Duplicate and Save", async () => {
    await open("pj-shop", "rq-list");
    await editEndpoint("?page=2");
    await keys("ctrl+w");
    await waitFor(() => exists("[data-testid=unsaved-dialog]"));
    expect(await text("#mv-unsaved-body")).toBe("“List items” has edits that aren’t saved to your workspace database yet.");
    await app.shot("dialog-unsaved");
    await click("[data-testid=unsaved-cancel]");
    expect(await tabIds()).toContain("rq-list");
    expect(await text("[data-testid=endpoint]")).toBe("/items?page=2");

    await keys("ctrl+w");
    await click("[data-testid=unsaved-discard]");
    await waitFor(async () => !(await tabIds()).includes("rq-list"));
    await open("pj-shop", "rq-list");
    expect(await text("[data-testid=endpoint]")).toBe("/items");

    await editEndpoint("?copy=1");
    // The pointer over the tab brings its × out from under the unsaved dot.
    await pointerClick("[role=tab][aria-selected=true] [data-testid=tab-close]", "1");
    await click("[data-testid=unsaved-duplicate]");
    await waitFor(async () => !(await tabIds()).includes("rq-list"));
    const copy = (await activeTab())!;
    expect(copy).not.toBe("rq-list");
    expect(await text("[data-testid=endpoint]")).toBe("/items?copy=1");
    expect(await app.session.execute(`return document.querySelector('[role=tab][data-tab-id=${js(copy)}]').closest('[data-testid=tab-group]').dataset.projectId`)).toBe("pj-shop");

    await open("pj-shop", "rq-list");
    expect(await text("[data-testid=endpoint]")).toBe("/items");
    await editEndpoint("?saved=1");
    await keys("ctrl+w");
    await click("[data-testid=unsaved-save]");
    await waitFor(async () => !(await tabIds()).includes("rq-list"));
    await open("pj-shop", "rq-list");
    expect(await text("[data-testid=endpoint]")).toBe("/items?saved=1");
    expect(await exists("[role=tab][aria-selected=true] [data-testid=tab-dirty]")).toBe(false);
  });

  it("closes all saved tabs of a project from the drawer after a second click", async () => {
    await open("pj-shop", "rq-add");
    await open("pj-shop", "rq-missing");
    await editEndpoint("?draft");
    await click("[data-testid=open-requests-button]");
    const closeAll = '[data-testid=open-requests-group][data-project-id="pj-shop"] [data-testid=open-requests-close-all]';
    await waitFor(() => exists(closeAll));
    const before = (await tabIds()).length;
    await click(closeAll);
    const label = (await text(closeAll))!;
    expect(label).toMatch(/^Close \d+ · keep 1 unsaved\?$/);
    await app.shot("open-requests-drawer-armed");
    expect((await tabIds()).length).toBe(before);
    await click(closeAll);
    await waitFor(async () => (await tabIds()).length < before);
    expect(await tabIds()).toContain("rq-missing");
    await keys("Escape");
    await waitFor(async () => !(await exists("[data-testid=open-requests-drawer]")));
  });

  it("renames in place from the crumbs", async () => {
    await open("pj-shop", "rq-missing");
    expect(await app.session.execute("return [...document.querySelectorAll('[data-testid=crumb]')].map((c) => c.textContent)")).toEqual(["Shop", "Orders"]);
    await click("[data-testid=crumb-name]");
    await waitFor(() => exists("[data-testid=crumb-input]"));
    xdotool("windowactivate", "--sync", mainWindow()!);
    xdotool("type", "--delay", "20", "Order 7 not found");
    await waitFor(async () => (await app.session.execute("return document.querySelector('[data-testid=crumb-input]').value")) === "Order 7 not found");
    await app.shot("crumbs-rename");
    await keys("Return");
    await waitFor(async () => (await text("[data-testid=crumb-name]")) === "Order 7 not found");
    expect(await text('[role=tab][data-tab-id="rq-missing"] .mv-tab-name')).toBe("Order 7 not found");
  });
});

describe("history", () => {
  it("shows one request's sends in its drawer, newest on top, with status and time", async () => {
    await open("pj-bill", "rq-inv");
    for (let i = 0; i < 2; i++) {
      await click("[data-testid=send-button]");
      await waitFor(async () => !(await exists("[data-testid=request-pane][data-sending]")) && /^200 · /.test((await text("[data-testid=response-status]")) ?? ""));
    }
    await click("[data-testid=request-history-button]");
    await waitFor(() => exists("[data-testid=request-history-drawer]"));
    expect(await app.session.execute("return document.querySelector('[data-testid=request-history-button]').getAttribute('aria-pressed')")).toBe("true");
    await waitFor(async () => (await app.session.execute<number>("return document.querySelectorAll('[data-testid=request-history-row]').length")) === 2);
    expect(await text("[data-testid=request-history-status]")).toMatch(/^200 · \d+ms$/);
    await app.shot("request-history-drawer");
    await click("[data-testid=request-history-close]");
  });

  it("browses the whole history grouped, opens a detail, applies it and clears all through the shell's dialog", async () => {
    await open("pj-shop", "rq-missing");
    await click("[data-testid=send-button]");
    await waitFor(async () => /^404/.test((await text("[data-testid=response-status]")) ?? ""));
    await click("[data-testid=sb-history]");
    await waitFor(() => exists("[data-testid=history-drawer]"));
    const groups = await app.session.execute<string[]>("return [...document.querySelectorAll('[data-testid=history-group-head]')].map((h) => h.textContent)");
    expect(groups).toEqual([`▼http://127.0.0.1:${port}/missing/7?draft1`, `▼http://127.0.0.1:${port}/invoices2`]);
    await app.shot("history-drawer-grouped");

    await click("[data-testid=history-search]");
    xdotool("type", "--delay", "20", "missing");
    await waitFor(async () => (await app.session.execute<number>("return document.querySelectorAll('[data-testid=history-row]').length")) === 1);
    await click("[data-testid=history-row]");
    await waitFor(() => exists("[data-testid=history-detail]"));
    await waitFor(() => exists("[data-testid=history-detail] [data-testid=response-status]"));
    await app.shot("history-detail");

    // Edit the live request, then put the snapshot back over it.
    await app.session.execute("document.querySelector('[data-testid=history-detail-close]').click()");
    await click("[data-testid=history-close]");
    await editEndpoint("&later");
    await click("[data-testid=sb-history]");
    await click("[data-testid=history-row]");
    await click("[data-testid=history-apply]");
    await waitFor(async () => !(await exists("[data-testid=history-detail]")));
    expect(await exists("[data-testid=history-drawer]")).toBe(true);
    await click("[data-testid=history-close]");
    await waitFor(async () => (await text("[data-testid=endpoint]")) === "/missing/7?draft");

    await click("[data-testid=sb-history]");
    await click("[data-testid=history-clear]");
    const dialog = await waitFor(async () => dialogWindow());
    await app.shot("dialog-clear-history");
    xdotool("windowactivate", "--sync", dialog);
    xdotool("key", "Escape");
    await waitFor(async () => !dialogWindow());
    expect(await app.session.execute<number>("return document.querySelectorAll('[data-testid=history-row]').length")).toBeGreaterThan(0);
    await click("[data-testid=history-clear]");
    const again = await waitFor(async () => dialogWindow());
    xdotool("windowactivate", "--sync", again);
    xdotool("key", "Return");
    await waitFor(async () => (await text("[data-testid=history-empty]"))?.startsWith("No requests recorded yet.") ?? false);
  });
});

describe("deleting a project", () => {
  it("closes its tabs; the strip keeps only live requests and the pane follows one of them", async () => {
    if (await exists("[data-testid=history-drawer]")) await click("[data-testid=history-close]");
    await waitFor(async () => !(await exists("[data-testid=history-drawer]")));
    await open("pj-bill", "rq-inv");
    await open("pj-bill", "rq-pay");
    await open("pj-shop", "rq-list");
    await open("pj-bill", "rq-pay");
    const before = await tabIds();
    expect(before).toEqual(expect.arrayContaining(["rq-inv", "rq-pay", "rq-list"]));

    await pointerClick('[data-tree-id="pj-bill"]', "1");
    await pointerClick('[data-tree-id="pj-bill"] [aria-label=Actions]', "1");
    await pointerClick('[data-tree-id="pj-bill"] [aria-label=Delete]', "1");
    await waitFor(() => exists("[data-testid=delete-dialog]"));
    await click("[data-testid=delete-dialog] .sb-btn-danger");
    await waitFor(async () => !(await exists('[data-tree-id="pj-bill"]')));

    await waitFor(async () => !(await tabIds()).some((id) => id === "rq-inv" || id === "rq-pay"));
    expect(await tabIds()).toEqual(before.filter((id) => id !== "rq-inv" && id !== "rq-pay"));
    const heads = await app.session.execute<string[]>("return [...document.querySelectorAll('[data-testid=tab-group-head]')].map((h) => h.title)");
    expect(heads.some((h) => h.startsWith("Unknown project"))).toBe(false);
    const active = await activeTab();
    expect(active).not.toBeNull();
    expect(await app.session.execute("return document.querySelector('[data-testid=request-pane]').getAttribute('data-request-id')")).toBe(active);
    await pause(300);
    await app.shot("tabs-after-project-delete");

    // The request left active is a live one: Send reaches the loopback server with its own path.
    const sent = arrivals.length;
    const method = await text('[role=tab][aria-selected=true] .mv-tab-method');
    const endpoint = await text("[data-testid=endpoint]");
    await click("[data-testid=send-button]");
    await waitFor(async () => arrivals.length > sent);
    expect(arrivals[sent]).toBe(`${method} ${endpoint}`);
  });
});
