import { existsSync, readFileSync } from "node:fs";
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import { createServer as createNetServer } from "node:net";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { spawnSync } from "node:child_process";
import { appWindows, startApp, waitFor, type RunningApp } from "./support/app";

// The send path in the real program: requests opened from the sidebar tree go to a
// loopback server that records what arrives; responses stream back into the pane and
// each finished send is kept in the history on disk, without its credential.

const TOKEN = "e2e-secret-token-7f3a";

interface Arrival {
  method: string;
  url: string;
  headers: IncomingMessage["headers"];
  body: string;
}

const arrivals: Arrival[] = [];
// What the server saw, in order, by arrival number ("arrived 3", "closed 3" when a connection
// went before its answer was whole), with the test's own marks put in between.
const timeline: string[] = [];
let heldRelease: (() => void) | null = null;
const NUMBERS = '{"id":9007199254740993,"big":12345678901234567890,"huge":1e400,"zero":0.0,"neg":-0,"s":"caf\\u00e9"}';
let server: Server;
let port = 0;
let refusedPort = 0;
let app: RunningApp;
let home = "";

function route(req: IncomingMessage, res: ServerResponse, arrival: Arrival): void {
  const path = (req.url ?? "").split("?")[0];
  if (path === "/items" && req.method === "GET") {
    res.writeHead(200, [
      ["Content-Type", "text/plain; charset=utf-8"],
      ["Set-Cookie", "sid=abc123; Path=/; HttpOnly; SameSite=Lax"],
      ["Set-Cookie", "theme=dark; Max-Age=3600; Secure"],
      ["X-Trace", "loopback"],
    ]);
    res.end("pen\npencil\neraser\n");
  } else if (path === "/items" && req.method === "POST") {
    res.writeHead(201, { "Content-Type": "application/json" });
    res.end(JSON.stringify({ created: true, echo: JSON.parse(arrival.body || "null") }));
  } else if (path === "/events") {
    res.writeHead(200, { "Content-Type": "text/event-stream", "Cache-Control": "no-cache" });
    let n = 0;
    const timer = setInterval(() => {
      n += 1;
      res.write(`event: tick\ndata: {"n":${n},"note":"event number ${n}"}\n\n`);
      if (n === 20) {
        clearInterval(timer);
        res.end();
      }
    }, 150);
    res.on("close", () => clearInterval(timer));
  } else if (path === "/held") {
    // A tiny answer, sent when the test says so.
    heldRelease = () => {
      res.writeHead(200, { "Content-Type": "text/plain" });
      res.end("held and then answered");
    };
  } else if (path === "/numbers") {
    res.writeHead(200, { "Content-Type": "application/json" });
    res.end(NUMBERS);
  } else if (path === "/slow") {
    // Answers nothing: the send is cancelled before the server replies.
  } else if (path === "/big") {
    res.writeHead(200, { "Content-Type": "application/octet-stream" });
    const block = "x".repeat(64 * 1024);
    for (let i = 0; i < 40; i++) res.write(block);
    res.end();
  } else {
    res.writeHead(404);
    res.end("nope");
  }
}

function startServer(): Promise<void> {
  server = createServer((req, res) => {
    const arrival: Arrival = { method: req.method ?? "", url: req.url ?? "", headers: req.headers, body: "" };
    const n = arrivals.push(arrival) - 1;
    timeline.push(`arrived ${n}`);
    req.setEncoding("utf8");
    req.on("data", (chunk: string) => (arrival.body += chunk));
    res.on("close", () => {
      if (!res.writableFinished) timeline.push(`closed ${n}`);
    });
    req.on("end", () => route(req, res, arrival));
  });
  return new Promise((ok) => server.listen(0, "127.0.0.1", () => ((port = (server.address() as { port: number }).port), ok())));
}

/** A port nothing listens on. */
function closedPort(): Promise<number> {
  return new Promise((ok) => {
    const s = createNetServer();
    s.listen(0, "127.0.0.1", () => {
      const p = (s.address() as { port: number }).port;
      s.close(() => ok(p));
    });
  });
}

function seedProjects() {
  const base = `http://127.0.0.1:${port}`;
  const req = (id: string, name: string, method: string, endpoint: string, extra: Record<string, unknown> = {}) => ({
    id,
    type: "request",
    name,
    method,
    endpoint,
    headers: [],
    params: [],
    ...extra,
  });
  return [
    {
      id: "pj-loop",
      type: "project",
      name: "Loopback",
      baseUrls: [{ id: "bu-loop", name: "Loopback", value: base }],
      tokens: [{ id: "tk-loop", name: "Token", authType: "bearer", value: TOKEN }],
      variables: [
        { id: "vr-route", name: "route", value: "/items" },
        // Each refers ten times to the next: expanded in full, {{a1}} would be 10^10 characters.
        ...Array.from({ length: 10 }, (_, i) => ({ id: `vr-a${i + 1}`, name: `a${i + 1}`, value: i < 9 ? `{{a${i + 2}}}`.repeat(10) : "0123456789" })),
      ],
      children: [
        req("rq-get", "List items", "GET", "/items?limit=3", { authTokenId: "tk-loop" }),
        req("rq-post", "Add item", "POST", "/items", { bodyType: "json", body: '{"name":"pen"}' }),
        req("rq-sse", "Event stream", "GET", "/events"),
        req("rq-slow", "Slow server", "GET", "/slow"),
        req("rq-big", "Too big", "GET", "/big", { maxResponseEnabled: true, maxResponseMb: 1 }),
        req("rq-vars", "With variables", "GET", "{{route}}?q={{missing}}"),
        req("rq-held", "Held answer", "GET", "/held"),
        req("rq-numbers", "Numbers", "GET", "/numbers"),
        req("rq-refused", "Refused port", "GET", `http://127.0.0.1:${refusedPort}/`, { baseUrlMode: "custom", baseUrl: "" }),
        req("rq-whole", "Whole URL behind the base URL", "GET", `${base}/items`),
        req("rq-grows", "Grows past the bound", "GET", "/items?q={{a1}}"),
        req("rq-spaced", "Spaces around the endpoint", "GET", "  /items?spaced=1 "),
        req("rq-huge-header", "Header too large", "GET", "/items?huge=1", {
          headers: [{ id: "hd-big", key: "X-Big", value: "a".repeat(1 << 20), enabled: true }],
        }),
        req("rq-typed", "Hand-typed auth", "GET", "/items?typed=1", {
          authMode: "none",
          headers: [{ id: "hd-auth", key: "Authorization", value: "Bearer typed-by-hand", enabled: true }],
        }),
      ],
    },
  ];
}

const js = (value: unknown) => JSON.stringify(value);
const exists = (css: string) => app.session.execute<boolean>(`return !!document.querySelector(${js(css)})`);
const text = (css: string) =>
  app.session.execute<string | null>(`const el = document.querySelector(${js(css)}); return el ? el.textContent : null`);
/** The body as shown: the plain block's text, else the code editor's model (its DOM holds only the lines in view). */
const bodyText = () =>
  app.session.execute<string | null>(
    "const el = document.querySelector('[data-testid=response-body]'); if (el) return el.textContent; const m = window.monaco?.editor.getModels().at(-1); return m ? m.getValue() : null",
  );
const pause = (ms: number) => new Promise((r) => setTimeout(r, ms));
const xdotool = (...args: string[]) => spawnSync("xdotool", args, { encoding: "utf8" });

async function click(css: string): Promise<void> {
  // An element can be briefly covered while the splash fades or a row settles.
  await waitFor(async () => {
    if (!(await exists(css))) return false;
    try {
      await app.session.click(await app.session.find(css));
      return true;
    } catch {
      return false;
    }
  });
}

async function waitReady(): Promise<void> {
  await waitFor(() => exists("[data-testid=main-area]"), 15000);
  await waitFor(async () => !(await exists("[data-testid=splash]")), 15000);
}

/** Opens a request as a person does: by clicking its row in the sidebar tree. */
async function open(requestId: string): Promise<void> {
  const row = `[data-tree-id=${js(requestId)}]`;
  if (!(await exists(row))) await click('[data-tree-id="pj-loop"]');
  await click(row);
  await waitFor(async () => (await app.session.execute<string | null>(
    "const p = document.querySelector('[data-testid=request-pane]'); return p ? p.getAttribute('data-request-id') : null",
  )) === requestId);
}

async function send(): Promise<void> {
  await click("[data-testid=send-button]");
}

async function historyList(): Promise<Record<string, unknown>[]> {
  const answer = await app.session
    .evaluate<Record<string, unknown>[]>("window.__MIREVOX__.core.invoke('local_history_list')")
    .catch(() => ({ ok: false, value: [] as Record<string, unknown>[] }));
  return answer.ok ? (answer.value ?? []) : [];
}

beforeAll(async () => {
  await startServer();
  refusedPort = await closedPort();
  app = await startApp();
  home = app.home;
  await waitReady();
  const saved = await app.session.evaluate(
    `window.__MIREVOX__.core.invoke('local_data_save', { workspaceId: null, projects: ${js(seedProjects())} })`,
  );
  expect(saved.ok).toBe(true);
  await app.session.execute("location.reload()");
  await pause(300);
  await waitReady();
  await waitFor(() => exists('[data-tree-id="pj-loop"]'), 15000);
});

afterAll(async () => {
  await app?.stop();
  server?.close();
});

describe("sending from the URL bar", () => {
  it("shows the empty main area until a row is opened", async () => {
    expect(await text("[data-testid=main-empty]")).toBe("Select a request from the sidebar to start");
  });

  it("sends the seeded GET with its credential and shows status, time, size and body", async () => {
    await open("rq-get");
    const before = arrivals.length;
    await send();
    await waitFor(async () => /^200 · /.test((await text("[data-testid=response-status]")) ?? ""));
    const arrival = arrivals[before];
    expect(arrival).toEqual(expect.objectContaining({ method: "GET", url: "/items?limit=3" }));
    expect(arrival.headers.authorization).toBe(`Bearer ${TOKEN}`);
    await waitFor(async () => (await bodyText()) === "pen\npencil\neraser\n");
    expect(await text("[data-testid=response-size]")).toBe("18 B");
    await app.shot("send-200-plain");
  });

  it("sends the seeded POST with its JSON body and Content-Type", async () => {
    await open("rq-post");
    const before = arrivals.length;
    await send();
    await waitFor(async () => /^201 · /.test((await text("[data-testid=response-status]")) ?? ""));
    expect(arrivals[before]).toEqual(expect.objectContaining({ method: "POST", body: '{"name":"pen"}' }));
    expect(arrivals[before].headers["content-type"]).toBe("application/json");
    // A JSON body opens pretty-printed.
    await waitFor(async () => (await bodyText()) === JSON.stringify({ created: true, echo: { name: "pen" } }, null, 2));
  });

  it("shows server-sent events as they come, all 20 of them", async () => {
    await open("rq-sse");
    await send();
    await waitFor(() => exists("[data-testid=response-sse-live]")).catch(async (err) => {
      console.log("panel:", await text("[data-testid=response-panel]"), arrivals.at(-1)?.url);
      throw err;
    });
    await waitFor(async () => Number(await app.session.execute("return document.querySelector('[data-testid=sse-log]')?.getAttribute('data-count') ?? 0")) >= 5);
    expect(await exists("[data-testid=cancel-button]")).toBe(true);
    await app.shot("send-sse-live");
    await waitFor(async () => !(await exists("[data-testid=response-sse-live]")), 15000);
    expect(await app.session.execute("return document.querySelector('[data-testid=sse-log]').getAttribute('data-count')")).toBe("20");
    const last = await app.session.execute<string>(
      "const rows = [...document.querySelectorAll('[data-testid=sse-row] .mv-sse-data')]; return rows[rows.length - 1].textContent",
    );
    expect(last).toBe('{"n":20,"note":"event number 20"}');
  });

  it("cancels at once, before the server replied, and the server sees the connection go", async () => {
    await open("rq-slow");
    const before = arrivals.length;
    await send();
    await waitFor(() => exists("[data-testid=response-pending]"));
    await waitFor(async () => arrivals.length > before);
    await pause(300);
    timeline.push("Cancel");
    await click("[data-testid=cancel-button]");
    await waitFor(() => exists("[data-testid=response-cancelled]"));
    expect(await text("[data-testid=response-cancelled]")).toBe("Cancelled before the server replied. Hit Send to try again.");
    expect(await exists("[data-testid=send-button]")).toBe(true);
    // The server never answers /slow and the send has no time-out, so nothing but the Cancel
    // can close it: the wait only bounds a hang, and the server's own events, in order, decide.
    const seen = () => timeline.filter((e) => e === "Cancel" || e.endsWith(` ${before}`));
    await waitFor(async () => seen().includes(`closed ${before}`)).catch(() => undefined);
    expect(seen()).toEqual([`arrived ${before}`, "Cancel", `closed ${before}`]);
    await app.shot("send-cancelled");
  });

  it("lets no tooltip of Send stand over Cancel when the button changes role under a still pointer", async () => {
    await open("rq-slow");
    const win = await waitFor(async () => appWindows(app).find((w) => w.title === "Mirevox")?.id);
    xdotool("windowactivate", "--sync", win);
    const at = await app.session.execute<{ x: number; y: number }>(
      "const r = document.querySelector('[data-testid=send-button]').getBoundingClientRect(); return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };",
    );
    // The tooltip is a window of its own; its size tells one text from another.
    const tooltip = async () => appWindows(app).find((w) => w.title !== "Mirevox" && w.size !== "");
    // The toolkit asks the page for a tooltip only as the pointer moves, and the page answers
    // for the element under it a moment later: arriving over an element can take another move.
    let sendTip: Awaited<ReturnType<typeof tooltip>>;
    for (let i = 0; !sendTip && i < 10; i++) {
      xdotool("mousemove", "--window", win, String(at.x + (i % 2)), String(at.y));
      sendTip = await waitFor(tooltip, 2000).catch(() => undefined);
    }
    if (!sendTip) throw new Error("no tooltip over Send");
    // A click the page gets without the toolkit seeing it, which would hide the tooltip.
    await click("[data-testid=send-button]");
    await waitFor(() => exists("[data-testid=cancel-button]"));
    await pause(1000);
    await app.shot("send-tooltip-on-cancel");
    expect((await tooltip())?.size).not.toBe(sendTip.size);
    await click("[data-testid=cancel-button]");
    await waitFor(() => exists("[data-testid=response-cancelled]"));
    xdotool("mousemove", "--window", win, "5", "5");
  });

  it("shows the exchange's own time for a tiny answer: from the command's call to its end event", async () => {
    await open("rq-held");
    // The page's view of the exchange, through the bridge's channel class.
    await app.session.execute(`
      const proto = window.__MIREVOX__.core.Channel.prototype;
      const seen = window.__exchange = { callAt: 0, endAt: 0 };
      const toJSON = proto.toJSON;
      proto.toJSON = function () { if (!seen.callAt) seen.callAt = performance.now(); return toJSON.call(this); };
      const d = Object.getOwnPropertyDescriptor(proto, 'onmessage');
      Object.defineProperty(proto, 'onmessage', { configurable: true, get: d.get, set(fn) {
        d.set.call(this, (m) => { if (m && m.kind === 'end' && seen.callAt && !seen.endAt) seen.endAt = performance.now(); return fn(m); });
      } });`);
    heldRelease = null;
    await send();
    await waitFor(async () => heldRelease !== null);
    // The server holds it a while: an exchange long enough for whole milliseconds to compare.
    await pause(400);
    heldRelease!();
    await waitFor(async () => /^200 · /.test((await text("[data-testid=response-status]")) ?? ""));
    const shown = Number(/· (\d+)ms$/.exec((await text("[data-testid=response-status]"))!)?.[1]);
    const seen = await app.session.execute<{ callAt: number; endAt: number }>("return window.__exchange");
    const exchange = seen.endAt - seen.callAt;
    expect(exchange).toBeGreaterThanOrEqual(400);
    expect(shown).toBeGreaterThanOrEqual(400);
    expect(shown).toBeLessThanOrEqual(exchange * 1.1 + 1);
    expect(shown).toBeGreaterThanOrEqual(exchange / 1.1 - 1);
  });

  it("keeps the last answer's viewer laid out, unseen, while the next send waits", async () => {
    await open("rq-held");
    await waitFor(async () => (await bodyText()) === "held and then answered");
    // The editor is laid out again only for a new size: waiting unseen in the box of another size
    // and coming back to the same one must not rebuild its view and canvases.
    await app.session.execute(`
      window.__layouts = 0;
      const editor = document.querySelector('[data-testid=response-editor] .monaco-editor');
      new MutationObserver((list) => { window.__layouts += list.length; })
        .observe(editor, { subtree: true, attributes: true, attributeFilter: ['width', 'height'] });`);
    // The answer just shown may still be settling its own first layout: count from two frames on.
    await app.session.executeAsync(`
      const done = arguments[arguments.length - 1];
      requestAnimationFrame(() => requestAnimationFrame(() => { window.__layouts = 0; done(); }));`);
    heldRelease = null;
    await send();
    await waitFor(async () => heldRelease !== null);
    await waitFor(() => exists("[data-testid=response-pending]"));
    // Out of the layout, the editor would be rebuilt and laid out again on the way to the answer.
    const kept = await app.session.execute<{ width: number; height: number; visibility: string } | null>(`
      const viewer = document.querySelector('.mv-resp-viewer[hidden]');
      if (!viewer) return null;
      const r = viewer.getBoundingClientRect();
      return { width: r.width, height: r.height, visibility: getComputedStyle(viewer).visibility };`);
    expect(kept).not.toBeNull();
    expect(kept!.visibility).toBe("hidden");
    expect(kept!.width).toBeGreaterThan(0);
    expect(kept!.height).toBeGreaterThan(0);
    await app.shot("send-pending-kept-viewer");
    heldRelease!();
    await waitFor(async () => /^200 · /.test((await text("[data-testid=response-status]")) ?? ""));
    await waitFor(async () => (await bodyText()) === "held and then answered");
    expect(await exists(".mv-resp-viewer[hidden]")).toBe(false);
    // Size observers report before the frame is painted: two frames on, any layout has happened.
    const layouts = await app.session.executeAsync<number>(`
      const done = arguments[arguments.length - 1];
      requestAnimationFrame(() => requestAnimationFrame(() => done(window.__layouts)));`);
    expect(layouts).toBe(0);
  });

  it("changes nothing outside the main area while a send waits and when it is answered", async () => {
    await open("rq-held");
    await waitFor(async () => (await bodyText()) === "held and then answered");
    // A state toggled on the window's root or beside the main area would restyle and repaint the
    // whole window on every send.
    await app.session.execute(`
      window.__outside = [];
      const main = document.querySelector('[data-testid=main-area]');
      new MutationObserver((list) => {
        for (const m of list) {
          if (m.type !== 'attributes' || main.contains(m.target)) continue;
          window.__outside.push((m.target.className || m.target.tagName) + ' ' + m.attributeName);
        }
      }).observe(document.documentElement, { subtree: true, attributes: true });`);
    heldRelease = null;
    await send();
    await waitFor(async () => heldRelease !== null);
    await waitFor(() => exists("[data-testid=response-pending]"));
    heldRelease!();
    await waitFor(async () => /^200 · /.test((await text("[data-testid=response-status]")) ?? ""));
    await waitFor(async () => (await bodyText()) === "held and then answered");
    const outside = await app.session.executeAsync<string[]>(`
      const done = arguments[arguments.length - 1];
      requestAnimationFrame(() => requestAnimationFrame(() => done(window.__outside)));`);
    expect(outside).toEqual([]);
    // The area's size comes from the row alone and it paints within itself, so what a send
    // changes inside it never sizes or repaints the row and the tree beside it.
    expect(await app.session.execute("return getComputedStyle(document.querySelector('[data-testid=main-area]')).contain")).toMatch(/strict|size.*paint/);
  });

  it("shows big integers, exponents and zeros in Pretty exactly as the server sent them", async () => {
    await open("rq-numbers");
    await send();
    await waitFor(async () => (await text("[data-testid=response-status]"))?.startsWith("200") ?? false);
    const pretty = [
      "{",
      '  "id": 9007199254740993,',
      '  "big": 12345678901234567890,',
      '  "huge": 1e400,',
      '  "zero": 0.0,',
      '  "neg": -0,',
      '  "s": "caf\\u00e9"',
      "}",
    ].join("\n");
    const shownBody = () =>
      app.session.execute<string | null>(
        "const el = document.querySelector('[data-testid=response-body]'); if (el) return el.textContent;" +
          "const ed = window.monaco?.editor.getEditors().find((e) => e.getContainerDomNode().closest('[data-testid=response-editor]'));" +
          "return ed ? ed.getModel().getValue() : null",
      );
    await waitFor(async () => (await shownBody()) === pretty, 15000).catch(async () => {
      throw new Error(`shown: ${JSON.stringify(await shownBody())}`);
    });
    expect(await app.session.execute("return document.querySelector('[data-testid=view-pretty]').getAttribute('aria-checked')")).toBe("true");
    await app.shot("send-numbers-pretty");
  });

  it("shows a refused port as a request error", async () => {
    await open("rq-refused");
    await send();
    await waitFor(async () => ((await bodyText()) ?? "").startsWith("Request error: "));
    expect(await bodyText()).toMatch(/^Request error: Connection error: /);
    expect(await text("[data-testid=response-status]")).toMatch(/^Error/);
    await app.shot("send-error");
  });

  it("names the URL it built when a base URL went in front of a whole URL", async () => {
    await open("rq-whole");
    await send();
    await waitFor(async () => ((await bodyText()) ?? "").startsWith("Request error: "), 15000);
    await pause(300);
    await app.shot("send-whole-url");
    const lines = ((await bodyText()) ?? "").split("\n");
    expect(lines.slice(1)).toEqual([
      `URL built for this request: http://127.0.0.1:${port}http://127.0.0.1:${port}/items`,
      `The base URL http://127.0.0.1:${port} was put in front of an endpoint that is already a whole URL.`,
      "Remove the base URL (Backspace at the start of the URL field) or type only the path.",
    ]);
  });

  it("says with the result when an expansion reached its size bound", async () => {
    await open("rq-grows");
    await send();
    await waitFor(async () => /^200 · /.test((await text("[data-testid=response-status]")) ?? ""), 15000);
    expect(await text("[data-testid=response-expansion-limited]")).toBe("A variable grew past 8 MB as it expanded: some references were sent as written.");
    await open("rq-get");
    await send();
    await waitFor(async () => /^200 · /.test((await text("[data-testid=response-status]")) ?? ""), 15000);
    expect(await exists("[data-testid=response-expansion-limited]")).toBe(false);
  });

  it("stops a body over the request's size limit with the native message", async () => {
    await open("rq-big");
    await send();
    await waitFor(async () => ((await bodyText()) ?? "").startsWith("Request error: "), 15000);
    expect(await bodyText()).toMatch(/larger than the 1 MB limit/);
  });

  it("drops the spaces around an endpoint, which would land inside the URL", async () => {
    await open("rq-spaced");
    await send();
    await waitFor(async () => /^200 · /.test((await text("[data-testid=response-status]")) ?? ""), 15000);
    expect(arrivals.at(-1)?.url).toBe("/items?spaced=1");
  });

  it("names a header too large for the HTTP library, with its limit, and sends nothing", async () => {
    const before = arrivals.length;
    await open("rq-huge-header");
    await send();
    await waitFor(async () => ((await bodyText()) ?? "").startsWith("Request error: "), 15000);
    await app.shot("send-header-too-large");
    expect(await bodyText()).toContain(
      "Header “X-Big” is too large to send (1048581 bytes): the HTTP library takes at most 1 MB (1048576 bytes) for the request line and all headers together. Nothing was sent.",
    );
    expect(arrivals.length).toBe(before);
  });

  it("shows references as badges in the endpoint, warns of the undefined one, and sends it as written", async () => {
    await open("rq-vars");
    const chips = await app.session.execute<string[]>(
      "return [...document.querySelectorAll('[data-testid=endpoint] [data-var-chip]')].map((c) => c.getAttribute('data-var-chip'))",
    );
    expect(chips).toEqual(["route", "missing"]);
    expect(await text("[data-testid=undefined-badge]")).toBe("1 undefined");
    const before = arrivals.length;
    await send();
    await waitFor(async () => /^200 · /.test((await text("[data-testid=response-status]")) ?? ""));
    expect(arrivals[before].url).toBe("/items?q={{missing}}");
    await app.shot("varfield-badges");
  });

  it("inserts a reference with Space+V and inspects a badge", async () => {
    const win = await waitFor(async () => appWindows(app).find((w) => w.title === "Mirevox")?.id);
    xdotool("windowactivate", "--sync", win);
    // Caret at the end of the endpoint, then a half-typed reference and the chord.
    await app.session.execute(
      "const el = document.querySelector('[data-testid=endpoint]'); el.focus(); const r = document.createRange(); r.selectNodeContents(el); r.collapse(false); const s = getSelection(); s.removeAllRanges(); s.addRange(r);",
    );
    xdotool("type", "--delay", "20", "&r={{rou");
    await waitFor(async () => ((await text("[data-testid=endpoint]")) ?? "").endsWith("{{rou"));
    xdotool("keydown", "space");
    await pause(150);
    xdotool("key", "v");
    xdotool("keyup", "space");
    await waitFor(() => exists("[data-testid=var-pop-pick]"));
    xdotool("key", "Return");
    await waitFor(async () =>
      (await app.session.execute<number>("return document.querySelectorAll('[data-testid=endpoint] [data-var-chip=route]').length")) === 2,
    );
    // A click reveals a badge; a second click opens its card.
    await click("[data-testid=endpoint] [data-var-chip=route]");
    await click("[data-testid=endpoint] [data-var-chip=route]");
    await waitFor(() => exists("[data-testid=var-pop-inspect]"));
    await pause(200);
    await app.shot("variable-inspect");
    xdotool("key", "Escape");
  });

  it("keeps keys typed fast in their field when a click moves the focus straight after", async () => {
    await open("rq-slow");
    const win = await waitFor(async () => appWindows(app).find((w) => w.title === "Mirevox")?.id);
    xdotool("windowactivate", "--sync", win);
    // A page slow to take each key, so that typed keys queue behind it, and a plain field to click into.
    const other = await app.session.execute<{ x: number; y: number }>(`
      const input = document.createElement('input');
      input.id = 'e2e-other';
      input.setAttribute('style', 'position:fixed;left:12px;bottom:60px;width:200px;height:28px;z-index:2147483647');
      document.body.appendChild(input);
      window.addEventListener('keydown', (e) => {
        if (!e.target.closest || !e.target.closest('[data-testid=endpoint]')) return;
        const end = performance.now() + 100;
        while (performance.now() < end);
      }, true);
      const el = document.querySelector('[data-testid=endpoint]');
      el.focus();
      const r = document.createRange(); r.selectNodeContents(el); r.collapse(false);
      const s = getSelection(); s.removeAllRanges(); s.addRange(r);
      const box = input.getBoundingClientRect();
      return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };`);
    xdotool("mousemove", "--window", win, String(other.x), String(other.y));
    xdotool("type", "--delay", "5", "/abcdefg");
    xdotool("click", "1");
    xdotool("type", "--delay", "5", "xyz");
    await waitFor(async () => (await app.session.execute<string>("return document.getElementById('e2e-other').value")).length >= 3, 20000);
    expect(await text("[data-testid=endpoint]")).toBe("/slow/abcdefg");
    expect(await app.session.execute<string>("return document.getElementById('e2e-other').value")).toBe("xyz");
    await app.session.execute("document.getElementById('e2e-other').remove()");
  });

  it("shows the cookies a response set, in French", async () => {
    await app.session.execute("localStorage.setItem('mirevox.language', 'fr'); location.reload()");
    await pause(300);
    await waitReady();
    await waitFor(() => exists('[data-tree-id="pj-loop"]'), 15000);
    await open("rq-get");
    await send();
    // The reloaded tab already shows the last answer's cookie tab: wait for this send's body,
    // or the new answer would reset the tab picked before it came.
    await waitFor(async () => (await bodyText()) === "pen\npencil\neraser\n");
    await waitFor(() => exists("[data-testid=response-tab-cookies]"));
    await click("[data-testid=response-tab-cookies]");
    await waitFor(() => exists("[data-testid=response-cookies]"));
    expect(await text("[data-testid=table-count]")).toBe("2 cookies");
    expect(await text("[data-testid=response-tab-body]")).toBe("Corps");
    const flags = await app.session.execute<string[]>("return [...document.querySelectorAll('.mv-resp-flags')].map((e) => e.textContent)");
    expect(flags).toEqual(["HttpOnly SameSite=Lax", "Secure"]);
    await app.shot("response-cookies-fr");
  });
});

describe("history on disk", () => {
  it("keeps every finished send after a restart, with the credential redacted", async () => {
    // Sixteen finished sends (the cancelled one is not filed).
    await waitFor(async () => (await historyList()).length >= 16, 10000);
    await app.stop({ keepHome: true });
    app = await startApp({ home });
    await waitReady();
    const list = await waitFor(async () => {
      const l = await historyList();
      return l.length >= 16 ? l : null;
    });
    expect(list).toHaveLength(16);
    const get = list.find((e) => (e.meta as { requestId?: string }).requestId === "rq-get")!;
    expect((get.resolved as { outboundHeaders: Record<string, string> }).outboundHeaders.Authorization).toBe(
      "[Mirevox] credential not kept in history",
    );
    expect(get.groupKey).toBe(`GET|http://127.0.0.1:${port}/items?limit=3`);
    expect(list.some((e) => (e.meta as { requestId?: string }).requestId === "rq-slow")).toBe(false);
    expect(JSON.stringify(list)).not.toContain(TOKEN);
    for (const file of ["db.sqlite", "db.sqlite-wal"]) {
      const path = join(home, "data", "MirevoxApp", file);
      if (existsSync(path)) expect(readFileSync(path).includes(Buffer.from(`Bearer ${TOKEN}`))).toBe(false);
    }
  });
});

describe("history Apply", () => {
  it("puts the typed Authorization back on the wire, never the history marker", async () => {
    await waitFor(() => exists('[data-tree-id="pj-loop"]'), 15000);
    await open("rq-typed");
    await send();
    await waitFor(async () => /^200 · /.test((await text("[data-testid=response-status]")) ?? ""));
    await click("[data-testid=sb-history]");
    await waitFor(() => exists("[data-testid=history-drawer]"));
    await app.session.execute(
      "const el = document.querySelector('[data-testid=history-search]'); const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set; set.call(el, 'hand-typed'); el.dispatchEvent(new Event('input', { bubbles: true }));",
    );
    await waitFor(async () => (await app.session.execute<number>("return document.querySelectorAll('[data-testid=history-row]').length")) === 1);
    await click("[data-testid=history-row]");
    await waitFor(() => exists("[data-testid=history-detail] [data-testid=response-status]"));
    expect(await text("[data-testid=history-detail-request]")).toContain("[Mirevox] credential not kept in history");
    // The interface is in French by now; the note names the three headers in any language.
    expect(await text("[data-testid=history-detail-note]")).toContain("Authorization, Proxy-Authorization");
    await app.shot("history-detail-apply");
    await click("[data-testid=history-apply]");
    await waitFor(async () => !(await exists("[data-testid=history-detail]")));
    await click("[data-testid=history-close]");
    await waitFor(async () => !(await exists("[data-testid=history-drawer]")));

    const before = arrivals.length;
    await send();
    await waitFor(async () => arrivals.length > before);
    expect(arrivals[before].url).toBe("/items?typed=1");
    expect(arrivals[before].headers.authorization).toBe("Bearer typed-by-hand");
  });
});
