// A menu trigger's tooltip in the real window, with the real pointer: shown on hover, gone
// while its menu is open (it would stand over the first entry), back once the menu closes.
import { spawnSync } from "node:child_process";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { appWindows, seedWorkspace, startApp, waitFor, windowTitled, type RunningApp } from "./support/app";

let app: RunningApp;
const pause = (ms: number) => new Promise((r) => setTimeout(r, ms));
const xdo = (...args: string[]) => spawnSync("xdotool", args, { encoding: "utf8" }).stdout;
const exec = <T>(body: string, ...args: unknown[]) => app.session.execute<T>(body, ...args);
const exists = (css: string) => exec<boolean>(`return !!document.querySelector(${JSON.stringify(css)})`);
const row = (id: string) => `[data-tree-id="${id}"]`;

const seed = [
  {
    id: "pj-shop",
    type: "project",
    name: "Shop API",
    baseUrls: [{ id: "bu-1", name: "Prod", value: "https://shop.example.com" }],
    tokens: [],
    variables: [],
    children: [
      { id: "fd-users", type: "folder", name: "Users", children: [] },
      { id: "rq-health", type: "request", name: "Health", method: "GET", endpoint: "/health" },
    ],
  },
];

interface Box {
  id: string;
  title: string;
  x: number;
  y: number;
  w: number;
  h: number;
}

/** The program's visible X windows, placed on the screen. */
function windows(): Box[] {
  return appWindows(app)
    .filter((w) => w.size !== "")
    .map(({ id, title, size, x, y }) => {
      const [w, h] = size.split("x").map(Number);
      return { id, title, x, y, w, h };
    });
}
const main = () => windowTitled(windows(), "Mirevox");
// The tooltip is a window of its own.
const tooltips = () => windows().filter((w) => w.title !== "Mirevox");

async function clientBox(css: string): Promise<{ x: number; y: number; w: number; h: number }> {
  return exec("const r = document.querySelector(arguments[0]).getBoundingClientRect(); return { x: r.left, y: r.top, w: r.width, h: r.height };", css);
}

/** Moves the real pointer over an element, `dx` px right of its centre, once the page has seen it there. */
async function pointAt(css: string, dx = 0): Promise<void> {
  const r = await clientBox(css);
  await exec("window.__moved = false; addEventListener('mousemove', () => (window.__moved = true), { once: true, capture: true })");
  xdo("mousemove", "--window", main().id, String(Math.round(r.x + r.w / 2 + dx)), String(Math.round(r.y + r.h / 2)));
  await waitFor(() => exec<boolean>("return window.__moved"));
}

/**
 * Rests the pointer on an element until its tooltip shows. The toolkit asks the page for a
 * tooltip only as the pointer moves, and the page answers for the element under it a moment
 * later: arriving over an element takes a second move.
 */
async function hover(css: string): Promise<Box> {
  await pointAt(css);
  for (let i = 0; i < 5; i++) {
    await pointAt(css, i % 2 ? -1 : 1);
    const tip = await waitFor(async () => tooltips()[0], 2000).catch(() => undefined);
    if (tip) return tip;
  }
  throw new Error(`no tooltip over ${css}`);
}

interface MenuCase {
  name: string;
  trigger: string;
  first: string;
  prepare?: () => Promise<void>;
}

const cases: MenuCase[] = [
  { name: "title bar's Data menu", trigger: "[data-testid=titlebar-data]", first: ".mv-dd-menu [role=option]" },
  { name: "title bar's Help menu", trigger: "[data-testid=titlebar-help]", first: ".mv-dd-menu [role=option]" },
  {
    name: "tree's Add folder or request",
    trigger: `${row("fd-users")} [aria-label='Add folder or request']`,
    first: ".mv-dd-menu [role=option]",
    prepare: async () => {
      // The row's buttons slide out from the three dots, which show while the row is hovered.
      await pointAt(`${row("fd-users")} .tree-name`);
      await waitFor(() => exec<boolean>("return document.querySelector(arguments[0]).getBoundingClientRect().width > 0", `${row("fd-users")} .row-dots`));
      await pointAt(`${row("fd-users")} .row-dots`);
      xdo("click", "1");
      await waitFor(() => exists(`${row("fd-users")} .row-actions.is-open`));
    },
  },
  {
    name: "request's base URL arrow",
    trigger: ".mv-pop-arrow[data-tour='request.baseUrl']",
    first: ".mv-pop-menu .mv-pop-head",
    prepare: async () => {
      await pointAt(`${row("rq-health")} .tree-name`);
      xdo("click", "1");
      await waitFor(() => exists(".mv-pop-arrow[data-tour='request.baseUrl']"));
    },
  },
];

beforeAll(async () => {
  app = await startApp();
  await seedWorkspace(app, seed, "pj-shop");
  xdo("windowactivate", "--sync", main().id);
  await pointAt(`${row("pj-shop")} .tree-name`);
  xdo("click", "1");
  await waitFor(() => exists(row("fd-users")));
});

afterEach(async () => {
  // A case that failed leaves its menu open.
  if (await exists(".mv-dd-menu, .mv-pop-menu")) xdo("key", "Escape");
  await waitFor(async () => !(await exists(".mv-dd-menu, .mv-pop-menu")));
  // Off every trigger, so the next case starts without a tooltip.
  xdo("mousemove", "--window", main().id, "400", "500");
  await waitFor(async () => tooltips().length === 0);
});

afterAll(async () => {
  await app?.stop();
});

describe("a menu trigger's tooltip", () => {
  for (const { name, trigger, first, prepare } of cases) {
    it(`stands over nothing while the ${name} is open, and comes back once it closes`, async () => {
      await prepare?.();
      const shown = await hover(trigger);
      xdo("click", "1");
      await waitFor(() => exists(first));
      const win = main();
      const entry = await clientBox(first);
      // Moves the toolkit and the page both see: a tooltip the page still has comes back on one
      // of them, after the toolkit's hover delay.
      const seen: (Box & { overEntry: boolean })[] = [];
      for (const dx of [1, -1, 1]) {
        await pointAt(trigger, dx);
        await pause(1000);
        const tips = tooltips();
        for (const t of tips) {
          const overEntry = t.x < win.x + entry.x + entry.w && t.x + t.w > win.x + entry.x && t.y < win.y + entry.y + entry.h && t.y + t.h > win.y + entry.y;
          seen.push({ ...t, overEntry });
        }
        // The screen as the user sees it: with the tooltip if one shows.
        if (tips.length > 0 || dx === -1) await app.shot(`menutip-${name.replace(/\W+/g, "-")}`);
        if (tips.length > 0) break;
      }
      expect(seen).toEqual([]);
      xdo("key", "Escape");
      await waitFor(async () => !(await exists(first)));
      const back = await hover(trigger);
      expect(back.w).toBe(shown.w);
    });
  }

  it("takes down a tooltip already standing when the menu opens under a still pointer", async () => {
    const trigger = "[data-testid=titlebar-data]";
    await hover(trigger);
    // A click the page gets without the toolkit seeing it, which would hide the tooltip.
    await app.session.click(await app.session.find(trigger));
    await waitFor(() => exists(".mv-dd-menu [role=option]"));
    await waitFor(async () => tooltips().length === 0);
  });
});
