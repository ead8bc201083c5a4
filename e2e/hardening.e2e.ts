// The bridge, the dialogs and the hand-over as a hostile page, a big answer or a lost
// working directory try them.
import { spawnSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import { createServer, type Server } from "node:http";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { appPid, appWindows, binary, startApp, waitFor, type RunningApp } from "./support/app";

let app: RunningApp;
let server: Server;
let port = 0;
const bodies = new Map<number, string>();
const received: { url: string; body: Buffer }[] = [];
// Requests to /?hold wait here until a test lets them go.
const held: ((text: string) => void)[] = [];

beforeAll(async () => {
  server = createServer((req, res) => {
    const chunks: Buffer[] = [];
    req.on("data", (c: Buffer) => chunks.push(c));
    req.on("end", () => {
      received.push({ url: req.url ?? "", body: Buffer.concat(chunks) });
      if (new URL(req.url ?? "/", "http://x").searchParams.has("hold")) {
        held.push((text) => res.end(text));
        return;
      }
      const bytes = Number(new URL(req.url ?? "/", "http://x").searchParams.get("bytes") ?? 0);
      if (!bodies.has(bytes)) bodies.set(bytes, "x".repeat(bytes));
      res.setHeader("content-type", "text/plain");
      res.end(bodies.get(bytes));
    });
  });
  await new Promise<void>((ok) => server.listen(0, "127.0.0.1", ok));
  port = (server.address() as { port: number }).port;
  app = await startApp();
});

afterAll(async () => {
  await app?.stop();
  await new Promise<void>((ok) => server.close(() => ok()));
});

const invoke = (cmd: string, args: unknown) =>
  app.session.evaluate(`window.__MIREVOX__.core.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)})`);

describe("command names", () => {
  it("are compared whole: a NUL or a lone surrogate makes another name, refused by the ACL", async () => {
    // Written as JavaScript escapes so the page builds the very strings.
    for (const [source, shown] of [
      ["app_info\\u0000xyz", "app_info\u0000xyz"],
      ["app_info\\uD800", "app_info\uFFFD"],
      ["local_meta\\u0000", "local_meta\u0000"],
    ]) {
      const r = await app.session.evaluate(`window.__MIREVOX__.core.invoke("${source}", {})`);
      expect(r, source).toEqual({ ok: false, error: `Command ${shown} not allowed by ACL` });
    }
    expect((await invoke("app_info", {})).ok).toBe(true);
  });

  it("are read whole: a key, command or token cut short by a NUL or a lone surrogate settles no other call", async () => {
    // Any script of the page can learn a call's key and the token as the page's bridge posts
    // the call, through a setter on every object's prototype, and then post messages of its own.
    const r = await app.session.evaluate<{ posted: string[]; refused: string[] }>(`(async () => {
      const api = window.__MIREVOX__.core;
      const handler = window.webkit.messageHandlers.mirevox;
      const text = (e) => String(e && e.message ? e.message : e);
      function holdCall() {
        let seen = null;
        Object.defineProperty(Object.prototype, "q", { configurable: true, set(key) {
          seen = { key, token: this.t };
          Object.defineProperty(this, "q", { value: key, enumerable: true, writable: true, configurable: true });
        } });
        try {
          const answer = api.invoke("proxy_request", { args: { url: "http://127.0.0.1:${port}/?hold", method: "GET" } });
          return { ...seen, answer: answer.then((r) => "answered " + r.body, (e) => "refused " + text(e)) };
        } finally {
          delete Object.prototype.q;
        }
      }
      const forgeries = [
        (h) => ({ q: h.key + "\\u0000x", t: h.token, c: '"app_info"' }),
        (h) => ({ q: h.key + "\\ud800", t: h.token, c: '"app_info"' }),
        (h) => ({ q: h.key + "\\udc00", t: h.token, c: '"app_info"' }),
        (h) => ({ q: h.key, t: h.token, c: '"app_info"\\u0000x' }),
        (h) => ({ q: h.key, t: h.token, c: '"app_info"\\ud800' }),
        (h) => ({ q: h.key, t: h.token + "\\u0000x", c: '"app_info"' }),
        (h) => ({ q: h.key, t: h.token + "\\udbff", c: '"app_info"' }),
      ];
      const posted = [];
      window.__heldAnswers = [];
      for (const forge of forgeries) {
        const h = holdCall();
        window.__heldAnswers.push(h.answer);
        posted.push(await handler.postMessage({ a: "{}", h: "", ...forge(h) }).then(() => "arrived", (e) => "refused " + text(e)));
      }
      // Those under the held call's own key are answered by the refusal.
      const refused = await Promise.all(window.__heldAnswers.slice(3));
      return { posted, refused };
    })()`);
    expect(r.ok, String(r.error)).toBe(true);
    const refusal = "refused Command app_info not allowed by ACL";
    expect(r.value?.posted).toEqual([refusal, refusal, refusal, "arrived", "arrived", "arrived", "arrived"]);
    // The command's name is refused whole, whatever it reads as.
    for (const answer of r.value?.refused ?? []) expect(answer).toMatch(/^refused Command .* not allowed by ACL$/s);
    expect(r.value?.refused).toHaveLength(4);

    // Only now may the held calls get their own answers: the first three were left waiting.
    await waitFor(async () => held.length === 7);
    held.splice(0).forEach((answer) => answer("its own"));
    const answers = await app.session.evaluate<string[]>("Promise.all(window.__heldAnswers)");
    expect(answers.value?.slice(0, 3)).toEqual(["answered its own", "answered its own", "answered its own"]);
    expect((await invoke("app_info", {})).ok).toBe(true);
  });
});

describe("channels", () => {
  it("refuses a channel object the page did not create for the call, and nothing else hears the stream", async () => {
    const r = await app.session.evaluate<{ answer: unknown; heard: number }>(`(async () => {
      const api = window.__MIREVOX__;
      let heard = 0;
      const unlisten = await api.event.listen("probe", () => heard++);
      const attempts = [];
      for (const forged of [{ __mvChannel: 1 }, { __mvChannel: 2 }, { __mvChannel: 999 }]) {
        attempts.push(await api.core.invoke("proxy_request_stream", {
          args: { url: "http://127.0.0.1:${port}/?bytes=10", method: "GET" }, onStream: forged, runId: null,
        }).then(() => "answered", (e) => String(e)));
      }
      await new Promise((r) => setTimeout(r, 200));
      await unlisten();
      return { answer: attempts, heard };
    })()`);
    expect(r.ok).toBe(true);
    expect(r.value?.heard).toBe(0);
    for (const [i, id] of [1, 2, 999].entries()) {
      expect((r.value?.answer as string[])[i]).toBe(
        `invalid args \`onStream\` for command \`proxy_request_stream\`: invalid channel value \`{"__mvChannel":${id}}\``,
      );
    }
    expect(appPid(app)).toBeDefined();
    expect(await app.session.execute("return document.title")).toBe("Mirevox");
  });
});

describe("argument texts", () => {
  it("carry a lone surrogate of a body as U+FFFD instead of failing the call", async () => {
    received.length = 0;
    const r = await app.session.evaluate<{ status: number }>(`window.__MIREVOX__.core.invoke("proxy_request", {
      args: { url: "http://127.0.0.1:${port}/lone", method: "POST", body: "a\\uD800b\\uDC00", bodyMode: "raw" },
    })`);
    expect(r).toMatchObject({ ok: true, value: { status: 200 } });
    expect(received.at(-1)?.body.toString("hex")).toBe(Buffer.from("a\uFFFDb\uFFFD", "utf8").toString("hex"));
  });
});

describe("long argument texts", () => {
  it("go ahead of their call, whole, and keep its place among the calls around it", async () => {
    const r = await app.session.evaluate<{ answers: unknown[]; before: string[]; after: string[]; same: boolean }>(`(async () => {
      const api = window.__MIREVOX__.core;
      // Longer than one slice on the way to the uploader, of characters in two code units each:
      // with and without one more ahead, one of the two texts has a slice end inside a character.
      const body = "Gr\u00fc\u00dfe \u{1F30D} \u540d \u0000 " + "\u00e9".repeat(400000) + "\u{1F30D}".repeat(400000);
      const project = (id, body) => ({ id, type: "project", name: id, children: [
        { id: "rq-" + id, type: "request", name: "r", method: "POST", endpoint: "/", body, bodyType: "text" }] });
      const ids = (loaded) => (Array.isArray(loaded) ? loaded : loaded.projects).map((p) => p.id);
      // None awaited before the next is made: each must see the writes made before it.
      const calls = [
        api.invoke("local_data_save", { workspaceId: null, projects: [project("pj-long", body)] }),
        api.invoke("local_data_get", { workspaceId: null }),
        api.invoke("local_data_save", { workspaceId: null, projects: [project("pj-long", "x" + body)] }),
        api.invoke("local_data_get", { workspaceId: null }),
        api.invoke("local_data_save", { workspaceId: null, projects: [project("pj-short", "short")] }),
        api.invoke("local_data_get", { workspaceId: null }),
      ];
      const [saved, before, savedOdd, beforeOdd, savedAgain, after] = await Promise.all(calls);
      const bodyOf = (loaded) => (Array.isArray(loaded) ? loaded : loaded.projects).find((p) => p.id === "pj-long")?.children[0].body;
      return { answers: [saved, savedOdd, savedAgain], before: ids(before), after: ids(after),
               same: bodyOf(before) === body && bodyOf(beforeOdd) === "x" + body };
    })()`);
    expect(r.ok, String(r.error)).toBe(true);
    const saved = expect.objectContaining({ status: "success" });
    expect(r.value).toMatchObject({ answers: [saved, saved, saved], same: true });
    expect(r.value?.before).toContain("pj-long");
    expect(r.value?.before).not.toContain("pj-short");
    expect(r.value?.after).toContain("pj-short");
  });

  it("made in turns go on their way as they are made, whole and in their place; a short one, or one that fails, too", async () => {
    const r = await app.session.evaluate<{ answers: unknown[]; same: boolean; seen: string[]; failed: string }>(`(async () => {
      const api = window.__MIREVOX__.core;
      const body = "\u00e9".repeat(300000) + "\u{1F30D}".repeat(300000);
      const project = (id, body) => ({ id, type: "project", name: id, children: [
        { id: "rq-" + id, type: "request", name: "r", method: "POST", endpoint: "/", body, bodyType: "text" }] });
      // The text in pieces of 100,000 units, a turn's worth of three at a time: some cut a character in two.
      async function* turns(value, failAt) {
        const text = JSON.stringify(value);
        for (let at = 0, turn = 0; at < text.length; turn++) {
          if (turn === failAt) throw new Error("no more text");
          const pieces = [];
          for (let k = 0; k < 3 && at < text.length; k++, at += 100000) pieces.push(text.slice(at, at + 100000));
          yield pieces;
          await new Promise((resolve) => setTimeout(resolve, 0));
        }
      }
      const ids = (loaded) => (Array.isArray(loaded) ? loaded : loaded.projects).map((p) => p.id);
      const args = (projects) => ({ workspaceId: null, projects });
      const calls = [
        api.invoke("local_data_save", {}, turns(args([project("pj-turns", body)]))),
        api.invoke("local_data_get", { workspaceId: null }),
        api.invoke("local_data_save", {}, turns(args([project("pj-turns", body), project("pj-none", "")]), 2)).then(() => "answered", String),
        api.invoke("local_data_save", {}, turns(args([project("pj-turns", body), project("pj-small", "")]))),
        api.invoke("local_data_get", { workspaceId: null }),
      ];
      const [saved, before, failed, savedSmall, after] = await Promise.all(calls);
      const bodyOf = (loaded) => (Array.isArray(loaded) ? loaded : loaded.projects).find((p) => p.id === "pj-turns")?.children[0].body;
      const small = await api.invoke("local_data_save", {}, turns(args([project("pj-small", "short")])));
      return { answers: [saved, savedSmall, small], same: bodyOf(before) === body, seen: [ids(before), ids(after)].map(String), failed };
    })()`);
    expect(r.ok, String(r.error)).toBe(true);
    const saved = expect.objectContaining({ status: "success" });
    expect(r.value).toMatchObject({ answers: [saved, saved, saved], same: true, seen: ["pj-turns", "pj-turns,pj-small"], failed: "no more text" });
  });

  it("are refused without the page's token, and a long call to an ungranted command gets the ACL text", async () => {
    const r = await app.session.evaluate<{ uploads: string[]; refusal: string }>(`(async () => {
      const uploads = [];
      for (const init of [{ method: "POST", body: "{}" }, { method: "POST", body: "{}", headers: { "X-Mirevox-Token": "0" } }, { method: "GET" }]) {
        uploads.push(await fetch("/__mv/args", init).then((res) => (res.ok ? "stored" : "refused"), () => "refused"));
      }
      const refusal = await window.__MIREVOX__.core.invoke("App_info", { title: "x".repeat(1 << 20) }).then(() => "answered", String);
      return { uploads, refusal };
    })()`);
    expect(r.ok, String(r.error)).toBe(true);
    expect(r.value).toEqual({ uploads: ["refused", "refused", "refused"], refusal: "Command App_info not allowed by ACL" });
  });
});

describe("large answers through the bridge", () => {
  const fetchSize = (bytes: number) => `window.__MIREVOX__.core.invoke("proxy_request", {
      args: { url: "http://127.0.0.1:${port}/?bytes=${bytes}", method: "GET" } }).then((r) => r.body.length)`;

  it("carries answers of 128 KB, 1 MB and 10 MB", async () => {
    // A synchronous WebDriver script awaits the promise it returns, the way that once
    // broke large answers.
    for (let i = 0; i < 30; i++) {
      expect(await app.session.execute(`return ${fetchSize(128 << 10)}`)).toBe(128 << 10);
      expect(await app.session.evaluate(fetchSize(1 << 20))).toEqual({ ok: true, value: 1 << 20 });
    }
    expect(await app.session.execute(`return ${fetchSize(10 << 20)}`)).toBe(10 << 20);
  });

  it("carries 100 answers of 10 MB in a row", async () => {
    // Longer than one WebDriver script may take: the page keeps the result.
    await app.session.execute(`window.__sizes = null; (async () => {
      const sizes = [];
      for (let i = 0; i < 100; i++) sizes.push(await ${fetchSize(10 << 20)});
      return sizes;
    })().then((s) => (window.__sizes = s), (e) => (window.__sizes = [String(e)]));`);
    const sizes = await waitFor(async () => app.session.execute<unknown[] | null>("return window.__sizes"), 200000);
    expect(new Set(sizes)).toEqual(new Set([10 << 20]));
    expect(appPid(app)).toBeDefined();
  }, 240000);

  it("saves and loads a workspace of 10,000 requests", async () => {
    const r = await app.session.evaluate<{ saved: unknown; requests: number; same: boolean; bytes: number }>(`(async () => {
      const api = window.__MIREVOX__.core;
      const projects = [];
      let n = 0;
      for (let p = 0; p < 10; p++) {
        const folders = [];
        for (let f = 0; f < 10; f++) {
          const children = [];
          for (let q = 0; q < 100; q++, n++) {
            children.push({ id: "rq-" + n, type: "request", name: "Request " + n, method: "POST",
              endpoint: "/items/" + n, headers: [{ key: "X-N", value: String(n), enabled: true }],
              body: JSON.stringify({ n, text: "é".repeat(200) + "\\u{1F600}" }), bodyType: "json" });
          }
          folders.push({ id: "fd-" + p + "-" + f, type: "folder", name: "Folder " + f, children });
        }
        projects.push({ id: "pj-" + p, type: "project", name: "Project " + p, children: folders });
      }
      const saved = await api.invoke("local_data_save", { workspaceId: null, projects });
      const loaded = await api.invoke("local_data_get", { workspaceId: null });
      const list = Array.isArray(loaded) ? loaded : loaded.projects;
      let requests = 0;
      const walk = (node) => { if (node.type === "request") requests++; (node.children || []).forEach(walk); };
      list.forEach(walk);
      const first = list[0].children[0].children[0];
      return { saved, requests, same: first.body === projects[0].children[0].children[0].body,
               bytes: JSON.stringify(loaded).length };
    })()`);
    expect(r.ok, String(r.error)).toBe(true);
    expect(r.value).toMatchObject({ saved: { status: "success" }, requests: 10000, same: true });
    expect(r.value?.bytes).toBeGreaterThan(2 << 20);
  }, 120000);
});

describe("dialogs", () => {
  it("show a huge text cut, at once, and the window keeps answering", async () => {
    for (const [name, text] of [
      ["lines", "'line of a log\\n'.repeat(300000)"],
      ["one-word", "'x'.repeat(4000000)"],
    ]) {
      const started = Date.now();
      await app.session.execute(`window.alert(${text}); return 1`);
      const dialog = await waitFor(async () => appWindows(app).find((w) => w.size !== "1200x760")?.id, 10000);
      try {
        expect(Date.now() - started).toBeLessThan(5000);
        expect(await app.session.execute("return document.title")).toBe("Mirevox");
        await app.shot(`dialog-cut-${name}`);
        const [width, height] = (appWindows(app).find((w) => w.id === dialog)?.size ?? "").split("x").map(Number);
        expect(width, name).toBeLessThan(1200);
        expect(height, name).toBeLessThan(760);
      } finally {
        spawnSync("xdotool", ["windowactivate", "--sync", dialog, "key", "Return"]);
        await waitFor(async () => appWindows(app).every((w) => w.id !== dialog));
      }
    }
  });
});

describe("a second start from a working directory that is gone", () => {
  it("hands over without it, exits 0 and raises the window", async () => {
    const call = (cmd: string) => app.session.evaluate<boolean>(`window.__MIREVOX__.core.invoke("${cmd}")`);
    await call("plugin:window|minimize");
    await waitFor(async () => (await call("plugin:window|is_minimized")).value === true);
    const gone = join(app.home, "gone");
    mkdirSync(gone);
    const second = spawnSync("sh", ["-c", 'cd "$1" && rmdir "$1" && exec "$2"', "sh", gone, binary], {
      env: app.env,
      encoding: "utf8",
      timeout: 20000,
    });
    expect(second.status, second.stderr).toBe(0);
    await waitFor(async () => (await call("plugin:window|is_minimized")).value === false);
    expect(appWindows(app)).toHaveLength(1);
  });
});
