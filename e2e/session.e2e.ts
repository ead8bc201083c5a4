import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startApp, waitFor, type RunningApp } from "./support/app";

// Session restore across a relaunch on the same data folder, the Workspaces page and the
// Database dialog, in the real window.

let app: RunningApp;
let home = "";
const pause = (ms: number) => new Promise((r) => setTimeout(r, ms));

const seed = [
  {
    id: "pj-shop",
    type: "project",
    name: "Shop API",
    baseUrls: [],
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
        ],
      },
    ],
  },
];

const doc = {
  version: 1,
  tabs: [
    { id: "rq-list", requestId: "rq-list", projectId: "pj-shop" },
    { id: "rq-create", requestId: "rq-create", projectId: "pj-shop" },
  ],
  activeTabId: "rq-create",
  tabUi: { "rq-create": { subTab: "headers" } },
  activeIds: { project: "pj-shop", request: "rq-create", urlId: null, tokenId: null, focusId: "rq-create" },
  expansion: ["pj-shop", "fd-users"],
  selection: { ids: ["rq-create"], anchor: "rq-create" },
  drafts: [],
  dirty: { "rq-create": { endpoint: "/users/restored-edit" } },
  responseMeta: { "rq-create": { status: 201, elapsed: 12, headers: [["content-type", "application/json"]], contentType: "application/json" } },
};

async function invoke<T>(cmd: string, args: unknown): Promise<T> {
  const r = await app.session.evaluate<T>(`window.__MIREVOX__.core.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)})`);
  if (!r.ok) throw new Error(String(r.error));
  return r.value as T;
}
const exec = <T>(body: string, ...args: unknown[]) => app.session.execute<T>(body, ...args);
const exists = (css: string) => exec<boolean>(`return !!document.querySelector(${JSON.stringify(css)})`);
const text = (css: string) => exec<string>(`const e = document.querySelector(${JSON.stringify(css)}); return e ? e.textContent : ""`);
const click = (css: string) => exec(`document.querySelector(${JSON.stringify(css)}).click()`);
const row = (id: string) => `[data-tree-id="${id}"]`;
const selection = () => exec<string[]>("return [...document.querySelectorAll('.tree-item.selected')].map((e) => e.dataset.treeId)");
const endpoint = () => exec<string>("const e = document.querySelector('[data-testid=endpoint]'); return e ? (e.value ?? e.textContent) : ''");
const saveEnabled = () => exec<boolean>("const b = document.querySelector('[data-testid=save-button]'); return !!b && !b.disabled");
// React tracks an input's value through its own setter.
const typeInto = (css: string, value: string) =>
  exec(
    `const e = document.querySelector(arguments[0]);
     const set = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(e), "value").set;
     set.call(e, arguments[1]); e.dispatchEvent(new Event("input", { bubbles: true }));`,
    css,
    value,
  );
const listed = () => invoke<{ id: string; name: string }[]>("local_workspaces_list", {});

async function ready(): Promise<void> {
  await waitFor(async () => exists("[data-testid=sidebar]"), 15000);
  await waitFor(async () => !(await exists("[data-testid=splash]")), 10000);
}

async function relaunch(localStorage?: Record<string, string>): Promise<void> {
  await app.stop({ keepHome: true });
  app = await startApp({ home, localStorage });
  await ready();
}

beforeAll(async () => {
  app = await startApp();
  home = app.home;
  await ready();
  await invoke("local_data_save", { workspaceId: null, projects: seed });
  await invoke("local_session_save", { workspaceId: null, session: doc });
  await relaunch();
}, 60000);

afterAll(async () => {
  await app?.stop();
});

describe("session restore", () => {
  it("brings back rows, selection, the active tab, its unsaved edit and its last response line", async () => {
    await waitFor(async () => exists(row("rq-create")), 10000);
    expect(await exec<string>(`return document.querySelector('${row("fd-users")}').dataset.treeExpanded`)).toBe("true");
    expect(await selection()).toEqual(["rq-create"]);
    await waitFor(async () => (await endpoint()) === "/users/restored-edit" || null, 8000);
    expect(await saveEnabled()).toBe(true);
    await waitFor(async () => (await text("[data-testid=main-area]")).includes("Response from a previous session") || null, 5000);
    await app.shot("session-restored");
  });

  it("writes the restored state back only after a change, under the open workspace", async () => {
    const before = await invoke<Record<string, unknown>>("local_session_get", { workspaceId: null });
    expect(before).toEqual(doc);
    await click(row("rq-list"));
    const after = await waitFor(async () => {
      const d = await invoke<{ selection: { ids: string[] }; dirty: Record<string, unknown> }>("local_session_get", { workspaceId: null });
      return d.selection.ids[0] === "rq-list" ? d : null;
    }, 5000);
    expect(Object.keys(after.dirty)).toEqual(["rq-create"]);
  });

  it("with restoring off starts clean, and its first change replaces the stored document", async () => {
    await relaunch({ "mirevox.restoreSession": "false" });
    await pause(800);
    expect(await selection()).toEqual([]);
    expect(await exists("[data-testid=main-empty]")).toBe(true);
    await click(row("pj-shop"));
    // The old unsaved edit can no longer come back once restoring is turned on again.
    await waitFor(async () => {
      const d = await invoke<{ dirty: Record<string, unknown> }>("local_session_get", { workspaceId: null });
      return Object.keys(d.dirty).length === 0 || null;
    }, 5000);
    await exec(`localStorage.setItem("mirevox.restoreSession", "true")`);
  });
});

describe("workspaces page", () => {
  it("creates, renames, duplicates and deletes, as local_workspaces_list reads back", async () => {
    await waitFor(async () => exists("[data-testid=titlebar-manage-workspaces]"), 8000);
    await click("[data-testid=titlebar-manage-workspaces]");
    await waitFor(async () => exists("[data-testid=workspaces-page]"));
    await click("[data-testid=workspaces-new]");
    await waitFor(async () => exists("[data-testid=workspace-new-name]"));
    await typeInto("[data-testid=workspace-new-name]", "Billing");
    await click("[data-testid=workspace-new-create]");
    await waitFor(async () => (await listed()).some((w) => w.name === "Billing") || null);
    await waitFor(async () => (await text("[data-testid=workspaces-notice]")).includes("Created “Billing”.") || null);

    // The detail now shows Billing: rename it through the inline field.
    await exec(
      `const e = document.querySelector('.mv-wsp-name');
       e.dispatchEvent(new FocusEvent("focusin", { bubbles: true }));
       const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
       set.call(e, "Billing v2"); e.dispatchEvent(new Event("input", { bubbles: true }));
       // The window may not hold the keyboard focus under the driver: end the edit by hand.
       e.dispatchEvent(new FocusEvent("focusout", { bubbles: true }));`,
    );
    await waitFor(async () => (await listed()).some((w) => w.name === "Billing v2") || null);
    // The name is stored before the page has read the list back; until then its actions are off.
    await waitFor(() => exec<boolean>("const b = document.querySelector('[data-testid=workspaces-duplicate]'); return !!b && !b.disabled"));

    await click("[data-testid=workspaces-duplicate]");
    await waitFor(async () => (await listed()).some((w) => w.name === "Billing v2 (copy)") || null);
    await waitFor(async () => (await text("[data-testid=workspaces-notice]")).includes("Duplicated") || null);
    await app.shot("workspaces-page");

    await click("[data-testid=workspace-delete-start]");
    await waitFor(async () => exists("[data-testid=workspace-delete-input]"));
    await typeInto("[data-testid=workspace-delete-input]", "  billing V2 ");
    await pause(200);
    await app.shot("workspaces-delete-armed");
    await click("[data-testid=workspace-delete-confirm]");
    await waitFor(async () => !(await listed()).some((w) => w.name === "Billing v2") || null);
    const names = (await listed()).map((w) => w.name);
    expect(names).toContain("Billing v2 (copy)");
    expect(names).not.toContain("Billing v2");
    await exec(`document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }))`);
    await waitFor(async () => !(await exists("[data-testid=workspaces-page]")) || null);
  });
});

describe("database dialog", () => {
  it("shows the database path and tests the local connection", async () => {
    await click("[data-testid=titlebar-connection]");
    await waitFor(async () => exists("[data-testid=db-manager]"));
    const path = await waitFor(async () => {
      const p = await text("[data-testid=db-path]");
      return p.startsWith("/") ? p : null;
    });
    expect(path).toBe(`${home}/data/MirevoxApp/db.sqlite`);
    await click("[data-testid=db-test]");
    await waitFor(async () => (await text("[data-testid=db-test-result]")).includes("Local backend reachable") || null);
    await app.shot("database-dialog");
    await click("[data-testid=db-tab-remote]");
    await waitFor(async () => exists("[data-testid=db-remote]"));
    await app.shot("database-remote");
  });
});
