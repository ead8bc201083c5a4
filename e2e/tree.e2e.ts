import { spawnSync } from "node:child_process";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { appWindows, startApp, waitFor, type RunningApp } from "./support/app";

// The workspace panel in the real window: rows, selection, edits, drags, filter, dialog.

let app: RunningApp;
const pause = (ms: number) => new Promise((r) => setTimeout(r, ms));
const xdo = (...args: string[]) => spawnSync("xdotool", args, { encoding: "utf8" });

const seed = [
  {
    id: "pj-shop",
    type: "project",
    name: "Shop API",
    baseUrls: [{ id: "bu-1", name: "Prod", value: "https://shop.example.com" }],
    tokens: [],
    variables: [],
    children: [
      {
        id: "fd-users",
        type: "folder",
        name: "Users",
        children: [
          { id: "rq-list", type: "request", name: "List users", method: "GET", endpoint: "/users" },
          { id: "rq-create", type: "request", name: "Create user", method: "POST", endpoint: "/users" },
          { id: "rq-del", type: "request", name: "Delete user", method: "DELETE", endpoint: "/users/1" },
        ],
      },
      { id: "fd-orders", type: "folder", name: "Orders", children: [{ id: "rq-orders", type: "request", name: "Get orders", method: "GET", endpoint: "/orders" }] },
      { id: "fd-empty", type: "folder", name: "Archive", children: [] },
      { id: "rq-health", type: "request", name: "Health", method: "GET", endpoint: "/health" },
    ],
  },
  { id: "pj-billing", type: "project", name: "Billing", baseUrls: [], tokens: [], variables: [], children: [] },
];

async function invoke<T>(cmd: string, args: unknown): Promise<T> {
  const r = await app.session.evaluate<T>(`window.__MIREVOX__.core.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)})`);
  if (!r.ok) throw new Error(String(r.error));
  return r.value as T;
}

type Node = { id: string; name?: string; type: string; children?: Node[]; [k: string]: unknown };
const stored = () => invoke<Node[]>("local_data_get", { workspaceId: null });
function find(nodes: Node[], id: string): Node | undefined {
  for (const n of nodes) {
    if (n.id === id) return n;
    const hit = n.children && find(n.children, id);
    if (hit) return hit;
  }
  return undefined;
}
const childNames = async (id: string) => (find(await stored(), id)?.children ?? []).map((c) => c.name);

const exec = <T>(body: string, ...args: unknown[]) => app.session.execute<T>(body, ...args);
const exists = (css: string) => exec<boolean>(`return !!document.querySelector(${JSON.stringify(css)})`);
const row = (id: string) => `[data-tree-id="${id}"]`;
const rect = (css: string) =>
  exec<{ x: number; y: number; top: number; height: number; left: number; width: number }>(
    `const r = document.querySelector(arguments[0]).getBoundingClientRect();
     return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2), top: r.top, height: r.height, left: r.left, width: r.width };`,
    css,
  );
const winId = () => appWindows(app).find((w) => w.title === "Mirevox")!.id;

async function pointTo(x: number, y: number): Promise<void> {
  xdo("mousemove", "--window", winId(), String(Math.round(x)), String(Math.round(y)));
  await pause(60);
}
async function clickRow(id: string, keys: string[] = []): Promise<void> {
  const r = await rect(row(id));
  await pointTo(r.left + 60, r.y);
  for (const k of keys) xdo("keydown", k);
  xdo("click", "1");
  for (const k of keys) xdo("keyup", k);
  await pause(120);
}
async function clickCss(css: string): Promise<void> {
  const r = await rect(css);
  await pointTo(r.x, r.y);
  xdo("click", "1");
  await pause(120);
}
/** A press, a path of moves and, unless `hold`, a release: a real pointer drag. */
async function drag(from: { x: number; y: number }, to: { x: number; y: number }, options: { steps?: number; release?: boolean } = {}): Promise<void> {
  await pointTo(from.x, from.y);
  xdo("mousedown", "1");
  await pause(60);
  const steps = options.steps ?? 8;
  for (let i = 1; i <= steps; i++) {
    await pointTo(from.x + ((to.x - from.x) * i) / steps, from.y + ((to.y - from.y) * i) / steps);
  }
  if (options.release !== false) {
    xdo("mouseup", "1");
    await pause(200);
  }
}
const selection = () => exec<string[]>("return [...document.querySelectorAll('.tree-item.selected')].map((e) => e.dataset.treeId)");
const open = (id: string) => exec<string | null>(`const e = document.querySelector(arguments[0]); return e ? e.dataset.treeExpanded : null`, row(id));
async function openRow(id: string): Promise<void> {
  if ((await open(id)) !== "true") await clickRow(id);
  await pause(300);
}
async function saved(check: () => Promise<boolean>): Promise<void> {
  await waitFor(async () => (await check().catch(() => false)) || null, 8000);
}

beforeAll(async () => {
  app = await startApp();
  await waitFor(async () => exists("[data-testid=sidebar]"), 15000);
  await waitFor(async () => !(await exists("[data-testid=splash]")), 8000);
  await invoke("local_data_save", { workspaceId: null, projects: seed });
  await exec("location.reload()");
  await waitFor(async () => exists(row("pj-shop")), 15000);
  await waitFor(async () => !(await exists("[data-testid=splash]")), 8000);
});

afterAll(async () => {
  await app?.stop();
});

describe("rows", () => {
  it("shows projects closed, opens one on click, rows 26 px with their data attributes", async () => {
    expect(await open("pj-shop")).toBe("false");
    expect(await exists(row("fd-users"))).toBe(false);
    await clickRow("pj-shop");
    await waitFor(async () => exists(row("fd-users")));
    const attrs = await exec<Record<string, string | number>>(
      `const e = document.querySelector('[data-tree-id="rq-health"]');
       return { c: e.dataset.treeContainer, x: e.dataset.treeExpanded, h: e.getBoundingClientRect().height,
                p: document.querySelector('[data-tree-id="pj-shop"]').dataset.treeExpanded,
                indent: e.getBoundingClientRect().left - document.querySelector('[data-tree-id="pj-shop"]').getBoundingClientRect().left };`,
    );
    expect(attrs).toMatchObject({ c: "false", x: "false", h: 26, p: "true" });
    await openRow("fd-users");
    await clickRow("rq-list");
    expect(await selection()).toEqual(["rq-list"]);
    await pointTo(400, 400);
    await pause(300);
    await app.shot("tree-rows");
  });
});

describe("selection", () => {
  it("Ctrl toggles, Shift ranges, Ctrl+Shift adds; the header counts; Escape clears", async () => {
    await clickRow("rq-list");
    await clickRow("rq-del", ["shift"]);
    expect(await selection()).toEqual(["rq-list", "rq-create", "rq-del"]);
    await clickRow("rq-create", ["ctrl"]);
    expect(await selection()).toEqual(["rq-list", "rq-del"]);
    await clickRow("rq-health", ["ctrl", "shift"]);
    // The Ctrl-click moved the anchor to "Create user": the added range starts there.
    expect((await selection()).sort()).toEqual(["fd-empty", "fd-orders", "rq-create", "rq-del", "rq-health", "rq-list"].sort());
    expect(await exec("return document.querySelector('[data-testid=selection-count]').textContent")).toBe("6 selected");
    xdo("key", "Escape");
    await pause(100);
    expect(await selection()).toEqual([]);
  });
});

describe("edits", () => {
  it("adds a folder that opens renaming, renames it, and both reach the disk", async () => {
    const r = await rect(row("fd-empty"));
    await pointTo(r.x, r.y);
    await clickCss(`${row("fd-empty")} [aria-label=Actions]`);
    await clickCss(`${row("fd-empty")} [aria-label='Add folder or request']`);
    await clickCss(".mv-dd-menu [data-index='0']");
    const input = `${row("fd-empty")} ~ .tree-item input.tree-rename`;
    await waitFor(async () => exists("input.tree-rename"));
    expect(await exec("return document.querySelector('input.tree-rename').value")).toBe("New Folder");
    expect(await open("fd-empty")).toBe("true");
    xdo("type", "--delay", "20", "Legacy");
    xdo("key", "Return");
    void input;
    await saved(async () => (await childNames("fd-empty")).join() === "Legacy");
  });

  it("deletes through the confirmation", async () => {
    const r = await rect(row("rq-del"));
    await pointTo(r.x, r.y);
    await clickCss(`${row("rq-del")} [aria-label=Actions]`);
    await clickCss(`${row("rq-del")} [aria-label=Delete]`);
    await waitFor(async () => exists("[data-testid=delete-dialog]"));
    expect(await exec("return document.querySelector('[data-testid=delete-dialog]').textContent")).toContain("Delete request?");
    await pause(200);
    await app.shot("tree-delete-dialog");
    await clickCss("[data-testid=delete-dialog] .sb-btn-danger");
    expect(await exists(row("rq-del"))).toBe(false);
    await saved(async () => (await childNames("fd-users")).join() === "List users,Create user");
  });
});

describe("drag and drop", () => {
  it("a reorder within one folder applies at once", async () => {
    const a = await rect(row("rq-list"));
    const b = await rect(row("rq-create"));
    await drag({ x: a.left + 60, y: a.y }, { x: b.left + 60, y: b.top + b.height * 0.8 }, { release: false });
    // The line under the target starts at the target's own indent.
    const line = await exec<{ cls: string; left: string; pad: string }>(
      "const e = document.querySelector(arguments[0]); return { cls: e.className, left: getComputedStyle(e, '::after').left, pad: e.style.paddingLeft }",
      row("rq-create"),
    );
    expect(line.cls).toContain("drop-after");
    expect(line.left).toBe(line.pad);
    xdo("mouseup", "1");
    await pause(200);
    expect(await exists("[data-testid=drop-prompt]")).toBe(false);
    await saved(async () => (await childNames("fd-users")).join() === "Create user,List users");
  });

  it("a move elsewhere asks; the prompt stays on an outside press; Move moves", async () => {
    const src = await rect(row("rq-health"));
    const dst = await rect(row("fd-users"));
    await drag({ x: src.left + 60, y: src.y }, { x: dst.left + 80, y: dst.y }, { release: false });
    expect(await exec("return document.querySelector('[data-tree-id=\"fd-users\"]').className")).toContain("drop-inside");
    await app.shot("tree-drag-inside");
    xdo("mouseup", "1");
    await waitFor(async () => exists("[data-testid=drop-prompt]"));
    await pointTo(20, 700);
    xdo("click", "1");
    await pause(150);
    expect(await exists("[data-testid=drop-prompt]")).toBe(true);
    await pause(500);
    await app.shot("tree-drop-prompt");
    await clickCss("[data-testid=drop-prompt] .sb-drop-btn.primary");
    await saved(async () => (await childNames("fd-users")).includes("Health"));
    expect((await childNames("pj-shop")).includes("Health")).toBe(false);
  });

  it("Copy leaves the source and selects the copy; a closed folder opens after a hover", async () => {
    await clickRow("fd-orders");
    if ((await open("fd-orders")) === "true") await clickRow("fd-orders");
    expect(await open("fd-orders")).toBe("false");
    const src = await rect(row("rq-list"));
    const dst = await rect(row("fd-orders"));
    await drag({ x: src.left + 60, y: src.y }, { x: dst.left + 80, y: dst.y }, { release: false });
    // The hover opens it on a move after its delay, which the drag session's own tests pin:
    // stir the pointer over its middle until it opens.
    let stir = 0;
    await waitFor(async () => {
      await pointTo(dst.left + 80 + (++stir % 2), dst.y);
      return (await open("fd-orders")) === "true";
    });
    await waitFor(async () => exists(row("rq-orders")));
    await app.shot("tree-hover-opened");
    xdo("mouseup", "1");
    await waitFor(async () => exists("[data-testid=drop-prompt]"));
    await clickCss("[data-testid=drop-prompt] .sb-drop-btn:not(.primary):not(.icon)");
    await saved(async () => (await childNames("fd-orders")).join() === "Get orders,List users");
    expect(await childNames("fd-users")).toContain("List users");
    const sel = await selection();
    expect(sel).toHaveLength(1);
    expect(sel[0]).not.toBe("rq-list");
  });

  it("projects never drag", async () => {
    const p = await rect(row("pj-billing"));
    await drag({ x: p.left + 60, y: p.y }, { x: p.left + 60, y: p.y - 80 });
    expect(await exists("[data-testid=drop-prompt]")).toBe(false);
    expect(await exists("[data-testid=drag-chip]")).toBe(false);
  });
});

describe("filter", () => {
  it("filters as the user types, steps with the arrows, opens with Enter, and gives back the open rows", async () => {
    const before = await exec<string[]>("return [...document.querySelectorAll('[data-tree-expanded=true]')].map((e) => e.dataset.treeId)");
    await clickRow("pj-shop"); // shut it: the filter must open what it needs on its own
    const openBefore = await exec<string[]>("return [...document.querySelectorAll('[data-tree-expanded=true]')].map((e) => e.dataset.treeId)");
    void before;
    await clickCss("[data-testid=tree-search] input");
    xdo("type", "--delay", "30", "o");
    await pause(150);
    expect(await exec("return document.querySelector('.sb-search-count').textContent")).toBe("2+ chars");
    xdo("type", "--delay", "30", "rders");
    await waitFor(async () => exists(row("rq-orders")));
    expect(await exists(row("rq-create"))).toBe(false);
    xdo("key", "Down");
    await pause(100);
    expect(await exec("return document.querySelector('.search-cursor')?.dataset.treeId")).toBe("fd-orders");
    xdo("key", "Down");
    xdo("key", "Down");
    await pause(100);
    expect(await exec("return document.querySelector('.search-cursor')?.dataset.treeId")).toBe("fd-orders");
    await app.shot("tree-search");
    xdo("key", "Return");
    await pause(100);
    expect(await selection()).toEqual(["fd-orders"]);
    xdo("key", "Escape");
    await pause(200);
    expect(await exec("return document.querySelector('[data-testid=tree-search] input').value")).toBe("");
    const openAfter = await exec<string[]>("return [...document.querySelectorAll('[data-tree-expanded=true]')].map((e) => e.dataset.treeId)");
    expect(openAfter).toEqual(openBefore);
    await pause(200);
    xdo("type", "--delay", "30", "zzzz");
    await pause(200);
    expect(await exec("return document.querySelector('.sb-search-count').textContent")).toBe("No matches");
    xdo("key", "Escape");
  });

  it("Ctrl+Shift+F focuses the filter with its text selected, also with the panel collapsed", async () => {
    await clickCss("[data-testid=tree-area]");
    await clickCss(".sb-collapse");
    await pause(400);
    expect(await exec("return document.querySelector('[data-testid=sidebar]').classList.contains('is-collapsed')")).toBe(true);
    xdo("key", "ctrl+shift+f");
    await pause(300);
    expect(await exec("return document.activeElement?.classList.contains('sb-search-input')")).toBe(true);
    expect(await exec("return !document.querySelector('[data-testid=sidebar]').classList.contains('is-collapsed')")).toBe(true);
  });
});

describe("project dialog", () => {
  it("create mode needs a name and stores it trimmed", async () => {
    xdo("key", "Escape");
    await clickCss("[data-testid=sb-new-project]");
    await waitFor(async () => exists("[data-testid=project-dialog]"));
    expect(await exec("return document.querySelector('[data-testid=pd-create]').disabled")).toBe(true);
    expect(await exec("return document.querySelector('[data-testid=pd-create]').title")).toBe("A project name is required");
    xdo("type", "--delay", "20", "  Payments  ");
    await clickCss("[data-testid=pd-add-url]");
    await clickCss("[data-testid=pd-add-auth]");
    expect(await exec("return [...document.querySelectorAll('[data-testid=pd-url] input:not([type=radio])')].map((i) => i.value)")).toEqual(["URL 1", ""]);
    await pause(300);
    await app.shot("project-dialog");
    await clickCss("[data-testid=pd-create]");
    expect(await exists("[data-testid=project-dialog]")).toBe(false);
    await saved(async () => (await stored()).some((p) => p.name === "Payments" && (p.tokens as unknown[]).length === 1));
  });

  it("edit mode writes on blur, Escape puts back and closes", async () => {
    await clickCss("[data-testid=sb-env]");
    await waitFor(async () => exists("[data-testid=project-dialog]"));
    expect(await exec("return document.querySelector('.pd-box').getBoundingClientRect().width <= 720")).toBe(true);
    await clickCss("[data-testid=pd-name]");
    xdo("key", "ctrl+a");
    xdo("type", "--delay", "20", "Payments v2");
    xdo("key", "Return");
    await saved(async () => (await stored()).some((p) => p.name === "Payments v2"));
    await clickCss("[data-testid=pd-name]");
    xdo("type", "--delay", "20", "xyz");
    xdo("key", "Escape");
    await pause(200);
    expect(await exists("[data-testid=project-dialog]")).toBe(false);
    await pause(1200);
    expect((await stored()).some((p) => p.name === "Payments v2")).toBe(true);
  });
});

describe("rail and narrow window", () => {
  it("collapses to the rail; its buttons act without reopening", async () => {
    await clickCss(".sb-collapse");
    await pause(400);
    expect(await exec("return document.querySelector('[data-testid=sidebar]').classList.contains('is-collapsed')")).toBe(true);
    await clickCss("[data-testid=rail-history]");
    expect(await exec("return document.querySelector('[data-testid=sidebar]').classList.contains('is-collapsed')")).toBe(true);
    expect(await exec("return document.querySelector('[data-testid=app]').dataset.historyOpen")).toBe("true");
    // The drawer opens over the panel; close it before pressing the rail again.
    await clickCss("[data-testid=history-close]");
    await pause(400);
    expect(await exists("[data-testid=history-drawer]")).toBe(false);
    await pointTo(18, 400);
    await pause(200);
    await app.shot("tree-rail");
    xdo("click", "1");
    await pause(400);
    expect(await exec("return document.querySelector('[data-testid=sidebar]').classList.contains('is-collapsed')")).toBe(false);
  });

  it("reads at 720×480 in the light theme", async () => {
    await exec("document.documentElement.dataset.theme = 'light'");
    xdo("windowsize", winId(), "720", "480");
    await pause(800);
    await openRow("pj-shop");
    await openRow("fd-users");
    await pointTo(100, 200);
    await pause(300);
    await app.shot("tree-narrow-light");
    xdo("windowsize", winId(), "1200", "760");
  });
});
