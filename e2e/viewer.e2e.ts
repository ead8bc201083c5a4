// The response viewer in the real program: bodies from a loopback server shown in the code
// editor, behind the skeleton when large, previews that reach no server, the full-screen
// reader with find, and saving through the GTK chooser.
import { spawn, spawnSync } from "node:child_process";
import { copyFileSync, mkdirSync, readFileSync, statSync } from "node:fs";
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import { createServer as createTcpServer, type Server as TcpServer } from "node:net";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { appWindows, repoRoot, startApp, waitFor, type RunningApp } from "./support/app";

let server: Server;
let port = 0;
let app: RunningApp;
const hits: string[] = [];
// Resource hints open connections without a request: a bare listener counts them.
let probe: TcpServer;
let probePort = 0;
let probeConnections = 0;

function jsonOf(bytes: number): string {
  const rows: string[] = [];
  let size = 2;
  for (let i = 0; size < bytes; i++) {
    const row = `{"id":${i},"name":"item ${i}","tags":["alpha","beta"],"price":${(i * 1.25).toFixed(2)},"ok":${i % 2 === 0}}`;
    rows.push(row);
    size += row.length + 1;
  }
  return `[${rows.join(",")}]`;
}

/** A one-page PDF with correct cross-reference offsets. */
function pdf(): Buffer {
  const objects = [
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 420 200] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
    null,
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  ];
  const stream = "BT /F1 28 Tf 40 100 Td (Mirevox PDF preview) Tj ET";
  objects[3] = `<< /Length ${stream.length} >>\nstream\n${stream}\nendstream`;
  let out = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
  const offsets: number[] = [];
  objects.forEach((body, i) => {
    offsets.push(Buffer.byteLength(out, "latin1"));
    out += `${i + 1} 0 obj\n${body}\nendobj\n`;
  });
  const xref = Buffer.byteLength(out, "latin1");
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const o of offsets) out += `${String(o).padStart(10, "0")} 00000 n \n`;
  out += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(out, "latin1");
}

const bodies = {
  json600: jsonOf(600 * 1024),
  json3m: jsonOf(3 * 1000 * 1000),
  json50m: jsonOf(50 * 1000 * 1000),
  pdf: pdf(),
  png: readFileSync(join(repoRoot, "public/logo192.png")),
};

function page(): string {
  const base = `http://127.0.0.1:${port}`;
  const hinted = `http://127.0.0.1:${probePort}`;
  return `<!DOCTYPE html><html><head><link rel="stylesheet" href="${base}/hit/link">
<link rel="preconnect" href="${hinted}/"><LINK REL="dns-prefetch preconnect" href="${hinted}/"><link rel="prefetch" href="${hinted}/p">
<link rel="preload" as="fetch" href="${hinted}/l"><noscript><link rel="preconnect" href="${hinted}/n"></noscript></head>
<body style="font-family:sans-serif;margin:0">
<a id="go" href="${base}/hit/click" style="display:block;height:160px;background:#dde7ff;color:#123;padding:20px;font-size:22px">A page from the server: click me</a>
<p style="padding:0 20px">Its script and stylesheet would call the server.</p>
<img src="${base}/hit/img" alt="remote image">
<script>fetch("${base}/hit/script"); document.body.append("script ran");</script>
</body></html>`;
}

function route(req: IncomingMessage, res: ServerResponse): void {
  const path = (req.url ?? "").split("?")[0];
  if (path.startsWith("/hit/")) {
    hits.push(path);
    res.writeHead(204);
    res.end();
    return;
  }
  const send = (type: string, body: string | Buffer, extra: Record<string, string> = {}) => {
    res.writeHead(200, { "Content-Type": type, ...extra });
    res.end(body);
  };
  if (path === "/small") send("application/json", '{"warm":true}');
  else if (path === "/json600") send("application/json", bodies.json600);
  else if (path === "/json3m") send("application/json", bodies.json3m);
  else if (path === "/json50m") send("application/json", bodies.json50m);
  else if (path === "/png") send("image/png", bodies.png);
  else if (path === "/svg")
    send("image/svg+xml", '<svg xmlns="http://www.w3.org/2000/svg" width="240" height="120"><rect width="240" height="120" rx="16" fill="#5b9dff"/><text x="120" y="70" font-size="28" text-anchor="middle" fill="#fff">SVG</text></svg>');
  else if (path === "/html") send("text/html; charset=utf-8", page());
  else if (path === "/pdf") send("application/pdf", bodies.pdf, { "Content-Disposition": "attachment; filename*=UTF-8''r%C3%A9sum%C3%A9.pdf" });
  else if (path === "/csv") send("text/csv", "name,qty\npen,3\npencil,5\n", { "Content-Disposition": 'attachment; filename="report"' });
  else {
    res.writeHead(404);
    res.end("nope");
  }
}

function seedProjects() {
  const req = (id: string, endpoint: string) => ({ id, type: "request", name: endpoint.slice(1), method: "GET", endpoint, headers: [], params: [] });
  return [
    {
      id: "pj-view",
      type: "project",
      name: "Viewer",
      baseUrls: [{ id: "bu-view", name: "Loopback", value: `http://127.0.0.1:${port}` }],
      children: ["/small", "/json600", "/json3m", "/json50m", "/png", "/svg", "/html", "/pdf", "/csv"].map((p) => req(`rq${p.replace("/", "-")}`, p)),
    },
  ];
}

const js = (value: unknown) => JSON.stringify(value);
const exists = (css: string) => app.session.execute<boolean>(`return !!document.querySelector(${js(css)})`);
const text = (css: string) => app.session.execute<string | null>(`const el = document.querySelector(${js(css)}); return el ? el.textContent : null`);
const attr = (css: string, name: string) =>
  app.session.execute<string | null>(`const el = document.querySelector(${js(css)}); return el ? el.getAttribute(${js(name)}) : null`);
const pause = (ms: number) => new Promise((r) => setTimeout(r, ms));
const xdotool = (...args: string[]) => spawnSync("xdotool", args, { encoding: "utf8" });

async function click(css: string): Promise<void> {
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

async function open(requestId: string): Promise<void> {
  const row = `[data-tree-id=${js(requestId)}]`;
  if (!(await exists(row))) await click('[data-tree-id="pj-view"]');
  await click(row);
  await waitFor(async () => (await attr("[data-testid=request-pane]", "data-request-id")) === requestId);
}

/** Sends the open request and waits for its final status. */
async function sendAndWait(timeoutMs = 20000): Promise<void> {
  await click("[data-testid=send-button]");
  await waitFor(async () => !(await exists("[data-testid=request-pane][data-sending]")) && (await exists("[data-testid=response-status]")), timeoutMs);
}

/**
 * Grabs the window from the X server over and over, apart from the page: while the editor's
 * mount blocks the page, WebDriver cannot answer, but the screen still shows what was painted.
 */
function captureFrames(dir: string): () => Promise<{ file: string; at: number }[]> {
  mkdirSync(dir, { recursive: true });
  const frames: { file: string; at: number }[] = [];
  let on = true;
  const main = appWindows(app).find((w) => w.title === "Mirevox");
  const loop = (async () => {
    while (on) {
      const at = Date.now();
      const file = join(dir, `${at}.png`);
      await new Promise((ok) => spawn("import", ["-window", main?.id ?? "root", file]).on("exit", ok));
      frames.push({ file, at });
    }
  })();
  return async () => {
    on = false;
    await loop;
    return frames;
  };
}

/**
 * The response editor's text, read from its model (the DOM holds only the lines in view), once
 * the editor has taken it: a large text reaches a shown editor a task or more later.
 */
async function editorText(): Promise<string> {
  let value: string | null = null;
  await waitFor(async () => {
    value = await app.session.execute<string | null>(`
      const ed = window.monaco?.editor.getEditors().find((e) => e.getContainerDomNode().closest('[data-testid=response-editor]'));
      const model = ed?.getModel();
      return model ? model.getValue() : null;`);
    return value !== null;
  }, 60000);
  return value!;
}

/**
 * Has the code editor loaded before the tests: a response that waits on the load gives way to
 * the plain block past a deadline, which a busy machine can miss (as this warming one may).
 * Once it is loaded, a response's editor in another tab mounts at once.
 */
async function warmEditor(): Promise<void> {
  await open("rq-small");
  await sendAndWait();
  await waitFor(() => app.session.execute<boolean>("return !!window.monaco"), 120000);
  // The load's last steps (styles, the font) take a frame and a few tasks after that.
  await app.session.executeAsync(`
    const done = arguments[arguments.length - 1];
    requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 50)));`);
}

/**
 * Notes every text the response's cover shows from now on, as the page changes: a cover may
 * come and go between two looks from here. Returns what it saw.
 */
async function watchCover(): Promise<() => Promise<string[]>> {
  await app.session.execute(`
    const seen = (window.__coverTexts = []);
    const note = (el) => { if (seen.at(-1) !== el.textContent) seen.push(el.textContent); };
    const cover = '[data-testid=response-cover]';
    window.__coverWatch = new MutationObserver((list) => {
      for (const m of list) {
        for (const n of m.addedNodes) if (n.nodeType === 1) [n, ...n.querySelectorAll(cover)].filter((el) => el.matches(cover)).forEach(note);
        const inside = (m.target.nodeType === 1 ? m.target : m.target.parentElement)?.closest(cover);
        if (inside) note(inside);
      }
    });
    window.__coverWatch.observe(document.body, { subtree: true, childList: true, characterData: true });`);
  return () => app.session.execute<string[]>("window.__coverWatch.disconnect(); return window.__coverTexts");
}
const editorShown = () => app.session.execute<boolean>("return !!document.querySelector('[data-testid=response-editor] .monaco-editor .view-lines')");

beforeAll(async () => {
  server = createServer((req, res) => {
    req.resume();
    req.on("end", () => route(req, res));
  });
  await new Promise<void>((ok) => server.listen(0, "127.0.0.1", () => ((port = (server.address() as { port: number }).port), ok())));
  probe = createTcpServer((socket) => {
    probeConnections += 1;
    socket.destroy();
  });
  await new Promise<void>((ok) => probe.listen(0, "127.0.0.1", () => ((probePort = (probe.address() as { port: number }).port), ok())));
  app = await startApp();
  await waitReady();
  const saved = await app.session.evaluate(`window.__MIREVOX__.core.invoke('local_data_save', { workspaceId: null, projects: ${js(seedProjects())} })`);
  expect(saved.ok).toBe(true);
  await app.session.execute("location.reload()");
  await pause(300);
  await waitReady();
  await waitFor(() => exists('[data-tree-id="pj-view"]'), 15000);
  await warmEditor();
});

afterAll(async () => {
  await app?.stop();
  server?.close();
  probe?.close();
});

describe("response bodies in the code editor", () => {
  it("opens a 600 KiB JSON pretty behind the cover, coloured, in both themes", async () => {
    await open("rq-json600");
    const covers = await watchCover();
    await click("[data-testid=send-button]");
    await waitFor(editorShown, 60000);
    await waitFor(async () => !(await exists("[data-testid=response-cover]")), 60000);
    expect((await covers()).some((shown) => shown.includes("Rendering 600.0 KB…"))).toBe(true);
    expect(await attr("[data-testid=view-pretty]", "aria-checked")).toBe("true");
    expect((await editorText()).startsWith('[\n  {\n    "id": 0,')).toBe(true);
    expect(await exists(".monaco-editor .mtk5, .monaco-editor [class*=mtk]")).toBe(true);
    await pause(400);
    await app.shot("response-pretty-dark");
    await click("[data-testid=theme-toggle]");
    await waitFor(async () => (await app.session.execute<string>("return document.documentElement.dataset.theme")) === "light");
    await pause(300);
    const background = await app.session.execute<string>("return getComputedStyle(document.querySelector('.monaco-editor-background')).backgroundColor");
    expect(background).toBe("rgb(238, 240, 244)");
    await app.shot("response-pretty-light");
    await click("[data-testid=theme-toggle]");
  });

  it("opens a 3 MB JSON raw, with Pretty offered under its warning", async () => {
    await open("rq-json3m");
    await sendAndWait();
    await waitFor(editorShown, 20000);
    expect(await attr("[data-testid=view-raw]", "aria-checked")).toBe("true");
    expect(await attr("[data-testid=view-pretty]", "title")).toMatch(/^Pretty-print 2\.9 MB on the main thread/);
    expect((await editorText()).startsWith('[{"id":0,')).toBe(true);
  });

  it("shows 50 MB behind a painted skeleton, raw and uncoloured, and finds across it full screen", async () => {
    await open("rq-json50m");
    await click("[data-testid=send-button]");
    await waitFor(() => exists("[data-testid=response-cover]"), 60000);
    const coverSeen = Date.now();
    const stop = captureFrames(join(app.home, "frames"));
    await waitFor(async () => !(await exists("[data-testid=response-cover]")) && (await editorShown()), 60000);
    const coverGone = Date.now();
    const frames = (await stop()).filter((f) => f.at >= coverSeen && f.at < coverGone);
    expect(frames.length).toBeGreaterThan(0);
    // The first frame after the cover showed: WebDriver only answers again once the mount is
    // over, so later frames may already show the editor.
    copyFileSync(frames[0].file, join(repoRoot, "test-artifacts/e2e/response-skeleton-50mb.png"));
    expect(await attr("[data-testid=view-raw]", "aria-checked")).toBe("true");
    expect(await text("[data-testid=response-size]")).toBe("47.7 MB");
    await pause(300);
    await app.shot("response-raw-50mb");

    await click("[data-testid=response-fullscreen]");
    await waitFor(() => exists("[data-testid=fullscreen-find]"), 30000);
    expect(await text("[data-testid=response-fullscreen-note]")).toBe("Showing full screen…");
    await waitFor(async () => (await app.session.execute<number>("return window.monaco.editor.getModels().length")) === 1, 30000);
    await app.session.click(await app.session.find("[data-testid=fullscreen-find]"));
    xdotool("type", "--delay", "30", "item 42424");
    await waitFor(async () => (await text("[data-testid=fullscreen-count]")) === "1 / 11", 30000);
    xdotool("key", "Return");
    xdotool("key", "Return");
    await waitFor(async () => (await text("[data-testid=fullscreen-count]")) === "3 / 11");
    // The one line is drawn only up to its first characters: the match shows, marked, in a
    // strip of its own.
    await waitFor(async () => (await text("[data-testid=fullscreen-excerpt-hit]")) === "item 42424");
    expect(await text("[data-testid=fullscreen-excerpt]")).toMatch(/^Line 1, column [\d,]+, past what the editor draws of the line:.*\{"id":424241,"name":"item 424241"/);
    await pause(300);
    await app.shot("fullscreen-find");
    xdotool("key", "Escape");
    await waitFor(async () => !(await exists("[data-testid=fullscreen]")), 30000);
    await waitFor(editorShown, 60000);
  });
});

describe("previews", () => {
  it("shows a PNG to fit, zooms in steps, and an SVG from its text", async () => {
    await open("rq-png");
    await sendAndWait();
    await waitFor(async () => (await text("[data-testid=image-size]")) === "192 × 192 px");
    // 5,899 bytes, which arrive as 7,868 characters of base64.
    expect(await text("[data-testid=response-size]")).toBe("5.8 KB");
    expect(await text("[data-testid=image-bytes]")).toBe("5.8 KB");
    await click("[data-testid=zoom-in]");
    expect(await text("[data-testid=zoom-level]")).toBe("125%");
    await pause(300);
    await app.shot("preview-image");
    await open("rq-svg");
    await sendAndWait();
    await waitFor(async () => (await text("[data-testid=image-size]")) === "240 × 120 px");
    expect(await attr("[data-testid=preview-image] img", "src")).toMatch(/^data:image\/svg\+xml;utf8,/);
  });

  it("renders HTML on white in an empty sandbox: its script, stylesheet, image, link and resource hints reach no server", async () => {
    await open("rq-html");
    await sendAndWait();
    await waitFor(() => exists("iframe.mv-html-frame"));
    expect(await attr("iframe.mv-html-frame", "sandbox")).toBe("");
    await pause(800);
    const rect = await app.session.execute<{ x: number; y: number }>("const r = document.querySelector('iframe.mv-html-frame').getBoundingClientRect(); return { x: r.x, y: r.y }");
    const main = appWindows(app).find((w) => w.title === "Mirevox");
    if (main) xdotool("mousemove", "--window", main.id, String(Math.round(rect.x + 60)), String(Math.round(rect.y + 40)), "click", "1");
    await pause(800);
    await app.shot("preview-html");
    expect(hits).toEqual([]);
    expect(probeConnections).toBe(0);
    expect(await exists("iframe.mv-html-frame")).toBe(true);
  });

  it("shows a PDF in a blob: frame without waiting on its load event", async () => {
    await open("rq-pdf");
    await sendAndWait();
    await waitFor(() => exists("iframe.mv-pdf-frame"));
    expect(await attr("iframe.mv-pdf-frame", "src")).toMatch(/^blob:/);
    expect(await exists("[data-testid=response-cover]")).toBe(false);
    await pause(1500);
    await app.shot("preview-pdf");
  });
});

describe("saving and Turbo", () => {
  it("presets the Content-Disposition name in the chooser and writes the decoded bytes", async () => {
    await open("rq-pdf");
    await sendAndWait();
    const dir = join(app.home, "saved");
    mkdirSync(dir, { recursive: true });
    await click("[data-testid=response-save]");
    const id = await waitFor(async () => appWindows(app).find((w) => w.title === "Save File")?.id, 15000);
    await pause(500);
    await app.shot("dialog-save-response");
    // The preset name stays; only the folder is typed in front of it. Typing "é" makes
    // xdotool remap a key, and under load the chooser reads that key before the new map.
    xdotool("windowactivate", "--sync", id);
    xdotool("key", "Home");
    xdotool("type", "--delay", "20", `${dir}/`);
    xdotool("key", "Return");
    await waitFor(async () => (await attr("[data-testid=response-save]", "data-state")) === "done", 15000);
    expect(readFileSync(join(dir, "résumé.pdf")).equals(bodies.pdf)).toBe(true);
  });

  it("shows nothing when the chooser is cancelled", async () => {
    await open("rq-csv");
    await sendAndWait();
    await click("[data-testid=response-save]");
    const id = await waitFor(async () => appWindows(app).find((w) => w.title === "Save File")?.id, 15000);
    xdotool("windowactivate", "--sync", id);
    xdotool("key", "Escape");
    await waitFor(async () => !appWindows(app).some((w) => w.title === "Save File"), 15000);
    await pause(300);
    expect(await attr("[data-testid=response-save]", "data-state")).toBe("idle");
  });

  it("shows a large body in Turbo as the plain block, cut, with no cover", async () => {
    await app.session.execute("localStorage.setItem('mirevox.perfMode', 'true'); location.reload()");
    await pause(300);
    await waitReady();
    await open("rq-json3m");
    await sendAndWait();
    expect(await exists("[data-testid=response-cover]")).toBe(false);
    const shown = await app.session.execute<number>("return document.querySelector('[data-testid=response-body]').textContent.length");
    expect(shown).toBe(500_000);
    await app.shot("response-turbo-plain");
    expect(statSync(join(repoRoot, "test-artifacts/e2e/response-turbo-plain.png")).size).toBeGreaterThan(0);

    // Find in the full-screen reader searches the plain text shown there.
    await click("[data-testid=response-fullscreen]");
    await waitFor(() => exists("[data-testid=fullscreen-find]"), 30000);
    await app.session.click(await app.session.find("[data-testid=fullscreen-find]"));
    xdotool("type", "--delay", "30", "item 1");
    // The find box settles after a pause, so a slow keystroke can show the count of "item"
    // first: Return is pressed only once the count is that of the whole term.
    const hits = await app.session.execute<number>(
      "return Math.min(5000, document.querySelector('[data-testid=response-body]').textContent.split('item 1').length - 1)",
    );
    expect(hits).toBeGreaterThan(1);
    await waitFor(async () => ((await text("[data-testid=fullscreen-count]")) ?? "").replace(/[^0-9/]/g, "") === `1/${hits}`, 30000);
    xdotool("key", "Return");
    await waitFor(async () => /^2 \/ /.test((await text("[data-testid=fullscreen-count]")) ?? ""));
    await pause(300);
    await app.shot("fullscreen-find-turbo");
    xdotool("key", "Escape");
    await waitFor(async () => !(await exists("[data-testid=fullscreen]")), 30000);
  });
});
