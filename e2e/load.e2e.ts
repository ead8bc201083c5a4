// The bridge on a busy machine: calls answered long after they were made, big texts both
// ways and malformed arguments, with every processor kept busy by burners the test starts.
import { spawn, spawnSync, type ChildProcess } from "node:child_process";
import { createServer, type Server } from "node:http";
import { cpus } from "node:os";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { appPid, appWindows, exists, startApp, waitFor, type RunningApp } from "./support/app";

// WebKit lets the script context it reads the page's messages in go after 10 s unused.
const HOLD_MS = 12000;
const BIG = 10 << 20;

let app: RunningApp;
let server: Server;
let port = 0;
const burners: ChildProcess[] = [];

function stopBurners() {
  for (const b of burners.splice(0)) b.kill("SIGKILL");
}

beforeAll(async () => {
  process.once("exit", stopBurners);
  const big = "x".repeat(BIG);
  server = createServer((req, res) => {
    req.resume();
    setTimeout(() => res.end(big), req.url === "/slow" ? HOLD_MS : 0);
  });
  await new Promise<void>((ok) => server.listen(0, "127.0.0.1", ok));
  port = (server.address() as { port: number }).port;
  for (let i = 0; i < 2 * cpus().length; i++) {
    burners.push(spawn("sh", ["-c", "while :; do :; done"], { stdio: "ignore" }));
  }
  // WebKit's allocator gives way to the system's, which fills what is freed: a string the
  // engine frees while another still holds it shows at once instead of some time later.
  process.env.Malloc = "1";
  process.env.MALLOC_PERTURB_ = "165";
  app = await startApp();
  delete process.env.Malloc;
  delete process.env.MALLOC_PERTURB_;
  // The start itself is slow with every processor taken.
  await waitFor(async () => (await exists(app, "[data-testid=main-area]")) && !(await exists(app, "[data-testid=splash]")), 100000);
  // So are scripts in the page: only a hang should stop them (bounds here and below are for
  // hangs only, with room for a machine several times busier).
  await fetch(`${app.session.base}/session/${app.session.id}/timeouts`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ script: 400000 }),
  });
}, 600000);

afterAll(async () => {
  stopBurners();
  await app?.stop();
  await new Promise<void>((ok) => server?.close(() => ok()));
});

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

describe("under load", () => {
  it("answers calls held past the script engine's idle time, then big and malformed calls, and lives", async () => {
    const pid = appPid(app);
    expect(pid).toBeDefined();
    // Two calls left waiting, a dialog and a slow server's 10 MB, with nothing else crossing
    // the bridge meanwhile.
    await app.session.execute(`const api = window.__MIREVOX__;
      const settled = (p) => p.then((v) => ({ ok: true, v }), (e) => ({ ok: false, e: String(e) }));
      window.__held = Promise.all([
        settled(api.dialog.message("held", {})),
        settled(api.core.invoke("proxy_request", { args: { url: "http://127.0.0.1:${port}/slow", method: "GET" } }).then((r) => r.body.length)),
      ]);
      return 1`);
    const dialog = await waitFor(async () => appWindows(app).find((w) => w.size !== "1200x760")?.id, 30000);
    await sleep(HOLD_MS + 500);
    spawnSync("xdotool", ["windowactivate", "--sync", dialog, "key", "Return"]);
    await waitFor(async () => appWindows(app).every((w) => w.id !== dialog), 30000);
    const held = await app.session.evaluate("window.__held");
    expect(held).toEqual({ ok: true, value: [{ ok: true, v: true }, { ok: true, v: BIG }] });

    const storm = await app.session.evaluate<{ size: number; refused: string[] }>(`(async () => {
      const api = window.__MIREVOX__.core;
      const big = "\\u00e9\\u{1F30D}x".repeat(2500000);
      const project = { id: "pj-big", type: "project", name: "big", children: [
        { id: "rq-big", type: "request", name: "r", method: "POST", endpoint: "/", body: big, bodyType: "text" }] };
      const deep = "[".repeat(100000) + "]".repeat(100000);
      const refusal = (p) => p.then(() => "answered", (e) => String(e).slice(0, 80));
      const [, loaded, ...refused] = await Promise.all([
        api.invoke("local_data_save", { workspaceId: null, projects: [project] }),
        api.invoke("local_data_get", { workspaceId: null }),
        refusal(api.invoke("local_workspace_delete", { workspaceId: 0 })),
        refusal(api.invoke("local_workspace_update", { workspaceId: big })),
        refusal(api.invoke("local_workspace_update", undefined, '{"workspaceId":' + deep + "}")),
        refusal(api.invoke("local_data_save", undefined, '{"workspaceId":null,"projects":' + deep + "}")),
      ]);
      const projects = Array.isArray(loaded) ? loaded : loaded.projects;
      return { size: projects.find((p) => p.id === "pj-big").children[0].body === big ? big.length : -1, refused };
    })()`);
    expect(storm.ok, String(storm.error)).toBe(true);
    expect(storm.value?.size).toBe(10000000);
    expect(storm.value?.refused.every((r) => r !== "answered")).toBe(true);
    expect(appPid(app)).toBe(pid);
    expect((await app.session.evaluate("window.__MIREVOX__.core.invoke('app_info', {})")).ok).toBe(true);
  }, 600000);
});
