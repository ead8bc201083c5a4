import { spawn, spawnSync } from "node:child_process";
import { join } from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import { appWindows, clickWhenReady, seedWorkspace, startApp, waitFor, type RunningApp } from "./support/app";

let app: RunningApp | undefined;

afterAll(async () => {
  await app?.stop();
});

function sql(db: string, text: string): string {
  const r = spawnSync("sqlite3", [db, text], { encoding: "utf8" });
  if (r.status !== 0) throw new Error(r.stderr);
  return r.stdout.trim();
}

async function loaded(running: RunningApp): Promise<void> {
  await waitFor(() =>
    running.session.execute<boolean>(
      "return !!document.querySelector('[data-testid=main-area]') && !document.querySelector('[data-testid=splash]')",
    ),
    45000,
  );
}

describe("a database damaged outside the program", () => {
  it("shows what the load could not place, says so in one message, and stores it where it is shown", async () => {
    app = await startApp();
    await loaded(app);
    const home = app.home;
    await app.stop({ keepHome: true });
    // Written with sqlite3, which checks no foreign keys: a cycle of folders, a request whose
    // folder is gone and whose headers are not a list.
    const db = join(home, "data", "MirevoxApp", "db.sqlite");
    sql(
      db,
      `INSERT INTO kl_project(id, workspace_id, name, sort_order) VALUES ('pj-d', 'ws-default', 'Shop', 0);
       INSERT INTO kl_node(id, project_id, parent_id, kind, name, sort_order) VALUES
         ('fd-a', 'pj-d', 'fd-b', 'FOLDER', 'Loop A', 0), ('fd-b', 'pj-d', 'fd-a', 'FOLDER', 'Loop B', 1),
         ('rq-o', 'pj-d', 'fd-gone', 'REQUEST', 'Orphan', 2);
       INSERT INTO kl_request(node_id, method, endpoint, headers_json)
         VALUES ('rq-o', 'GET', '/orphan', '[{"key":"Authorization","value":"Bearer abc');`,
    );

    app = await startApp({ home });
    const running = app;
    const dialog = await waitFor(async () => appWindows(running).find((w) => w.size !== "1200x760")?.id, 45000);
    await app.shot("load-damage-message");
    spawnSync("xdotool", ["windowactivate", "--sync", dialog, "key", "Return"]);
    await waitFor(async () => !appWindows(running).some((w) => w.size !== "1200x760"));

    // Written as shown, so the next load finds nothing to say.
    await waitFor(async () => sql(db, "SELECT count(*) FROM kl_node WHERE parent_id IS NULL AND id IN ('fd-b', 'rq-o')") === "2", 30000);
    expect(sql(db, "SELECT count(*) FROM kl_node WHERE project_id = 'pj-d'")).toBe("3");
    expect(sql(db, "SELECT headers_json LIKE '%unreadable%Bearer abc%' FROM kl_request WHERE node_id = 'rq-o'")).toBe("1");
    expect(sql(db, "SELECT extras_json FROM kl_project WHERE id = 'pj-d'")).not.toContain("recoveredOnLoad");
  }, 180000);

  it("says once that the saved layout was damaged before it writes a sound one over it", async () => {
    await app?.stop();
    app = await startApp();
    await loaded(app);
    await seedWorkspace(app, [{ id: "pj-s", type: "project", name: "Shop",
      children: [{ id: "rq-s", type: "request", name: "List", method: "GET", endpoint: "/list" }] }], "pj-s");
    const home = app.home;
    await app.stop({ keepHome: true });
    const db = join(home, "data", "MirevoxApp", "db.sqlite");
    const stored = () => sql(db, "SELECT value FROM meta WHERE key = 'session:ws-default'");
    sql(db, `INSERT OR REPLACE INTO meta(key, value) VALUES ('session:ws-default', '{"tabs":[{"id":"t1"')`);

    app = await startApp({ home });
    let running = app;
    const dialog = await waitFor(async () => appWindows(running).find((w) => w.size !== "1200x760")?.id, 45000);
    await app.shot("session-damage-message");
    expect(stored()).toBe('{"tabs":[{"id":"t1"');
    spawnSync("xdotool", ["windowactivate", "--sync", dialog, "key", "Return"]);
    await waitFor(async () => !appWindows(running).some((w) => w.size !== "1200x760"));

    // The first change writes a readable layout; the next start restores it without a word.
    await clickWhenReady(app, '[data-tree-id="pj-s"]');
    await clickWhenReady(app, '[data-tree-id="rq-s"]');
    await waitFor(async () => stored().includes('"rq-s"'), 30000);
    expect(() => JSON.parse(stored())).not.toThrow();
    await app.stop({ keepHome: true });

    app = await startApp({ home });
    running = app;
    await loaded(app);
    await waitFor(() => running.session.execute<boolean>(
      "return document.querySelector('[data-testid=request-pane]')?.getAttribute('data-request-id') === 'rq-s'"), 30000);
    // A message the restore asked for is on screen before a later call's answer comes back.
    await app.session.evaluate("window.__MIREVOX__.core.invoke('app_info', {})");
    expect(appWindows(running).filter((w) => w.size !== "1200x760")).toEqual([]);
  }, 240000);
});

/** The shell's message box, seen and closed; the page's text is checked where it is made. */
async function acceptBox(running: RunningApp, shot: string): Promise<void> {
  const box = await waitFor(async () => appWindows(running).find((w) => w.size !== "1200x760")?.id, 45000);
  await running.shot(shot);
  spawnSync("xdotool", ["windowactivate", "--sync", box, "key", "Return"]);
  await waitFor(async () => !appWindows(running).some((w) => w.size !== "1200x760"));
}

/** A data folder that a run of the program has set up, with the program stopped. */
async function stoppedHome(): Promise<{ home: string; db: string }> {
  await app?.stop();
  app = await startApp();
  await loaded(app);
  const home = app.home;
  await app.stop({ keepHome: true });
  return { home, db: join(home, "data", "MirevoxApp", "db.sqlite") };
}

describe("damage the load used to pass over in silence", () => {
  it("keeps project variables it cannot read as one named \"unreadable\", and says so", async () => {
    const { home, db } = await stoppedHome();
    sql(db, `INSERT INTO kl_project(id, workspace_id, name, extras_json, sort_order) VALUES ('pj-x', 'ws-default', 'Shop', '[broken', 0);`);

    app = await startApp({ home });
    await acceptBox(app, "load-damage-extras-message");
    // The save that follows the message stores the text where the page shows it.
    await waitFor(async () => sql(db, "SELECT extras_json FROM kl_project WHERE id = 'pj-x'").includes('"name":"unreadable"'), 30000);
    const extras = JSON.parse(sql(db, "SELECT extras_json FROM kl_project WHERE id = 'pj-x'"));
    expect(extras.variables).toEqual([{ id: "unreadable", name: "unreadable", scope: "project", secret: false, value: "[broken" }]);
  }, 180000);

  // A whole document before a zero byte is still only part of what is stored.
  it.each([
    ["is not UTF-8 text", "7B2274223A22FF227D", "utf8"],
    ["holds a zero byte after a whole document", "7B2274616273223A5B5D7D00FF", "zero"],
  ])("says a saved layout that %s was damaged before it writes over it", async (_what, hex, shot) => {
    const { home, db } = await stoppedHome();
    const stored = () => sql(db, "SELECT hex(value) FROM meta WHERE key = 'session:ws-default'");
    sql(db, `INSERT OR REPLACE INTO meta(key, value) VALUES ('session:ws-default', CAST(x'${hex}' AS TEXT))`);

    app = await startApp({ home });
    const running = app;
    await waitFor(async () => appWindows(running).find((w) => w.size !== "1200x760")?.id, 45000);
    expect(stored()).toBe(hex);
    await acceptBox(app, `session-damage-${shot}-message`);
  }, 180000);
});

describe("another program holding the database", () => {
  it("says which save failed, that another program holds the database and that the save is retried", async () => {
    await app?.stop();
    app = await startApp();
    await loaded(app);
    await seedWorkspace(app, [{ id: "pj-l", type: "project", name: "Shop",
      children: [{ id: "rq-l", type: "request", name: "List orders", method: "GET", endpoint: "/orders" }] }], "pj-l");
    const running = app;
    const db = join(app.home, "data", "MirevoxApp", "db.sqlite");
    await clickWhenReady(app, '[data-tree-id="pj-l"]');
    await clickWhenReady(app, '[data-tree-id="rq-l"]');
    await waitFor(() => running.session.execute<boolean>(
      "return document.querySelector('[data-testid=request-pane]')?.getAttribute('data-request-id') === 'rq-l'"), 30000);
    // Recorded; the session's own notice, which may come too while the lock is held, is not shown.
    await app.session.execute(
      "window.__alerts = []; const a = window.alert; window.alert = (t) => { window.__alerts.push(String(t)); if (!String(t).startsWith('Your open tabs')) a(t); };",
    );

    // The sqlite3 shell takes the write lock and says so before the save starts.
    const holder = spawn("sqlite3", [db], { stdio: ["pipe", "pipe", "inherit"] });
    let said = "";
    holder.stdout.on("data", (chunk: Buffer) => (said += chunk.toString()));
    holder.stdin.write("BEGIN IMMEDIATE;\nSELECT 'held';\n");
    try {
      await waitFor(async () => said.includes("held"), 15000);
      // WebDriver's own keys, typed at the end of the endpoint.
      await app.session.execute(
        "const el = document.querySelector('[data-testid=endpoint]'); el.focus(); const r = document.createRange(); r.selectNodeContents(el); r.collapse(false); const s = getSelection(); s.removeAllRanges(); s.addRange(r);",
      );
      const field = await app.session.find("[data-testid=endpoint]");
      const typed = await fetch(`${app.session.base}/session/${app.session.id}/element/${field}/value`, {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ text: "?page=2" }),
      });
      expect(typed.ok).toBe(true);
      await waitFor(() => running.session.execute<boolean>("return !!document.querySelector('[role=tab][aria-selected=true] [data-testid=tab-dirty]')"));
      await clickWhenReady(app, "[data-testid=save-button]");
      await acceptBox(running, "save-locked");
      const alerts = await running.session.execute<string[]>("return window.__alerts");
      expect(alerts.find((text) => !text.startsWith("Your open tabs"))).toBe(
        "Could not save the request “List orders”: another program is using the Mirevox database and holds it locked (“database is locked”). " +
          "Mirevox tries the save again by itself; if it keeps failing, close the other program (an open sqlite3 session, say) " +
          "and click “Not saved — retry” at the bottom right of the window.",
      );
    } finally {
      holder.stdin.end("ROLLBACK;\n.quit\n");
    }
    // Retried once the other program lets go.
    await waitFor(async () => sql(db, "SELECT endpoint FROM kl_request WHERE node_id = 'rq-l'") === "/orders?page=2", 60000);
  }, 240000);
});
