// Every screen usable in the real window: layers opened from layers stand above them,
// Escape closes one layer at a time, menus reach their last entry, every title-bar button
// can be pressed at 720×480, and the French screens show no English left over.
import { spawnSync } from "node:child_process";
import { readdirSync, readFileSync, statSync } from "node:fs";
import { createServer, type Server } from "node:http";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { appWindows, clickWhenReady, exists as existsIn, repoRoot, seedWorkspace, startApp, waitAppReady, waitFor, type RunningApp } from "./support/app";

let server: Server;
let port = 0;
let app: RunningApp;

const js = (value: unknown) => JSON.stringify(value);
const exists = (css: string) => existsIn(app, css);
const pause = (ms: number) => new Promise((r) => setTimeout(r, ms));
const xdotool = (...args: string[]) => spawnSync("xdotool", args, { encoding: "utf8" });

const click = (css: string) => clickWhenReady(app, css);

/** The element the window shows at the centre of the first match of `css` is that element or inside it. */
const onTopAtCentre = (css: string) =>
  app.session.execute<boolean>(
    `const el = document.querySelector(${js(css)}); if (!el) return false;
     const r = el.getBoundingClientRect();
     const x = r.left + r.width / 2, y = r.top + r.height / 2;
     if (x < 0 || y < 0 || x >= innerWidth || y >= innerHeight) return false;
     const hit = document.elementFromPoint(x, y);
     return !!hit && (hit === el || el.contains(hit));`,
  );

const key = (name: string) => {
  const main = appWindows(app).find((w) => w.title === "Mirevox");
  if (main) xdotool("windowactivate", "--sync", main.id);
  xdotool("key", name);
};

/** Clicks a request's row, opening its project first when the row is not shown. */
async function openRequest(projectId: string, requestId: string): Promise<void> {
  await waitFor(() => exists(`[data-tree-id="${projectId}"]`));
  if (!(await exists(`[data-tree-id="${requestId}"]`))) await click(`[data-tree-id="${projectId}"]`);
  await click(`[data-tree-id="${requestId}"]`);
  await waitFor(async () => (await app.session.execute<string>("return document.querySelector('[data-testid=request-pane]')?.dataset.requestId")) === requestId);
}

const waitReady = () => waitAppReady(app);

function seedProjects() {
  return [
    {
      id: "pj-screens",
      type: "project",
      name: "Screens",
      baseUrls: [{ id: "bu-loop", name: "Loopback", value: `http://127.0.0.1:${port}` }],
      variables: [{ id: "vr-jeton", name: "jeton", value: "abc", scope: "project" }],
      children: [
        { id: "rq-items", type: "request", name: "Items", method: "GET", endpoint: "/items", headers: [], params: [] },
        {
          id: "rq-filtre",
          type: "request",
          name: "Filtre",
          method: "POST",
          endpoint: "/items?a=1&b={{jeton}}",
          headers: [{ id: "h1", key: "X-Trace", value: "1", enabled: true }],
          params: [
            { id: "p1", key: "a", value: "1", enabled: true },
            { id: "p2", key: "b", value: "{{jeton}}", enabled: true },
            { id: "p3", key: "c", value: "3", enabled: false },
          ],
        },
      ],
    },
    {
      id: "pj-tabs",
      type: "project",
      name: "Onglets",
      children: Array.from({ length: 12 }, (_, i) => ({ id: `rq-tab-${i}`, type: "request", name: `Requête numéro ${i}`, method: "GET", endpoint: `/n/${i}` })),
    },
  ];
}

beforeAll(async () => {
  const body = JSON.stringify(Array.from({ length: 400 }, (_, i) => ({ id: i, name: `item ${i}` })));
  server = createServer((req, res) => {
    req.resume();
    req.on("end", () => {
      res.writeHead(200, { "Content-Type": "application/json" });
      res.end(body);
    });
  });
  await new Promise<void>((ok) => server.listen(0, "127.0.0.1", () => ((port = (server.address() as { port: number }).port), ok())));
  app = await startApp();
  await waitReady();
  await seedWorkspace(app, seedProjects(), "pj-screens");
}, 120000);

afterAll(async () => {
  await app?.stop();
  server?.close();
});

describe("layers", () => {
  it("opens the reader and the colour menu above a history detail; Escape closes one layer at a time", async () => {
    await openRequest("pj-screens", "rq-items");
    await click("[data-testid=send-button]");
    await waitFor(async () => !(await exists("[data-testid=request-pane][data-sending]")) && (await exists("[data-testid=response-status]")));
    await click("[data-testid=sb-history]");
    await click("[data-testid=history-row]");
    await waitFor(() => exists("[data-testid=history-detail] [data-testid=response-status]"));
    await click("[data-testid=history-detail] [data-testid=response-fullscreen]");
    await waitFor(() => exists("[data-testid=fullscreen]"));
    await pause(400);
    await app.shot("screens-history-reader");
    expect(await onTopAtCentre("[data-testid=fullscreen-close]")).toBe(true);
    key("Escape");
    await waitFor(async () => !(await exists("[data-testid=fullscreen]")));
    expect(await exists("[data-testid=history-detail]")).toBe(true);

    await click("[data-testid=history-detail] [data-tour='response.colour']");
    await waitFor(() => exists(".mv-dd-menu"));
    await pause(300);
    await app.shot("screens-history-colour-menu");
    expect(await onTopAtCentre(".mv-dd-menu .mv-dd-item:last-child")).toBe(true);
    key("Escape");
    await waitFor(async () => !(await exists(".mv-dd-menu")));
    expect(await exists("[data-testid=history-detail]")).toBe(true);
    key("Escape");
    await waitFor(async () => !(await exists("[data-testid=history-detail]")));
    expect(await exists("[data-testid=history-drawer]")).toBe(true);
    key("Escape");
    await waitFor(async () => !(await exists("[data-testid=history-drawer]")));
  });

  it("reaches About at the foot of the Help menu", async () => {
    await click("[data-testid=titlebar-help]");
    await waitFor(() => exists(".mv-dd-menu"));
    await pause(300);
    await app.shot("screens-help-menu");
    expect(await onTopAtCentre(".mv-dd-menu .mv-dd-item:last-child")).toBe(true);
    key("Escape");
  });
});

const mainWindow = () => appWindows(app).find((w) => w.title === "Mirevox")!;

async function resize(width: number, height: number): Promise<void> {
  xdotool("windowsize", "--sync", mainWindow().id, String(width), String(height));
  await waitFor(async () => (await app.session.execute<number>("return innerWidth")) === width);
  await pause(400);
}

/** The title-bar buttons whose own centre shows something else (the drag area, the window's edge). */
async function coveredTitleBarButtons(): Promise<string[]> {
  return app.session.execute<string[]>(
    `return [...document.querySelectorAll('[data-testid=titlebar] button')].filter((b) => {
       const r = b.getBoundingClientRect();
       const x = r.left + r.width / 2, y = r.top + r.height / 2;
       const hit = x >= 0 && x < innerWidth ? document.elementFromPoint(x, y) : null;
       return !hit || !(hit === b || b.contains(hit));
     }).map((b) => b.getAttribute('aria-label') || b.textContent)`,
  );
}

describe("a small window", () => {
  it("keeps every title-bar button pressable and the URL field usable at 720×480", async () => {
    await openRequest("pj-screens", "rq-items");
    await click("[data-testid=send-button]");
    await waitFor(async () => !(await exists("[data-testid=request-pane][data-sending]")) && (await exists("[data-testid=response-status]")));
    await resize(720, 480);
    await app.shot("screens-720x480");
    expect(await coveredTitleBarButtons()).toEqual([]);
    // A menu taller than the window scrolls to its last entry.
    await click("[data-testid=titlebar-help]");
    await waitFor(() => exists(".mv-dd-menu"));
    await app.session.execute("const m = document.querySelector('.mv-dd-menu'); m.scrollTop = m.scrollHeight");
    await pause(200);
    await app.shot("screens-720x480-help-menu");
    expect(await onTopAtCentre(".mv-dd-menu .mv-dd-item:last-child")).toBe(true);
    key("Escape");
    await waitFor(async () => !(await exists(".mv-dd-menu")));
    // The URL field (base-URL badge and endpoint) keeps room to read and type a path.
    expect(await app.session.execute<number>("return document.querySelector('[data-testid=url-bar] .mv-url').getBoundingClientRect().width")).toBeGreaterThan(180);
    expect(await onTopAtCentre("[data-testid=send-button]")).toBe(true);
    // The editor scrolled to its end shows its last control, and the response panel ends
    // inside the pane: nothing is cut off below where no scrolling reaches.
    await app.session.execute("const b = document.querySelector('.mv-editor-body'); b.scrollTop = b.scrollHeight");
    await pause(200);
    expect(await onTopAtCentre(".mv-editor-body .mv-kv-add")).toBe(true);
    expect(
      await app.session.execute<number>(
        "return document.querySelector('.mv-request-bottom').getBoundingClientRect().bottom - document.querySelector('.mv-request-pane').getBoundingClientRect().bottom",
      ),
    ).toBeLessThanOrEqual(0);

    await click("[data-testid=titlebar-settings]");
    await waitFor(() => exists("[data-testid=settings-page]"));
    await pause(300);
    await app.shot("screens-720x480-settings");
    expect(await onTopAtCentre("[data-testid=settings-close]")).toBe(true);
    key("Escape");
    await waitFor(async () => !(await exists("[data-testid=settings-page]")));

    await click("[data-testid=sb-history]");
    await click("[data-testid=history-row]");
    await waitFor(() => exists("[data-testid=history-detail] [data-testid=response-status]"));
    await pause(300);
    await app.shot("screens-720x480-history-detail");
    for (const css of ["[data-testid=history-detail-x]", "[data-testid=history-detail] [data-testid=response-fullscreen]", "[data-testid=history-detail] [data-tour='response.colour']"]) {
      expect(await onTopAtCentre(css), css).toBe(true);
    }
    key("Escape");
    key("Escape");
    await waitFor(async () => !(await exists("[data-testid=history-drawer]")));
    await resize(1200, 760);
  });

  it("scrolls the active tab into view in a full tab strip", async () => {
    const inView = () =>
      app.session.execute<boolean>(
        `const tab = document.querySelector('[data-testid=request-tabs] [role=tab][aria-selected=true]'); const strip = document.querySelector('[data-testid=request-tabs]');
         if (!tab || !strip) return false; const a = tab.getBoundingClientRect(), b = strip.getBoundingClientRect();
         return a.width > 0 && a.left >= b.left - 1 && a.right <= b.right + 1;`,
      );
    for (let i = 0; i < 12; i++) await openRequest("pj-tabs", `rq-tab-${i}`);
    await pause(600);
    await app.shot("screens-tab-strip");
    expect(await inView()).toBe(true);
    await openRequest("pj-screens", "rq-items");
    await waitFor(inView, 3000);
    await openRequest("pj-tabs", "rq-tab-11");
    await waitFor(inView, 3000);
    // A restart restores the tabs with the last one active.
    await pause(1500);
    await app.session.execute("location.reload()");
    await pause(300);
    await waitReady();
    await waitFor(() => exists("[data-testid=request-tabs] [role=tab][aria-selected=true]"));
    await pause(1000);
    await app.shot("screens-tab-strip-restored");
    expect(await inView()).toBe(true);

    // Folding the active tab's group, scrolling away, then asking to see the request again.
    await click('[data-testid=tab-group][data-project-id="pj-tabs"] [data-testid=tab-group-head]');
    await pause(400);
    await app.session.execute("document.querySelector('[data-testid=request-tabs]').scrollLeft = 0");
    await click("[data-testid=crumbs-locate]");
    await pause(800);
    await app.shot("screens-tab-strip-located");
    expect(await inView()).toBe(true);
    expect(await app.session.execute<number[]>("return [...document.querySelectorAll('.mv-tab-track-inner')].map((el) => el.scrollLeft)")).toEqual([0, 0]);
  });
});

// ---- French ---------------------------------------------------------------------------------

interface EnglishText {
  key: string;
  pattern: RegExp;
}

function leaves(node: unknown, path: string, out: Map<string, unknown>): Map<string, unknown> {
  if (typeof node === "string") out.set(path, node);
  else if (node && typeof node === "object") {
    const obj = node as Record<string, unknown>;
    if (typeof obj.one === "string" || typeof obj.other === "string") {
      for (const [k, v] of Object.entries(obj)) if (typeof v === "string") out.set(`${path}#${k}`, v);
    } else for (const [k, v] of Object.entries(obj)) leaves(v, path ? `${path}.${k}` : k, out);
  }
  return out;
}

/** The catalogue's English texts that have a different French twin, as whole-text patterns. */
async function englishTexts(): Promise<EnglishText[]> {
  const src = join(repoRoot, "src");
  const walk = (dir: string): string[] =>
    readdirSync(dir).flatMap((name) => {
      const full = join(dir, name);
      if (statSync(full).isDirectory()) return walk(full);
      return /\.tsx?$/.test(name) && !name.includes(".test.") && readFileSync(full, "utf8").includes("registerMessages(") ? [full] : [];
    });
  for (const file of walk(src)) await import(file);
  const { messages } = await import(join(src, "i18n/catalog.ts"));
  const en = leaves(messages.en, "", new Map());
  const fr = leaves(messages.fr, "", new Map());
  const french = new Set([...fr.values()]);
  const out: EnglishText[] = [];
  for (const [key, text] of en) {
    if (typeof text !== "string" || fr.get(key) === text || french.has(text)) continue;
    const literal = text.replace(/\{[A-Za-z0-9_]+\}/g, " ");
    // Too little of its own to tell a language by: "{a} · {b}", "OK".
    if (!/[A-Za-z]{3}/.test(literal)) continue;
    const source = text
      .split(/(\{[A-Za-z0-9_]+\})/)
      .map((part) => (/^\{[A-Za-z0-9_]+\}$/.test(part) ? ".+?" : part.replace(/[.*+?^${}()|[\]\\]/g, "\\$&").replace(/\s+/g, "\\s+")))
      .join("");
    out.push({ key, pattern: new RegExp(`^${source}$`) });
  }
  return out;
}

/** Every visible text on screen: text nodes, tooltips, placeholders and accessible names. */
const visibleTexts = () =>
  app.session.execute<string[]>(
    `const out = new Set();
     const norm = (s) => s.replace(/\\s+/g, " ").trim();
     for (const el of document.body.querySelectorAll("*")) {
       // What the server sent and what the user typed are not the interface's texts.
       if (el.closest(".monaco-editor, pre, input, textarea, .tree-name, .mv-url, [data-testid=vp-value]")) continue;
       const r = el.getBoundingClientRect();
       if (r.width === 0 && r.height === 0) continue;
       const cs = getComputedStyle(el);
       if (cs.visibility === "hidden" || cs.display === "none") continue;
       for (const n of el.childNodes) if (n.nodeType === 3 && norm(n.textContent)) out.add(norm(n.textContent));
       for (const a of ["title", "placeholder", "aria-label"]) if (el.getAttribute(a)) out.add(norm(el.getAttribute(a)));
     }
     for (const el of document.querySelectorAll("input[placeholder], textarea[placeholder], input[title], input[aria-label]")) {
       for (const a of ["title", "placeholder", "aria-label"]) if (el.getAttribute(a)) out.add(norm(el.getAttribute(a)));
     }
     return [...out];`,
  );

describe("in French", () => {
  let english: EnglishText[] = [];
  const found = new Map<string, string>();

  async function look(screen: string): Promise<void> {
    await pause(250);
    for (const text of await visibleTexts()) {
      const hit = english.find((e) => e.pattern.test(text));
      if (hit) found.set(`${screen}: ${text}`, hit.key);
      // Dates and times written the English way.
      if (/\b(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d{1,2}\b|\d (AM|PM)\b/.test(text)) found.set(`${screen}: ${text}`, "date");
    }
  }

  beforeAll(async () => {
    english = await englishTexts();
    expect(english.length).toBeGreaterThan(500);
    await app.session.execute("localStorage.setItem('mirevox.language', 'fr'); location.reload()");
    await pause(300);
    await waitReady();
    await waitFor(async () => (await app.session.execute<string>("return document.documentElement.lang")) === "fr");
  }, 60000);

  it("walks the screens and finds no English text of the catalogue left", async () => {
    await openRequest("pj-screens", "rq-filtre");
    await click("[data-testid=send-button]");
    await waitFor(async () => !(await exists("[data-testid=request-pane][data-sending]")) && (await exists("[data-testid=response-status]")));
    // The project's variable is shown as defined wherever it is referenced.
    expect(await app.session.execute<string[]>("return [...document.querySelectorAll('[data-var-chip=jeton]')].map((c) => c.className)")).toEqual(["mv-chip", "mv-chip"]);
    await look("main");
    await app.shot("screens-fr-main");
    for (const tab of ["body", "headers", "auth", "settings", "params"]) {
      await click(`[data-testid=sub-tab-${tab}]`);
      await look(`request ${tab}`);
    }
    for (const tab of ["headers", "cookies", "body"]) {
      await click(`[data-testid=response-tab-${tab}]`);
      await look(`response ${tab}`);
    }
    await click("[data-testid=response-fullscreen]");
    await look("reader");
    key("Escape");
    await waitFor(async () => !(await exists("[data-testid=fullscreen]")));

    // The dots show on hover; the press itself is what matters here.
    await app.session.execute(`document.querySelector('[data-tree-id="rq-filtre"] .row-dots').click()`);
    await look("row actions");
    key("Escape");

    for (const [opener, screen] of [
      ["[data-testid=titlebar-data]", "data menu"],
      ["[data-testid=titlebar-help]", "help menu"],
    ]) {
      await click(opener);
      await waitFor(() => exists(".mv-dd-menu"));
      await look(screen);
      // The longer French texts still leave the last entry (About, for Help) in reach.
      expect(await onTopAtCentre(".mv-dd-menu .mv-dd-item:last-child"), screen).toBe(true);
      key("Escape");
      await waitFor(async () => !(await exists(".mv-dd-menu")));
    }

    // The agent prompt, from the Help menu's entry for it.
    await click("[data-testid=titlebar-help]");
    await waitFor(() => exists(".mv-dd-menu"));
    await app.session.execute(`[...document.querySelectorAll('.mv-dd-menu .mv-dd-item')].find((b) => b.textContent.includes("Générer depuis votre backend")).click()`);
    await waitFor(() => exists("[data-testid=agent-prompt-text]"));
    await look("agent prompt");
    key("Escape");
    await waitFor(async () => !(await exists("[data-testid=agent-prompt-text]")));

    await click("[data-testid=sb-history]");
    await waitFor(() => exists("[data-testid=history-row]"));
    await look("history drawer");
    await app.shot("screens-fr-history-drawer");
    await click("[data-testid=history-row]");
    await waitFor(() => exists("[data-testid=history-detail]"));
    await look("history detail");
    key("Escape");
    key("Escape");
    await waitFor(async () => !(await exists("[data-testid=history-drawer]")));

    // Each: what opens it, what shows once it is open, and what leaves when Escape closes it.
    const layers: [string, string, string, string][] = [
      ["request history", "[data-testid=request-history-button]", "[data-testid=request-history-row]", "[data-testid=request-history-drawer]"],
      ["open requests", "[data-testid=open-requests-button]", "[data-testid=open-requests-drawer]", "[data-testid=open-requests-drawer]"],
      ["project dialog", "[data-testid=sb-env]", ".sb-backdrop", ".sb-backdrop"],
      ["variables page", "[data-testid=sb-variables]", "[data-testid=variables-page]", "[data-testid=variables-page]"],
      ["workspaces page", "[data-testid=titlebar-manage-workspaces]", "[data-testid=workspace-detail]", "[data-testid=workspaces-page]"],
      ["database dialog", "[data-testid=titlebar-connection]", ".mv-db-backdrop", ".mv-db-backdrop"],
    ];
    for (const [screen, opener, shown, layer] of layers) {
      await click(opener);
      await waitFor(() => exists(shown));
      await look(screen);
      key("Escape");
      await waitFor(async () => !(await exists(layer)));
    }

    await click("[data-testid=titlebar-settings]");
    await waitFor(() => exists("[data-testid=settings-page]"));
    const sections = await app.session.execute<string[]>("return [...document.querySelectorAll('[data-section]')].map((b) => b.dataset.section)");
    for (const section of sections) {
      await click(`[data-section="${section}"]`);
      await look(`settings ${section}`);
    }
    // The licence notices, opened from About over the page: one Escape closes them alone.
    await click('[data-section="about"]');
    await app.session.execute(`[...document.querySelectorAll("[data-testid=settings-page] button")].find((b) => b.textContent.trim() === "Voir").click()`);
    await waitFor(() => exists("[data-testid=licenses-scroll]"));
    await look("licences");
    key("Escape");
    await waitFor(async () => !(await exists("[data-testid=licenses-scroll]")));
    expect(await exists("[data-testid=settings-page]")).toBe(true);
    key("Escape");
    await waitFor(async () => !(await exists("[data-testid=settings-page]")));

    expect(Object.fromEntries(found)).toEqual({});
  });

  it("keeps every title-bar button pressable at 720×480 in French too, with a long workspace name", async () => {
    const renamed = await app.session.evaluate(
      `window.__MIREVOX__.core.invoke('local_workspaces_list').then((list) => window.__MIREVOX__.core.invoke('local_workspace_update', { workspaceId: list[0].id, name: "Espace de travail de l’équipe facturation" }))`,
    );
    expect(renamed.ok).toBe(true);
    await click("[data-testid=titlebar-reload]");
    await waitFor(async () => (await app.session.execute<string>("return document.querySelector('.mv-tb-ws')?.textContent ?? ''")).startsWith("Espace"));
    await resize(720, 480);
    await app.shot("screens-fr-720x480");
    expect(await coveredTitleBarButtons()).toEqual([]);
    await resize(1200, 760);
  });
});
