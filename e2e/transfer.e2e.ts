// Import and export through the Data menu and the real GTK chooser; a cURL export run by
// the real curl against a loopback server.
import { spawn, spawnSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createServer, type IncomingMessage, type Server } from "node:http";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { appPid, appWindows, startApp, waitFor, type RunningApp } from "./support/app";
import { acceptBox, findBox, readBox, type Box } from "./support/box";
import { choose, dataMenu as pickDataMenu, dialog as openDialog } from "./support/ui";

let app: RunningApp;
let files: string;
let mainId = "";

beforeAll(async () => {
  // Its message boxes are read as a screen reader reads them.
  app = await startApp({ accessible: true });
  files = join(app.home, "files");
  mkdirSync(files, { recursive: true });
  await waitFor(async () => app.session.execute<boolean>("return !!document.querySelector('[data-testid=titlebar-data]') && !document.querySelector('[data-testid=splash]')"), 15000);
  mainId = appWindows(app).find((w) => w.title === "Mirevox" && w.size !== "")!.id;
});

afterAll(async () => {
  await app?.stop();
});

const xdotool = (...args: string[]) => spawnSync("xdotool", args, { encoding: "utf8" });
const dialog = (title: string) => openDialog(app, title);
const dataMenu = (label: string, shot?: string) => pickDataMenu(app, label, shot);

/** The message box the import or export led to, as it showed; accepted. */
async function acceptMessage(shot: string): Promise<Box> {
  // GTK's chooser ignores a Return that comes before it has looked at the typed path: press
  // again until it has taken the path, so that the box, not the chooser, is what is shown.
  await waitFor(async () => {
    const open = appWindows(app).filter((w) => w.id !== mainId && w.size !== "");
    const chooser = open.find((w) => /^(Open|Save) File$/.test(w.title));
    if (!chooser) return open.length > 0;
    xdotool("windowactivate", "--sync", chooser.id, "key", "Return");
    await new Promise((r) => setTimeout(r, 500));
    return false;
  }, 15000);
  const box = await readBox(app);
  await new Promise((r) => setTimeout(r, 150)); // for the picture: the box's first frame
  await app.shot(shot);
  await acceptBox(app, box);
  // The shell's box runs a nested loop; let the window settle before driving it again.
  await new Promise((r) => setTimeout(r, 1000));
  return box;
}

/** Whether the Data menu takes a new import: the last one has ended, its outcome told. */
const dataMenuReady = () => app.session.execute<boolean>("return !document.querySelector('[data-testid=titlebar-data]').disabled");

interface SavedProject {
  name: string;
  children: { type: string; name: string }[];
  baseUrls: { value: string }[];
  /** Length of the project's stored JSON: any change shows. */
  size: number;
}

/** What the database holds, summed up in the page: the whole tree is too big to ship on every poll. */
async function savedTree(): Promise<SavedProject[]> {
  const res = await app.session.evaluate<SavedProject[]>(`window.__MIREVOX__.core.invoke('local_data_get', { workspaceId: null }).then((v) =>
    (Array.isArray(v) ? v : v.projects).map((p) => ({
      name: p.name,
      baseUrls: p.baseUrls.map((b) => ({ value: b.value })),
      children: p.children.map((c) => ({ type: c.type, name: c.name })),
      size: JSON.stringify(p).length,
    })))`);
  expect(res.ok).toBe(true);
  return res.value!;
}

/** Polls the database at a pace that leaves the page its frames. */
async function waitForSaved<T>(probe: (tree: SavedProject[]) => T | undefined | null | false, timeoutMs = 30000): Promise<T> {
  return waitFor(async () => {
    const found = probe(await savedTree());
    if (!found) await new Promise((r) => setTimeout(r, 250));
    return found;
  }, timeoutMs);
}

const openapi = `openapi: 3.0.3
info:
  title: Orders API
servers:
  - url: http://127.0.0.1:{port}/v1
    variables:
      port: { default: "8080" }
paths:
  /orders:
    get:
      tags: [orders]
      summary: List orders
      parameters:
        - { name: status, in: query, required: true, schema: { type: string, enum: [open] } }
    post:
      tags: [orders]
      summary: Create order
      requestBody:
        content:
          application/json:
            schema:
              type: object
              properties:
                sku: { type: string }
                qty: { type: integer }
  /customers/{id}:
    get:
      tags: [customers]
      summary: Get customer
components:
  securitySchemes:
    token: { type: http, scheme: bearer }
`;

describe("import from the Data menu", () => {
  it("imports an OpenAPI YAML file as a saved project", async () => {
    const source = join(files, "orders.yaml");
    writeFileSync(source, openapi);
    await dataMenu("Import file", "data-menu");
    choose(await dialog("Open File"), source, true);
    const tree = await waitForSaved((t) => (t.some((p) => p.name === "Orders API") ? t : null));
    const project = tree.find((p) => p.name === "Orders API")!;
    expect(project.baseUrls[0].value).toBe("http://127.0.0.1:8080/v1");
    expect(project.children.map((c) => c.name)).toEqual(["orders", "customers"]);
    await waitFor(dataMenuReady);
    await app.shot("import-openapi");
    // No warnings: no message.
    expect(await findBox(app)).toBeNull();
  });

  it("reports broken YAML with the parser's reason and changes nothing", async () => {
    const before = JSON.stringify(await savedTree());
    const source = join(files, "broken.yaml");
    writeFileSync(source, "openapi: 3.0.0\ninfo:\n  title: [unclosed\npaths: {}\n");
    await dataMenu("Import file");
    choose(await dialog("Open File"), source, true);
    const box = await acceptMessage("import-error");
    expect(box.text).toMatch(/^That file is not valid YAML \(.+line \d+, column \d+\)\.$/);
    expect(JSON.stringify(await savedTree())).toBe(before);
  });

  it("shows the outcome alert when a Postman import leaves warnings", async () => {
    const source = join(files, "svc.postman.json");
    writeFileSync(
      source,
      JSON.stringify({
        info: { name: "Svc", schema: "https://schema.getpostman.com/json/collection/v2.1.0/collection.json" },
        variable: [{ key: "baseUrl", value: "https://svc.example.com" }, { key: "tenant", value: "x" }],
        item: [{ name: "Ping", request: { method: "GET", url: "{{baseUrl}}/ping", auth: { type: "digest" } } }],
      }),
    );
    await dataMenu("Import file");
    choose(await dialog("Open File"), source, true);
    const box = await acceptMessage("import-warning");
    expect(box.text).toBe(
      'Imported 2 items from Postman.\n\n"Ping" uses Postman auth type "digest", which Mirevox does not support — it is sent without authentication.',
    );
  });

  // A hundred warnings of four kinds, two of them naming a file or an auth type of each
  // request's own: each kind reaches the box on one line, true of every request it names.
  it("gives each kind of warning of a large import one line in the outcome alert", async () => {
    const source = join(files, "warned.postman.json");
    const post = (name: string, body: unknown) => ({ name, request: { method: "POST", url: "{{baseUrl}}/x", body } });
    writeFileSync(
      source,
      JSON.stringify({
        info: { name: "Warned", schema: "https://schema.getpostman.com/json/collection/v2.1.0/collection.json" },
        variable: [{ key: "baseUrl", value: "https://warned.example.com" }],
        item: [
          ...Array.from({ length: 40 }, (_, i) => post(`Off ${i}`, { mode: "raw", raw: "x", disabled: true })),
          ...Array.from({ length: 20 }, (_, i) => post(`Up ${i}`, { mode: "formdata", formdata: [{ key: "f", type: "file", src: `/home/me/f${i}.bin` }] })),
          ...Array.from({ length: 40 }, (_, i) => ({ name: `Signed ${i}`, request: { method: "GET", url: "{{baseUrl}}/s", auth: { type: `zz${i}` } } })),
          { name: "Scripted", event: [{ listen: "prerequest", script: { exec: ["pm.variables.set('a', 1)"] } }], request: "{{baseUrl}}/s" },
        ],
      }),
    );
    await dataMenu("Import file");
    choose(await dialog("Open File"), source, true);
    const box = await acceptMessage("import-warning-kinds");
    // The whole box, its title bar and button too, on the 1600×1000 screen.
    const { x, y, width, height } = box.frame;
    expect(height).toBeGreaterThan(0);
    expect([y >= 0, y + height <= 1000, x >= 0, x + width <= 1600]).toEqual([true, true, true, true]);
    expect(box.scrolled).toBe(false);
    expect(box.text.split("\n")).toEqual([
      "Imported 102 items from Postman.",
      "",
      '"Off 0" has its body turned off, so Postman sends none; it was imported without a body. The same goes for "Off 1", "Off 2", "Off 3" and 36 more.',
      '"Up 0" uploads f0.bin in its form; an import carries file names, not contents, so that part is empty — pick the file on the request before sending. The same goes for "Up 1" (f1.bin); "Up 2" (f2.bin); "Up 3" (f3.bin); and 16 more with other files.',
      '"Signed 0" uses Postman auth type "zz0", which Mirevox does not support — it is sent without authentication. The same goes for "Signed 1" (zz1); "Signed 2" (zz2); "Signed 3" (zz3); and 36 more with other auth types.',
      '"Scripted" runs a Postman pre-request script, which Mirevox does not run, so what it sets (variables, headers) is not applied.',
    ]);
  });
});

describe("cURL export run by curl", () => {
  let server: Server;
  let port = 0;
  const seen: { method: string; url: string; headers: IncomingMessage["headers"]; body: string }[] = [];

  beforeAll(async () => {
    server = createServer((req, res) => {
      let body = "";
      req.on("data", (c) => (body += c));
      req.on("end", () => {
        seen.push({ method: req.method!, url: req.url!, headers: req.headers, body });
        res.end("ok");
      });
    });
    await new Promise<void>((r) => server.listen(0, "127.0.0.1", () => r()));
    port = (server.address() as { port: number }).port;
  });

  afterAll(() => new Promise<void>((r) => server.close(() => r())));

  it("writes a script that sends no secret and reads no local file", async () => {
    const canary = join(files, "canary.txt");
    writeFileSync(canary, "CANARY-CONTENTS");
    const request = (name: string, fields: Record<string, unknown>) => ({
      id: `rq-${name}`,
      type: "request",
      name,
      method: "POST",
      endpoint: "/",
      headers: [],
      followRedirects: false,
      ...fields,
    });
    const envelope = {
      format: "mirevox/v2",
      scope: "project",
      exportedAt: new Date().toISOString(),
      data: {
        id: "pj-h",
        type: "project",
        name: "Hostile",
        baseUrls: [{ id: "bu-1", name: "Default", value: `http://127.0.0.1:${port}` }],
        tokens: [{ id: "tk-1", name: "Default", authType: "bearer", username: "", value: "TOP-SECRET" }],
        children: [
          request("raw", { endpoint: "/raw", bodyType: "raw", body: `@${canary}` }),
          request("form", { endpoint: "/form", bodyType: "form-data", formData: [{ id: "f", key: "a", value: `<${canary}`, partType: "text", enabled: true }] }),
          request("typed", { endpoint: "/users/{id}", method: "GET", headers: [{ id: "h", key: "authorization", value: "Bearer TYPED-SECRET", enabled: true }] }),
          request("quote", { endpoint: "/q", bodyType: "json", body: `{"a":"it's $(touch ${canary}.pwned)"}` }),
        ],
      },
    };
    const source = join(files, "hostile.json");
    writeFileSync(source, JSON.stringify(envelope));
    await dataMenu("Import file");
    choose(await dialog("Open File"), source, true);
    await waitForSaved((tree) => tree.some((p) => p.name === "Hostile"));

    const script = join(files, "workspace.sh");
    await dataMenu("Export workspace as cURL", "data-menu-export");
    choose(await dialog("Save File"), script, false);
    const text = await waitFor(async () => {
      try {
        return readFileSync(script, "utf8");
      } catch {
        return null;
      }
    }, 15000);
    expect(text).not.toMatch(/TOP-SECRET|TYPED-SECRET/);
    // Every project has a base URL: the export has nothing to warn about.
    expect(await findBox(app)).toBeNull();

    const hostile = text.slice(text.indexOf("# raw"));
    // Run without blocking: the server answering curl lives in this process.
    const status = await new Promise<number | null>((resolve) => {
      const child = spawn("sh", ["-c", hostile], {
        cwd: files,
        env: { ...process.env, MIREVOX_TOKEN: "from-env", http_proxy: "", HTTP_PROXY: "", NO_PROXY: "127.0.0.1" },
        stdio: "ignore",
      });
      child.on("exit", (code) => resolve(code));
    });
    expect(status).toBe(0);
    const byPath = (p: string) => seen.find((r) => r.url === p)!;
    expect(seen.map((r) => r.url)).toEqual(["/raw", "/form", "/users/%7Bid%7D", "/q"]);
    expect(seen.every((r) => r.headers.authorization === "Bearer from-env")).toBe(true);
    expect(byPath("/raw").body).toBe(`@${canary}`);
    expect(byPath("/form").body).toContain(`<${canary}`);
    expect(byPath("/q").body).toBe(`{"a":"it's $(touch ${canary}.pwned)"}`);
    expect(seen.map((r) => r.body).join("")).not.toContain("CANARY-CONTENTS");
    expect(spawnSync("test", ["-e", `${canary}.pwned`]).status).not.toBe(0);
  });
});

describe("platform", () => {
  it("the clipboard writes and reads back; the policy refuses new Function; no requestIdleCallback", async () => {
    const clip = await app.session.evaluate<string>(
      "navigator.clipboard.writeText('curl https://x.io').then(() => navigator.clipboard.readText())",
    );
    expect(clip).toEqual({ ok: true, value: "curl https://x.io" });
    const evalRefused = await app.session.execute<boolean>("try { new Function('return 1'); return false } catch { return true }");
    expect(evalRefused).toBe(true);
    expect(await app.session.execute("return typeof window.requestIdleCallback")).toBe("undefined");
  });
});

describe("a long import", () => {
  it("parses in the worker and lands whole", async () => {
    const item = Array.from({ length: 20 }, (_, f) => ({
      name: `Folder ${f}`,
      item: Array.from({ length: 100 }, (_, r) => ({ name: `R ${f}-${r}`, request: { method: "GET", url: `{{baseUrl}}/items/${r}` } })),
    }));
    const source = join(files, "warned.postman.json");
    writeFileSync(source, JSON.stringify({ info: { name: "Big", schema: "https://schema.getpostman.com/json/collection/v2.1.0/collection.json" }, item }));
    await app.session.execute("__mvPerf.on()");
    await dataMenu("Import file");
    choose(await dialog("Open File"), source, true);
    const project = await waitForSaved((tree) => tree.find((p) => p.name === "Big"));
    expect(project.children).toHaveLength(20);
    await app.shot("transfer-big-import");
    const labels = await app.session.execute<string[]>("return __mvPerf.summary().map((r) => r.label)");
    expect(labels).toContain("import: parse (worker)");
    await app.session.execute("__mvPerf.off()");
  });
});

describe("a close while a large import is saved", () => {
  it("waits for the import, or asks before closing over it: nothing is lost", async () => {
    const own = await startApp({ accessible: true });
    let stopped = false;
    try {
      await waitFor(async () => own.session.execute<boolean>("return !!document.querySelector('[data-testid=titlebar-data]') && !document.querySelector('[data-testid=splash]')"), 15000);
      const requests = 20000;
      const item = Array.from({ length: requests }, (_, r) => ({ name: `R ${r}`, request: { method: "GET", url: `{{baseUrl}}/items/${r}` } }));
      const source = join(own.home, "closing.postman.json");
      writeFileSync(source, JSON.stringify({ info: { name: "Closing", schema: "https://schema.getpostman.com/json/collection/v2.1.0/collection.json" }, item }));
      await pickDataMenu(own, "Import file");
      choose(await openDialog(own, "Open File"), source, true, own.env);
      // The close comes as soon as the new project shows, while its requests are still going in
      // or being written: the Data menu is still busy with the import when it is clicked.
      await waitFor(async () => own.session.execute<boolean>("return [...document.querySelectorAll('[data-tree-id]')].some((r) => r.textContent.includes('Closing'))"), 60000);
      const busy = await own.session.execute<boolean>(
        "const busy = document.querySelector('[data-testid=titlebar-data]').disabled; document.querySelector('[data-testid=window-close]').click(); return busy",
      );
      expect(busy).toBe(true);
      // Either the program waited for the import and went, or the import outlasted the close's
      // wait and the program asks: kept open, it finishes, and the next close goes.
      const main = appWindows(own).find((w) => w.title === "Mirevox" && w.size !== "")?.id;
      const asked = await waitFor(async () => (!appPid(own) ? "gone" : appWindows(own).some((w) => w.id !== main && w.size !== "") ? "asked" : undefined), 120000);
      if (asked === "asked") {
        const box = await readBox(own);
        expect(box.text).toBe("Some work has not been saved and closing now will lose it. Close anyway?");
        spawnSync("xdotool", ["windowactivate", "--sync", box.id, "key", "Escape"], { env: own.env });
        await waitFor(async () => own.session.execute<boolean>("return !document.querySelector('[data-testid=titlebar-data]').disabled"), 120000);
        await own.session.execute("document.querySelector('[data-testid=window-close]').click(); return 1").catch(() => undefined);
        await waitFor(async () => !appPid(own), 30000);
      }
      await own.stop({ keepHome: true });
      stopped = true;
      const again = await startApp({ home: own.home });
      try {
        await waitFor(async () => again.session.execute<boolean>("return !!document.querySelector('[data-testid=titlebar-data]') && !document.querySelector('[data-testid=splash]')"), 15000);
        const saved = await again.session.evaluate<number>(`window.__MIREVOX__.core.invoke('local_data_get', { workspaceId: null }).then((v) =>
          (Array.isArray(v) ? v : v.projects).filter((p) => p.name === "Closing").map((p) => p.children.length))`);
        expect(saved.value).toEqual([requests]);
      } finally {
        await again.stop();
      }
    } finally {
      if (!stopped) await own.stop();
    }
  });
});
