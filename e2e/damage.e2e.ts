import { spawnSync } from "node:child_process";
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
