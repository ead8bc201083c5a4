// A tree row's import and export menu in the real window: a request copied as cURL read back
// from the clipboard, and a file imported into a chosen folder through the GTK chooser.
import { spawnSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { appWindows, startApp, waitFor, type RunningApp } from "./support/app";

let app: RunningApp;
let files: string;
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
      { id: "fd-users", type: "folder", name: "Users", children: [{ id: "rq-list", type: "request", name: "List users", method: "GET", endpoint: "/users?page=2" }] },
      { id: "fd-archive", type: "folder", name: "Archive", children: [] },
    ],
  },
];

async function invoke<T>(cmd: string, args: unknown): Promise<T> {
  const r = await app.session.evaluate<T>(`window.__MIREVOX__.core.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)})`);
  if (!r.ok) throw new Error(String(r.error));
  return r.value as T;
}

type Node = { id: string; name?: string; type: string; endpoint?: string; method?: string; children?: Node[] };
const stored = () => invoke<Node[]>("local_data_get", { workspaceId: null });
const exec = <T>(body: string, ...args: unknown[]) => app.session.execute<T>(body, ...args);
const exists = (css: string) => exec<boolean>(`return !!document.querySelector(${JSON.stringify(css)})`);
const row = (id: string) => `[data-tree-id="${id}"]`;
const winId = () => appWindows(app).find((w) => w.title === "Mirevox" && w.size !== "")!.id;

async function pointAt(css: string): Promise<void> {
  const r = await exec<{ x: number; y: number }>(
    "const r = document.querySelector(arguments[0]).getBoundingClientRect(); return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };",
    css,
  );
  xdo("mousemove", "--window", winId(), String(r.x), String(r.y));
  await pause(60);
}

async function clickCss(css: string): Promise<void> {
  await pointAt(css);
  xdo("click", "1");
  await pause(200);
}

async function openRow(id: string): Promise<void> {
  if (await exists(`${row(id)}[data-tree-expanded=true]`)) return;
  await clickCss(`${row(id)} .tree-name`);
  await waitFor(async () => exists(`${row(id)}[data-tree-expanded=true]`));
  await pause(300);
}

/** Slides a row's buttons out, opens its transfer menu and answers the entry labels. */
async function openTransferMenu(id: string, aria: string): Promise<string[]> {
  // The three-dots button shows while the pointer is over the row.
  await pointAt(`${row(id)} .tree-name`);
  if (await exists(`${row(id)} [aria-label=Actions]`)) await clickCss(`${row(id)} [aria-label=Actions]`);
  await clickCss(`${row(id)} [aria-label='${aria}']`);
  await waitFor(async () => exists(".mv-dd-menu [role=option]"));
  return exec<string[]>("return [...document.querySelectorAll('.mv-dd-menu [role=option] .mv-dd-label')].map((e) => e.textContent)");
}

async function chooseEntry(label: string): Promise<void> {
  const found = await exec<boolean>(
    `const o = [...document.querySelectorAll('.mv-dd-menu [role=option]')].find((o) => o.querySelector('.mv-dd-label')?.textContent === arguments[0]);
     if (o) o.setAttribute('data-e2e-pick', '');
     return !!o;`,
    label,
  );
  expect(found).toBe(true);
  await clickCss(".mv-dd-menu [data-e2e-pick]");
}

beforeAll(async () => {
  app = await startApp();
  files = join(app.home, "files");
  mkdirSync(files, { recursive: true });
  await waitFor(async () => exists("[data-testid=sidebar]"), 15000);
  await waitFor(async () => !(await exists("[data-testid=splash]")), 8000);
  await invoke("local_data_save", { workspaceId: null, projects: seed });
  await exec("location.reload()");
  await waitFor(async () => exists(row("pj-shop")), 15000);
  await waitFor(async () => !(await exists("[data-testid=splash]")), 8000);
  await openRow("pj-shop");
  await openRow("fd-users");
});

afterAll(async () => {
  await app?.stop();
});

describe("row actions", () => {
  it("lets no tooltip of the three dots stand once the row's buttons slide out or back", async () => {
    const dots = `${row("fd-archive")} .row-dots`;
    xdo("windowactivate", "--sync", winId());
    await pointAt(`${row("fd-archive")} .tree-name`);
    // The dots show once the row is hovered.
    await waitFor(() => exec<boolean>("return document.querySelector(arguments[0]).getBoundingClientRect().width > 0", dots));
    await pointAt(dots);
    // The tooltip is a window of its own; its size tells one text from another.
    const tooltip = async () => appWindows(app).find((w) => w.title !== "Mirevox" && w.size !== "");
    const actionsTip = await waitFor(tooltip, 10000);
    // Clicks the page gets without the toolkit seeing them, which would hide the tooltip.
    await app.session.click(await app.session.find(dots));
    await waitFor(() => exists(`${row("fd-archive")} .row-actions.is-open`));
    await pause(800);
    const hideTip = await tooltip();
    expect(hideTip?.size).not.toBe(actionsTip.size);
    await app.session.click(await app.session.find(dots));
    await waitFor(async () => !(await exists(`${row("fd-archive")} .row-actions.is-open`)));
    await pause(800);
    expect((await tooltip())?.size).toBe(actionsTip.size);
  });
});

describe("row transfer menu", () => {
  it("copies a request as cURL with its project's base URL", async () => {
    await exec("return navigator.clipboard.writeText('before')");
    const labels = await openTransferMenu("rq-list", "Import or export this request");
    expect(labels).toEqual(["Copy as cURL", "Export as Mirevox", "Export as Postman", "Export as cURL"]);
    await chooseEntry("Copy as cURL");
    const clip = await waitFor(async () => {
      const r = await app.session.evaluate<string>("navigator.clipboard.readText()");
      return r.ok && r.value !== "before" ? r.value : null;
    });
    expect(clip).toMatch(/^curl '?https:\/\/shop\.example\.com\/users\?page=2/m);
    // The chosen entry does not collapse the folder.
    expect(await exists(`${row("fd-users")}[data-tree-expanded=true]`)).toBe(true);
  });

  it("imports a cURL file into the chosen folder through the chooser", async () => {
    const source = join(files, "create-order.sh");
    writeFileSync(source, "curl -X POST https://shop.example.com/orders -H 'Content-Type: application/json' -d '{\"sku\":\"A1\"}'\n");
    const labels = await openTransferMenu("fd-archive", "Import or export this folder");
    expect(labels.at(-1)).toBe("Import into this folder…");
    await pause(200);
    await app.shot("tree-row-transfer-menu");
    await chooseEntry("Import into this folder…");
    const chooser = await waitFor(async () => appWindows(app).find((w) => w.title === "Open File")?.id, 15000);
    xdo("windowactivate", "--sync", chooser);
    xdo("type", "--delay", "20", "/");
    xdo("key", "ctrl+a");
    xdo("type", "--delay", "20", source);
    xdo("key", "Return");
    const archive = await waitFor(async () => {
      const project = (await stored()).find((p) => p.id === "pj-shop");
      const folder = project?.children?.find((c) => c.id === "fd-archive");
      return folder?.children?.length ? folder : null;
    }, 20000);
    expect(archive.children).toHaveLength(1);
    expect(archive.children![0]).toMatchObject({ type: "request", method: "POST" });
    expect(archive.children![0].endpoint).toBe("/orders");
    // The folder opens and the new row is focused.
    const newId = archive.children![0].id;
    await waitFor(async () => exists(`${row(newId)}.active`));
    expect(await exists(`${row("fd-archive")}[data-tree-expanded=true]`)).toBe(true);
    await pause(300);
    await app.shot("tree-row-import-into");
  });
});
