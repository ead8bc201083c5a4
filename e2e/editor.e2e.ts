import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { spawnSync } from "node:child_process";
import { appWindows, startApp, waitFor, type RunningApp } from "./support/app";

// The request editor in the real program: each editor's edits go to a loopback server that
// records the wire exactly as it arrives.

interface Arrival {
  method: string;
  url: string;
  headers: IncomingMessage["headers"];
  body: Buffer;
}

const arrivals: Arrival[] = [];
let server: Server;
let port = 0;
let app: RunningApp;
let fileDir = "";

function route(req: IncomingMessage, res: ServerResponse): void {
  // The environments put their own prefix in front of every path.
  const path = (req.url ?? "").split("?")[0].replace(/^\/[ab](?=\/)/, "");
  if (path === "/token") {
    res.writeHead(200, { "Content-Type": "application/json" });
    res.end(JSON.stringify({ access_token: "fetched-tok-42", token_type: "bearer" }));
  } else if (path === "/silent") {
    // never answers
  } else if (path === "/lines") {
    res.writeHead(200, { "Content-Type": "text/plain" });
    res.end(Array.from({ length: 200 }, (_, i) => `line ${i + 1}`).join("\n"));
  } else if (path === "/redirect") {
    res.writeHead(302, { Location: "/echo" });
    res.end();
  } else {
    res.writeHead(200, { "Content-Type": "text/plain" });
    res.end("ok");
  }
}

function startServer(): Promise<void> {
  server = createServer((req, res) => {
    const arrival: Arrival = { method: req.method ?? "", url: req.url ?? "", headers: req.headers, body: Buffer.alloc(0) };
    arrivals.push(arrival);
    const chunks: Buffer[] = [];
    req.on("data", (c: Buffer) => chunks.push(c));
    req.on("end", () => {
      arrival.body = Buffer.concat(chunks);
      route(req, res);
    });
  });
  return new Promise((ok) => server.listen(0, "127.0.0.1", () => ((port = (server.address() as { port: number }).port), ok())));
}

function seed() {
  const base = `http://127.0.0.1:${port}`;
  const req = (id: string, name: string, method: string, endpoint: string, extra: Record<string, unknown> = {}) => ({ id, type: "request", name, method, endpoint, headers: [], params: [], ...extra });
  const own = (authType: string, extra: Record<string, unknown> = {}) => ({ authMode: "request", auth: { authType, value: "s3cret", ...extra } });
  return [
    {
      id: "pj-ed",
      type: "project",
      name: "Editor",
      baseUrls: [
        { id: "bu-a", name: "Alpha", value: `${base}/a` },
        { id: "bu-b", name: "Beta", value: `${base}/b` },
      ],
      tokens: [{ id: "tk-1", name: "Team token", authType: "bearer", value: "team-token-123" }],
      variables: [{ id: "v1", name: "item", value: "pen" }],
      children: [
        req("rq-json", "JSON body", "POST", "/echo?a%20b=c+d", { params: [{ id: "p1", key: "a b", value: "c d" }], bodyType: "json", body: '{\n  "name": "{{item}}",\n  "broken": \n}', authTokenId: "tk-1" }),
        req("rq-raw", "Raw body", "POST", "/echo", { bodyType: "json", body: "plain words" }),
        req("rq-form", "Form body", "POST", "/echo", { bodyType: "json" }),
        req("rq-gql", "GraphQL", "POST", "/echo", { bodyType: "graphql", graphQlQuery: "{ item { id } }", graphQlVariables: '{"id":1}', graphQlOperationName: "" }),
        req("rq-multi", "Multipart", "POST", "/echo", { bodyType: "form-data", formData: [{ id: "f1", key: "note", enabled: true, partType: "text", value: "hello" }] }),
        req("rq-paste", "Pasted", "POST", "/echo", { bodyType: "json", body: "" }),
        req("rq-bin", "Binary", "POST", "/echo", { bodyType: "raw", rawMime: "application/octet-stream", body: '{"kept":true}' }),
        req("rq-basic", "Basic", "GET", "/echo", own("basic", { username: "ann" })),
        req("rq-hkey", "Header key", "GET", "/echo", own("apikey_header", { apiKeyHeaderName: "X-Key" })),
        req("rq-qkey", "Query key", "GET", "/echo", own("apikey_query", { apiKeyQueryParam: "k" })),
        req("rq-ckey", "Cookie key", "GET", "/echo", own("apikey_cookie", { apiKeyCookieName: "ck" })),
        req("rq-oauth", "OAuth", "GET", "/echo", own("oauth_cc", { value: "", oauthTokenUrl: `${base}/token`, oauthClientId: "cid", oauthClientSecret: "csecret" })),
        req("rq-env", "Environments", "GET", "/echo"),
        req("rq-slow", "Silent", "GET", "/silent"),
        req("rq-redir", "Redirect", "GET", "/redirect"),
        req("rq-lines", "Lines", "GET", "/lines"),
        req("rq-wide", "Widgets", "POST", "/echo", { bodyType: "json", body: `{\n  "who": "{{item}}",\n  "note": "${"x".repeat(400)}"\n}` }),
      ],
    },
  ];
}

const js = (value: unknown) => JSON.stringify(value);
const pause = (ms: number) => new Promise((r) => setTimeout(r, ms));
const exists = (css: string) => app.session.execute<boolean>(`return !!document.querySelector(${js(css)})`);
const text = (css: string) => app.session.execute<string | null>(`const el = document.querySelector(${js(css)}); return el ? el.textContent : null`);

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

/** Clicks the first element matching `css` whose text is `label`. */
async function clickText(css: string, label: string): Promise<void> {
  const marked = await waitFor(() =>
    app.session.execute<boolean>(
      `const el = [...document.querySelectorAll(${js(css)})].find((e) => e.textContent.trim() === ${js(label)});
       document.querySelectorAll('[data-e2e-pick]').forEach((e) => e.removeAttribute('data-e2e-pick'));
       if (!el) return false; el.setAttribute('data-e2e-pick', '1'); return true;`,
    ),
  );
  expect(marked).toBe(true);
  await click("[data-e2e-pick]");
}

/** WebDriver Element Send Keys: types into inputs and sets the file of a file input. */
async function sendKeys(css: string, keys: string): Promise<void> {
  const id = await app.session.find(css);
  const res = await fetch(`${app.session.base}/session/${app.session.id}/element/${id}/value`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ text: keys }),
  });
  if (!res.ok) throw new Error(`send keys to ${css}: ${await res.text()}`);
}

async function waitReady(): Promise<void> {
  await waitFor(() => exists("[data-testid=main-area]"), 15000);
  await waitFor(async () => !(await exists("[data-testid=splash]")), 15000);
}

async function open(requestId: string, subTab?: string): Promise<void> {
  const row = `[data-tree-id=${js(requestId)}]`;
  if (!(await exists(row))) await click('[data-tree-id="pj-ed"]');
  await click(row);
  await waitFor(async () => (await app.session.execute<string | null>("return document.querySelector('[data-testid=request-pane]')?.getAttribute('data-request-id') ?? null")) === requestId);
  if (subTab) await click(`[data-testid=sub-tab-${subTab}]`);
}

/** Sends and answers the arrival the server recorded. */
async function sendAndCatch(): Promise<Arrival> {
  const before = arrivals.length;
  await click("[data-testid=send-button]");
  await waitFor(async () => arrivals.length > before && !(await exists("[data-testid=request-pane][data-sending]")), 15000);
  return arrivals[before];
}

beforeAll(async () => {
  await startServer();
  fileDir = mkdtempSync(join(tmpdir(), "mirevox-editor-files-"));
  writeFileSync(join(fileDir, "tiny.bin"), Buffer.from([0, 1, 2]));
  writeFileSync(join(fileDir, "notes.txt"), "x".repeat(1536));
  app = await startApp();
  await waitReady();
  const saved = await app.session.evaluate(`window.__MIREVOX__.core.invoke('local_data_save', { workspaceId: null, projects: ${js(seed())} })`);
  expect(saved.ok).toBe(true);
  await app.session.execute("location.reload()");
  await pause(300);
  await waitReady();
  await waitFor(() => exists('[data-tree-id="pj-ed"]'), 15000);
}, 60000);

afterAll(async () => {
  await app?.stop();
  server?.close();
  if (fileDir) rmSync(fileDir, { recursive: true, force: true });
});

describe("params and bodies", () => {
  it("folds the endpoint's query into rows and sends invalid JSON as typed, with the reference expanded", async () => {
    await open("rq-json", "params");
    await waitFor(() => exists("[data-testid=params-editor] tr[data-row-id]"));
    expect(await text(".mv-kv-count")).toBe("1 row");
    // A row added in the table is written into the endpoint, percent-encoded.
    await click("[data-testid=params-editor] .mv-kv-add");
    await waitFor(async () => (await app.session.execute<number>("return document.querySelectorAll('[data-testid=params-editor] tr[data-row-id]').length")) === 2);
    await sendKeys("[data-testid=params-editor] tr[data-row-id]:nth-child(2) td:nth-child(2) .mv-kv-field", "q");
    await sendKeys("[data-testid=params-editor] tr[data-row-id]:nth-child(2) td:nth-child(3) .mv-kv-field", "x y");
    await waitFor(async () => (await text("[data-testid=endpoint]")) === "/echo?a%20b=c%20d&q=x%20y");
    expect(await text(".mv-kv-count")).toBe("2 rows");
    await pause(200);
    await app.shot("request-params");
    await click("[data-testid=sub-tab-body]");
    await waitFor(() => exists("[data-testid=body-json] .monaco-editor, [data-testid=code-fallback]"), 12000);
    expect(await exists("[data-testid=code-fallback]")).toBe(false);
    await waitFor(() => exists("[data-testid=body-json] .monaco-editor .mv-mono-ref"), 5000);
    expect(await text("[data-testid=parse-status]")).toBe("invalid");
    await pause(300);
    await app.shot("request-body-json");
    const arrival = await sendAndCatch();
    expect(arrival.url).toBe("/a/echo?a%20b=c%20d&q=x%20y");
    expect(arrival.body.toString()).toBe('{\n  "name": "pen",\n  "broken": \n}');
    expect(arrival.headers.authorization).toBe("Bearer team-token-123");
  });

  it("sends raw text as text/plain once Raw is chosen", async () => {
    await open("rq-raw", "body");
    await click("[data-testid=body-type-raw]");
    const arrival = await sendAndCatch();
    expect(arrival.headers["content-type"]).toBe("text/plain");
    expect(arrival.body.toString()).toBe("plain words");
  });

  it("adds one form row on Form and sends what is typed into it", async () => {
    await open("rq-form", "body");
    await click("[data-testid=body-type-x-www-form-urlencoded]");
    await waitFor(() => exists("[data-testid=body-form] tbody tr"));
    await sendKeys("[data-testid=body-form] tbody tr td:nth-child(2) input", "who");
    await sendKeys("[data-testid=body-form] tbody tr td:nth-child(3) input", "a b&c");
    const arrival = await sendAndCatch();
    expect(arrival.headers["content-type"]).toBe("application/x-www-form-urlencoded");
    expect(arrival.body.toString()).toBe("who=a+b%26c");
  });

  it("sends a GraphQL envelope", async () => {
    await open("rq-gql", "body");
    const arrival = await sendAndCatch();
    expect(JSON.parse(arrival.body.toString())).toEqual({ query: "{ item { id } }", variables: { id: 1 } });
  });

  it("sends a multipart file chosen through the file input", async () => {
    await open("rq-multi", "body");
    await click("[data-testid=body-multipart] .mv-kv-add");
    await waitFor(async () => (await app.session.execute<number>("return document.querySelectorAll('[data-testid=body-multipart] tbody tr').length")) === 2);
    await sendKeys("[data-testid=body-multipart] tbody tr:nth-child(2) td:nth-child(2) input", "upload");
    await click("[data-testid=body-multipart] tbody tr:nth-child(2) td:nth-child(3) button");
    await clickText(".mv-dd-menu [role=option], .mv-dd-menu button, .mv-dd-menu li", "File");
    await waitFor(() => exists("[data-testid=part-file-1]"));
    await sendKeys("[data-testid=part-file-1]", join(fileDir, "notes.txt"));
    await waitFor(async () => ((await text("[data-testid=body-multipart] tbody tr:nth-child(2)")) ?? "").includes("notes.txt"));
    await app.shot("request-body-multipart");
    const arrival = await sendAndCatch();
    const body = arrival.body.toString();
    expect(arrival.headers["content-type"]).toMatch(/^multipart\/form-data; boundary=/);
    expect(body).toContain('name="note"\r\n\r\nhello');
    expect(body).toContain('name="upload"; filename="notes.txt"');
    expect(body).toContain("x".repeat(1536));
  });

  it.each([
    { name: "over many lines", text: JSON.stringify({ items: Array.from({ length: 6000 }, (_, i) => ({ id: i, name: `item ${i}`, tags: ["a", "b"] })) }, null, 2) },
    { name: "on one line", text: JSON.stringify({ items: Array.from({ length: 12000 }, (_, i) => ({ id: i, name: `item ${i}`, tags: ["a", "b"] })) }) },
  ])("puts a large paste $name in exactly, as one undo step, and sends it", async ({ text: pasted }) => {
    expect(pasted.length).toBeGreaterThan(512 * 1024);
    await open("rq-paste", "body");
    await waitFor(() => exists("[data-testid=body-json] .monaco-editor"), 12000);
    const editor = "window.monaco.editor.getEditors().find((e) => e.getContainerDomNode().closest('[data-testid=body-json]'))";
    const xdotool = (...args: string[]) => spawnSync("xdotool", args, { encoding: "utf8" });
    xdotool("windowactivate", "--sync", await waitFor(async () => appWindows(app).find((w) => w.title === "Mirevox")?.id));
    // Through the X clipboard, as a person's copy and paste go.
    await app.session.execute("const t = document.body.appendChild(document.createElement('textarea')); t.id = 'e2e-source'; t.value = arguments[0]; t.focus(); t.select();", pasted);
    xdotool("key", "ctrl+c");
    // The key reaches the page apart from the driver's scripts: wait for the copy itself.
    await waitFor(() => app.session.evaluate<boolean>("navigator.clipboard.readText().then((t) => t === document.getElementById('e2e-source').value)").then((r) => r.ok && r.value === true));
    await app.session.execute(`document.getElementById('e2e-source').remove(); const ed = ${editor}; ed.setValue(''); ed.focus();`);
    xdotool("key", "ctrl+v");
    const value = () => app.session.execute<string>(`return ${editor}.getValue()`);
    await waitFor(async () => (await value()).length >= pasted.length && !(await app.session.execute<boolean>(`return ${editor}.getOption(window.monaco.editor.EditorOption.readOnly)`)), 20000);
    expect((await value()) === pasted).toBe(true);
    expect((await sendAndCatch()).body.toString() === pasted).toBe(true);
    await app.session.execute(`${editor}.focus()`);
    xdotool("key", "ctrl+z");
    await waitFor(async () => (await value()) === "");
  });

  it("sends a chosen binary file as the raw body and keeps the text body", async () => {
    await open("rq-bin", "body");
    await sendKeys("[data-testid=raw-file]", join(fileDir, "tiny.bin"));
    await waitFor(async () => (await text("[data-testid=raw-ready]")) === "Ready — 3 B sent as the raw request body");
    const arrival = await sendAndCatch();
    expect([...arrival.body]).toEqual([0, 1, 2]);
    await click("[data-testid=body-type-json]");
    await waitFor(async () => ((await app.session.execute<string>("return document.querySelector('[data-testid=body-json]')?.textContent ?? ''")) ?? "").includes("kept"));
  });
});

describe("the code editor's suggestions, hovers and menus", () => {
  // They stand over the window from an editor inside the main area, which contains its
  // layout and paint: each must open at the caret and show whole, wherever the caret is.
  interface Seen {
    box: { left: number; top: number; right: number; bottom: number } | null;
    caret: { left: number; top: number; right: number; bottom: number };
    window: { width: number; height: number };
    hits: boolean[];
    background: string;
    editorBackground: string;
  }

  const BODY = "[data-testid=body-json]";
  const VIEWER = "[data-testid=response-editor]";
  // The first keys may reach the editor while it is still being set up: try again then.
  const keysTo = (css: string, keys: string) =>
    waitFor(async () => {
      try {
        await sendKeys(css, keys);
        return true;
      } catch (e) {
        if (/stale element/.test(String(e))) return false;
        throw e;
      }
    });
  const editorIn = (scope: string) => `window.monaco.editor.getEditors().find((e) => e.getContainerDomNode().closest('${scope}'))`;

  /**
   * Places the caret of the editor in `scope` on `line` (or its last line in view) at `column`
   * (or at the editor's right edge), and runs `act` there: WebDriver keys or an editor action.
   */
  async function atCaret(scope: string, line: number | "bottom", column: number | "right", act: { keys?: string; action?: string }): Promise<void> {
    await app.session.execute(
      `const ed = ${editorIn(scope)};
       window.__e2eText ??= ed.getValue();
       const lineNumber = arguments[0] === 'bottom' ? ed.getVisibleRanges()[0].endLineNumber - 1 : arguments[0];
       let column = arguments[1];
       if (column === 'right') {
         const box = ed.getDomNode().getBoundingClientRect();
         const y = box.top + ed.getTopForLineNumber(lineNumber) - ed.getScrollTop() + 4;
         column = ed.getTargetAtClientPoint(box.right - 40, y).position.column;
       }
       ed.focus();
       ed.setPosition({ lineNumber, column });`,
      line,
      column,
    );
    if (act.keys) await keysTo(`${scope} .monaco-editor textarea`, act.keys);
    if (act.action) await app.session.execute(`${editorIn(scope)}.trigger('e2e', arguments[0], {})`, act.action);
  }

  /** Where the widget found by `find` (page script returning an element) shows, against the caret and the window. */
  function seen(scope: string, find: string): Promise<Seen> {
    return app.session.execute<Seen>(`
      const widget = (() => { ${find} })();
      const host = document.querySelector('${scope} .monaco-editor');
      const c = host.querySelector('.cursors-layer .cursor').getBoundingClientRect();
      const caret = { left: c.left, top: c.top, right: c.right, bottom: c.bottom };
      const window_ = { width: innerWidth, height: innerHeight };
      if (!widget) return { box: null, caret, window: window_, hits: [], background: '', editorBackground: '' };
      const b = widget.getBoundingClientRect();
      // Hit-testing honours clipping: a point of the widget that is cut off or covered hits something else.
      const points = [[b.left + 4, b.top + 4], [b.right - 4, b.top + 4], [b.left + 4, b.bottom - 4], [b.right - 4, b.bottom - 4], [(b.left + b.right) / 2, (b.top + b.bottom) / 2]];
      const root = widget.getRootNode();
      const hits = points.map(([x, y]) => widget.contains(root.elementFromPoint(x, y)));
      return {
        box: { left: b.left, top: b.top, right: b.right, bottom: b.bottom },
        caret,
        window: window_,
        hits,
        background: getComputedStyle(widget).backgroundColor,
        editorBackground: getComputedStyle(host).getPropertyValue('--vscode-editorWidget-background').trim(),
      };`);
  }

  const suggest = "return document.querySelector('.suggest-widget.visible')";
  const hover = "return [...document.querySelectorAll('.monaco-hover')].find((e) => e.offsetWidth > 0 && e.textContent.includes('pen'))";
  // The editor builds its menu in a shadow root.
  const menu = `return [...document.querySelectorAll('*')].flatMap((e) => (e.shadowRoot ? [...e.shadowRoot.querySelectorAll('.monaco-menu-container')] : []))
    .find((e) => e.offsetWidth > 0)`;

  it.each([
    { name: "editor-suggest", what: "variable suggestions after {{", scope: BODY, line: 2, column: 3, act: { keys: "{{" }, find: suggest },
    { name: "editor-suggest-right-edge", what: "suggestions at the window's right edge", scope: BODY, line: 3, column: "right" as const, act: { keys: "{{" }, find: suggest },
    { name: "editor-hover", what: "a variable's hover", scope: BODY, line: 2, column: 13, act: { action: "editor.action.showHover" }, find: hover },
    { name: "editor-context-menu", what: "the context menu", scope: BODY, line: 2, column: 13, act: { action: "editor.action.showContextMenu" }, find: menu },
    { name: "viewer-context-menu", what: "the response viewer's menu, near the window's bottom", scope: VIEWER, line: "bottom" as const, column: 2, act: { action: "editor.action.showContextMenu" }, find: menu },
  ])("shows $what at the caret, whole, in the editor's colours", async ({ name, scope, line, column, act, find }) => {
    if (scope === BODY) {
      await open("rq-wide", "body");
      // Its {{name}} support attached: the references are painted.
      await waitFor(() => exists(`${BODY} .monaco-editor .mv-mono-ref`), 12000);
    } else {
      await open("rq-lines");
      await sendAndCatch();
      await waitFor(() => exists(`${VIEWER} .monaco-editor .view-line`), 12000);
    }
    await app.session.execute("window.__e2eText = undefined");
    await atCaret(scope, line, column, act);
    const s = await waitFor(async () => {
      const now = await seen(scope, find);
      return now.box && now.box.bottom > now.box.top ? now : null;
      // The first suggestions wait for the JSON language's worker to start.
    }, 30000);
    await pause(150);
    await app.shot(name);
    const box = s.box!;
    expect(box.left).toBeGreaterThanOrEqual(0);
    expect(box.top).toBeGreaterThanOrEqual(0);
    expect(box.right).toBeLessThanOrEqual(s.window.width);
    expect(box.bottom).toBeLessThanOrEqual(s.window.height);
    expect(s.hits).toEqual([true, true, true, true, true]);
    // Right below or above the caret's line, and across its column.
    expect(Math.min(Math.abs(box.top - s.caret.bottom), Math.abs(box.bottom - s.caret.top))).toBeLessThan(12);
    expect(s.caret.left).toBeGreaterThanOrEqual(box.left - 40);
    expect(s.caret.left).toBeLessThanOrEqual(box.right + 40);
    if (find !== menu) {
      // Painted with the theme's widget colour, which the editor's styles give only under its classes.
      const rgb = await app.session.execute<string>(
        "const el = document.createElement('div'); el.style.color = arguments[0]; document.body.append(el); const c = getComputedStyle(el).color; el.remove(); return c;",
        s.editorBackground,
      );
      expect(s.background).toBe(rgb);
    }
    await keysTo(`${scope} .monaco-editor textarea`, "\uE00C");
    await waitFor(async () => !(await seen(scope, find)).box);
    if (scope === BODY) await app.session.execute(`${editorIn(BODY)}.setValue(window.__e2eText)`);
  });
});

describe("credentials", () => {
  it.each([
    ["rq-basic", (a: Arrival) => expect(a.headers.authorization).toBe(`Basic ${Buffer.from("ann:s3cret").toString("base64")}`)],
    ["rq-hkey", (a: Arrival) => expect(a.headers["x-key"]).toBe("s3cret")],
    ["rq-qkey", (a: Arrival) => expect(a.url).toBe("/a/echo?k=s3cret")],
    ["rq-ckey", (a: Arrival) => expect(a.headers.cookie).toBe("ck=s3cret")],
  ])("%s puts its secret on the wire", async (id, check) => {
    await open(id, "auth");
    check(await sendAndCatch());
  });

  it("fetches an OAuth token into the credential and sends it as Bearer", async () => {
    await open("rq-oauth", "auth");
    await click("[data-testid=get-token]");
    await waitFor(async () => (await text("[data-testid=extras-msg]")) === "Saved access_token on this credential and switched type to Bearer.");
    const tokenCall = arrivals.find((a) => a.url === "/token")!;
    expect(tokenCall.body.toString()).toContain("client_secret=csecret");
    const arrival = await sendAndCatch();
    expect(arrival.headers.authorization).toBe("Bearer fetched-tok-42");
  });

  it("shows the inherited credential and the credentials popup", async () => {
    await open("rq-json", "auth");
    await click("[data-testid=auth-chip]");
    await pause(200);
    await app.shot("request-auth-inherit");
    await click(".mv-auth-cred .mv-pop-arrow");
    await waitFor(() => exists(".mv-pop-menu [data-testid=cred-row]"));
    await pause(250);
    await app.shot("popover-credentials");
    await app.session.execute("document.activeElement?.blur()");
    await click("[data-testid=sub-tab-params]");
  });
});

describe("environments and settings", () => {
  it("sends to a picked environment, and to the endpoint alone once the badge is removed", async () => {
    await open("rq-env");
    await click("[data-testid=url-bar] .mv-pop-arrow");
    await waitFor(() => exists(".mv-pop-menu [data-testid=env-row]"));
    await pause(250);
    await app.shot("popover-environments");
    await app.session.execute("document.querySelectorAll('.mv-pop-menu [data-testid=env-row]')[1].querySelector('.mv-pop-pick').setAttribute('data-e2e-pick', '2')");
    await click("[data-e2e-pick='2']");
    await waitFor(async () => (await text("[data-testid=base-url-chip]")) === "Beta");
    expect((await sendAndCatch()).url).toBe("/b/echo");
    // Backspace with the caret at the very start of the endpoint removes the badge.
    await app.session.execute(`
      const el = document.querySelector('[data-testid=endpoint]'); el.focus();
      const r = document.createRange(); r.setStart(el, 0); r.collapse(true);
      const s = getSelection(); s.removeAllRanges(); s.addRange(r);`);
    await app.session.actions([{ type: "key", id: "kb", actions: [{ type: "keyDown", value: "\uE003" }, { type: "keyUp", value: "\uE003" }] }]);
    await waitFor(async () => !(await exists("[data-testid=base-url-chip]")));
    // The endpoint alone is now the whole URL: type the origin in front of it.
    await sendKeys("[data-testid=endpoint]", `http://127.0.0.1:${port}`);
    await waitFor(async () => (await text("[data-testid=endpoint]")) === `http://127.0.0.1:${port}/echo`);
    expect((await sendAndCatch()).url).toBe("/echo");
  });

  it("times out against a silent server once the time-out is switched on", async () => {
    await open("rq-slow", "settings");
    await click(".mv-set-switch:has([data-testid=set-timeout])");
    await waitFor(async () => ((await text("[data-testid=settings-panel]")) ?? "").includes("within 1,000 ms") || ((await text("[data-testid=settings-panel]")) ?? "").includes("within 1000 ms"));
    expect(await exists("[data-testid=dot-settings]")).toBe(true);
    const started = Date.now();
    await click("[data-testid=send-button]");
    await waitFor(async () => !(await exists("[data-testid=cancel-button]")) && Date.now() - started > 500, 10000);
    expect(Date.now() - started).toBeLessThan(8000);
    expect(await text("[data-testid=response-status]")).toMatch(/^Error/);
  });

  it("shows the 302 when redirects are off, and the panel in French", async () => {
    await open("rq-redir", "settings");
    await click(".mv-set-switch:has([data-testid=set-redirects])");
    await sendAndCatch();
    await waitFor(async () => /^302/.test((await text("[data-testid=response-status]")) ?? ""));
    await app.session.execute("localStorage.setItem('mirevox.language', 'fr'); location.reload()");
    await pause(300);
    await waitReady();
    await open("rq-redir", "settings");
    await waitFor(async () => ((await text("[data-testid=settings-panel]")) ?? "").includes("Suivre les redirections"));
    expect(await text("[data-testid=sub-tab-settings]")).toBe("Réglages");
    await app.shot("request-settings-fr");
  });

  it("gives plain text areas in Turbo mode", async () => {
    await app.session.execute("localStorage.setItem('mirevox.language', 'en'); localStorage.setItem('mirevox.perfMode', 'true'); location.reload()");
    await pause(300);
    await waitReady();
    await open("rq-gql", "body");
    await waitFor(() => exists("[data-testid=code-plain]"));
    expect(await text("[data-testid=gql-query] [data-testid=code-lang]")).toBe("graphql (plain)");
    await app.shot("request-editor-turbo");
  });
});
