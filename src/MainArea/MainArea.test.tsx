import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { initAppearance, setAppSetting } from "../appSettings";
import { setLocale } from "../i18n/store";
import { getTabs, resetSession } from "../session/store";
import { FakeChannel, deferred, installFakeShell, type FakeShell } from "../testing/fakeShell";
import { heapRetains } from "../testing/heapRetains";
import { ApiContext, type ApiValue } from "../connection/services";
import { getActiveIds, resetActiveIds, setActiveIds } from "../workspace/activeIds";
import { createWorkspaceStore } from "../workspace/store";
import { WorkspaceStoreContext } from "../workspace/useWorkspace";
import { MainArea } from "./index";
import { ResponsePanel, formatElapsed } from "./ResponsePanel";
import { SSE_ROW_HEIGHT, SseViewer } from "./ResponseViewer";
import { FIRST_VIEW_HEIGHT } from "./useWindowedRows";
import { clampSplit } from "./split";
import { SENDING_SHOWN_AFTER_MS } from "./useSendingShown";
import "../messages";

let shell: FakeShell;
beforeEach(() => {
  localStorage.clear();
  // The code editor cannot load in this test page: bodies show in the plain block.
  setAppSetting("plainEditor", true);
  shell = installFakeShell();
  // Every finished send is filed in the history.
  shell.on("local_history_append", () => ({ status: "success" }));
});
afterEach(() => {
  cleanup();
  shell.uninstall();
  resetSession();
  resetActiveIds();
  setLocale("en");
  localStorage.clear();
  initAppearance();
});

function mount() {
  const store = createWorkspaceStore();
  store.replaceAll([
    {
      id: "pj-1",
      type: "project",
      name: "Shop",
      baseUrls: [{ id: "bu-1", name: "Local", value: "http://127.0.0.1:9" }],
      children: [
        { id: "rq-1", type: "request", name: "List items", method: "GET", endpoint: "/items?q={{missing}}" },
        { id: "rq-2", type: "request", name: "Add item", method: "POST", endpoint: "/items" },
      ],
    },
  ]);
  const api = {
    store,
    setActiveIds,
    updateNode: (id: string, patch: Record<string, unknown>) => store.update(id, patch),
    isRequestDirty: () => false,
    saveRequest: async () => true,
    saveDraft: async () => null,
  } as unknown as ApiValue;
  render(
    <WorkspaceStoreContext.Provider value={store}>
      <ApiContext.Provider value={api}>
        <MainArea />
      </ApiContext.Provider>
    </WorkspaceStoreContext.Provider>,
  );
  return store;
}

/** Answers proxy_request_stream through its channel, under the test's control. */
function streamServer() {
  const answer = deferred<unknown>();
  shell.on("proxy_request_stream", () => answer.promise);
  shell.on("proxy_cancel_stream", () => null);
  const send = (message: unknown) => act(() => FakeChannel.instances.at(-1)!.send(message));
  return { answer, send };
}

/** Past the wait after which a send shows that it is sending (its timer was set first). */
const pastSendingDelay = () => act(() => new Promise<void>((done) => setTimeout(done, SENDING_SHOWN_AFTER_MS)));

describe("main area", () => {
  it("shows its empty text, then opens the request that becomes active in a tab of its own", () => {
    mount();
    expect(screen.getByTestId("main-empty").textContent).toBe("Select a request from the sidebar to start");
    act(() => setActiveIds({ request: "rq-2" }));
    expect(getTabs()).toEqual([{ id: "rq-2", requestId: "rq-2", projectId: "pj-1", name: "Add item", method: "POST" }]);
    expect(getActiveIds()).toEqual(expect.objectContaining({ project: "pj-1", request: "rq-2", urlId: "bu-1", tokenId: null }));
    expect(screen.getByTestId("endpoint").textContent).toBe("/items");
    act(() => setActiveIds({ request: "rq-1" }));
    act(() => setActiveIds({ request: "rq-2" }));
    expect(getTabs().map((t) => t.id)).toEqual(["rq-2", "rq-1"]);
  });

  it("warns of undefined variables by name, and the empty text in French", () => {
    setLocale("fr");
    mount();
    expect(screen.getByTestId("main-empty").textContent).toBe("Sélectionnez une requête dans le panneau pour commencer");
    act(() => setActiveIds({ request: "rq-1" }));
    const badge = screen.getByTestId("undefined-badge");
    expect(badge.textContent).toBe("1 non définie");
    expect(badge.getAttribute("title")).toContain("missing");
    act(() => {
      setAppSetting("warnUnresolved", false);
    });
    expect(screen.queryByTestId("undefined-badge")).toBeNull();
  });

  it("sends on Enter, ignores Enter while loading, and shows status, time, headers and cookies", async () => {
    mount();
    act(() => setActiveIds({ request: "rq-1" }));
    const server = streamServer();
    const endpoint = screen.getByTestId("endpoint");
    fireEvent.keyDown(endpoint, { key: "Enter" });
    fireEvent.keyDown(endpoint, { key: "Enter" });
    expect(shell.callsOf("proxy_request_stream")).toHaveLength(1);
    expect((shell.callsOf("proxy_request_stream")[0].args.args as { url: string }).url).toBe("http://127.0.0.1:9/items?q={{missing}}");
    await pastSendingDelay();
    expect(screen.getByTestId("cancel-button").getAttribute("aria-label")).toBe("Cancel the request in flight");
    expect(screen.getByTestId("response-pending")).toBeTruthy();
    server.send({
      kind: "start",
      status: 201,
      headers: [["Content-Type", "text/plain"], ["Set-Cookie", "sid=1; Secure; SameSite=Lax; Max-Age=3600"], ["Set-Cookie", "theme=dark"]],
    });
    server.send({ kind: "chunk", text: "hello " });
    server.send({ kind: "chunk", text: "world" });
    server.send({ kind: "end" });
    await act(async () => server.answer.resolve(null));
    expect(screen.getByTestId("response-body").textContent).toBe("hello world");
    expect(screen.getByTestId("response-status").textContent).toMatch(/^201 · [\d.,]+m?s$/);
    expect(screen.getByTestId("send-button")).toBeTruthy();

    fireEvent.click(screen.getByTestId("response-tab-headers"));
    expect(screen.getByTestId("table-count").textContent).toBe("3 headers");
    fireEvent.change(screen.getByLabelText("Filter headers…"), { target: { value: "  COOKIE " } });
    expect(screen.getByTestId("table-count").textContent).toBe("2 of 3 headers");
    fireEvent.change(screen.getByLabelText("Filter headers…"), { target: { value: "zzz" } });
    expect(screen.getByText("Nothing matches that filter.")).toBeTruthy();

    fireEvent.click(screen.getByTestId("response-tab-cookies"));
    const table = within(screen.getByTestId("response-cookies"));
    expect(table.getByText("Secure SameSite=Lax")).toBeTruthy();
    expect(table.getByText("max-age 3,600")).toBeTruthy();
    expect(table.getByText("session")).toBeTruthy();
  });

  it("cancels before the server replied and says so", async () => {
    mount();
    act(() => setActiveIds({ request: "rq-1" }));
    streamServer();
    fireEvent.click(screen.getByTestId("send-button"));
    await pastSendingDelay();
    await act(async () => fireEvent.click(screen.getByTestId("cancel-button")));
    expect(screen.getByTestId("response-cancelled").textContent).toBe("Cancelled before the server replied. Hit Send to try again.");
    expect(shell.callsOf("proxy_cancel_stream")).toHaveLength(1);
    expect(screen.queryByTestId("response-status")).toBeNull();
  });

  it("shows the native failure after 'Request error: '", async () => {
    mount();
    act(() => setActiveIds({ request: "rq-1" }));
    shell.on("proxy_request_stream", () => Promise.reject("Connection error: refused"));
    await act(async () => fireEvent.click(screen.getByTestId("send-button")));
    expect(screen.getByTestId("response-body").textContent).toMatch(/^Request error: Connection error: refused\nURL built for this request: /);
    expect(screen.getByTestId("response-status").className).toContain("mv-bad");
  });
});

describe("a send's sending state", () => {
  afterEach(() => vi.useRealTimers());

  /** Sends rq-1 and answers it with `text`; the answer comes before the sending state shows. */
  async function quickSend(text: string) {
    const server = streamServer();
    fireEvent.click(screen.getByTestId("send-button"));
    // The answer comes in tasks of its own, as it does from the shell.
    await act(async () => {});
    server.send({ kind: "start", status: 200, headers: [["Content-Type", "text/plain"]] });
    server.send({ kind: "chunk", text });
    server.send({ kind: "end" });
    await act(async () => server.answer.resolve(null));
  }

  it("lets a quick answer replace the last one in a single change of the page, with no sending state between", async () => {
    vi.useFakeTimers();
    mount();
    act(() => setActiveIds({ request: "rq-1" }));
    await quickSend("first");
    expect(screen.getByTestId("response-body").textContent).toBe("first");

    expect(screen.getByTestId("request-pane").hasAttribute("data-sending")).toBe(false);
    const changes: string[][] = [];
    const seen = new MutationObserver((all) => {
      // The pane's mark of a running send is for tests and tools; nothing paints it.
      const records = all.filter((r) => r.attributeName !== "data-sending");
      if (records.length > 0) changes.push([...new Set(records.map((r) => (r.target instanceof Element ? r.target : r.target.parentElement)?.closest("[data-testid]")?.getAttribute("data-testid") ?? "?"))]);
    });
    seen.observe(document.body, { childList: true, subtree: true, characterData: true, attributes: true });
    await quickSend("second");
    await act(async () => {});
    seen.disconnect();
    expect(screen.getByTestId("response-body").textContent).toBe("second");
    expect(changes).toHaveLength(1);
    expect(changes[0]).not.toContain("cancel-button");
    expect(screen.queryByTestId("response-pending")).toBeNull();
    // Nothing is left to fire: the hold ended with the answer.
    act(() => vi.advanceTimersByTime(SENDING_SHOWN_AFTER_MS * 2));
    expect(screen.getByTestId("send-button")).toBeTruthy();
  });

  it("shows a slower send's sending state once the wait is over, ignores Send meanwhile, and Cancel then works", async () => {
    vi.useFakeTimers();
    mount();
    act(() => setActiveIds({ request: "rq-1" }));
    await quickSend("first");
    const server = streamServer();
    fireEvent.click(screen.getByTestId("send-button"));
    act(() => vi.advanceTimersByTime(SENDING_SHOWN_AFTER_MS - 1));
    expect(screen.getByTestId("response-body").textContent).toBe("first");
    expect(screen.getByTestId("request-pane").hasAttribute("data-sending")).toBe(true);
    fireEvent.click(screen.getByTestId("send-button"));
    expect(shell.callsOf("proxy_request_stream")).toHaveLength(2);

    act(() => vi.advanceTimersByTime(1));
    expect(screen.getByTestId("cancel-button")).toBeTruthy();
    expect(screen.getByTestId("response-pending")).toBeTruthy();
    // The start of an answer that is still coming shows at once now.
    server.send({ kind: "start", status: 200, headers: [["Content-Type", "text/plain"]] });
    act(() => vi.advanceTimersByTime(20));
    expect(screen.getByTestId("response-phase").textContent).toMatch(/^Receiving/);
    await act(async () => fireEvent.click(screen.getByTestId("cancel-button")));
    expect(shell.callsOf("proxy_cancel_stream")).toHaveLength(1);
    expect(screen.getByTestId("send-button")).toBeTruthy();
  });
});

describe("a closed tab's response", () => {
  // A body whose start only exists once the chunks are joined: the needle is kept as bytes,
  // so nothing but the body and what is made of it holds it as text.
  it.each([
    ["text", "text/plain", "", ""],
    ["JSON", "application/json", '{"a":"', '","b":[1,2]}'],
  ])("leaves nothing of its %s body on the heap", async (_name, contentType, open, close) => {
    // The history keeps a body's start by design.
    setAppSetting("historyEnabled", false);
    mount();
    act(() => setActiveIds({ request: "rq-1" }));
    // Found before the body shows: the page's selector cache keeps the last query's matches.
    const closeButton = screen.getByTestId("tab-close");
    const server = streamServer();
    const a = `k${Math.random().toString(36).slice(2, 10)}`;
    const b = `q${Math.random().toString(36).slice(2, 10)}`;
    fireEvent.click(screen.getByTestId("send-button"));
    server.send({ kind: "start", status: 200, headers: [["Content-Type", contentType]] });
    server.send({ kind: "chunk", text: `${open}mv-${a}` });
    server.send({ kind: "chunk", text: `${b}-body${close}` });
    server.send({ kind: "end" });
    await act(async () => server.answer.resolve(null));
    const needle = Buffer.from(`mv-${a}${b}`);
    expect(document.body.textContent).toContain(needle.toString());
    expect(await heapRetains(needle)).toBe(true);
    // The fake shell logs every call.
    shell.calls.length = 0;

    await act(async () => fireEvent.click(closeButton));
    expect(document.body.textContent).toContain("Select a request from the sidebar to start");
    expect(await heapRetains(needle)).toBe(false);
  });
});

describe("response panel", () => {
  it.each([
    [{ status: 0, time: 5 }, null],
    [{ status: "Error", time: 5 }, "Error · 5ms"],
    [{ status: 201, time: 1500 }, "201 · 1.5s"],
    [{ status: 201, time: 20 }, "201 · 20ms"],
    [{ status: 404 }, "404"],
  ])("badge of %j", (fields, text) => {
    render(<ResponsePanel responseState={{ loading: false, isSse: false, data: "", ...fields } as never} />);
    expect(screen.queryByTestId("response-status")?.textContent ?? null).toBe(text);
  });

  it("shows the live SSE badge, no sub-tabs, and an error event styled as such", () => {
    render(
      <ResponsePanel
        responseState={{ loading: true, isSse: true, status: 200, data: null, sseLines: [{ event: "error", data: "boom" }] } as never}
      />,
    );
    expect(screen.getByTestId("response-sse-live").textContent).toBe("● SSE streaming");
    expect(screen.queryByTestId("response-tab-body")).toBeNull();
    expect(document.querySelector(".mv-sse-error")?.textContent).toBe("error");
  });

  it("keeps what arrived after a cancel and marks it cancelled; a restored tab shows its own text", () => {
    const { rerender } = render(
      <ResponsePanel responseState={{ loading: false, cancelled: true, isSse: true, status: 200, data: null, sseLines: [{ event: "m", data: "1" }] } as never} />,
    );
    expect(screen.getByTestId("response-cancelled-badge").textContent).toBe("Cancelled");
    expect(screen.getAllByTestId("sse-row")).toHaveLength(1);
    rerender(<ResponsePanel responseState={{ loading: false, isSse: false, status: 200, data: null, sseLines: [], fromPreviousSession: true } as never} />);
    expect(screen.getByTestId("response-none").textContent).toContain("previous session");
  });

  it("formats elapsed time in the interface language", () => {
    expect([formatElapsed(999.6), formatElapsed(1500)]).toEqual(["1,000ms", "1.5s"]);
    setLocale("fr");
    expect(formatElapsed(1500)).toBe("1,5s");
  });
});

describe("event log", () => {
  it("mounts only the rows in view of a long log", () => {
    const lines = Array.from({ length: 10_000 }, (_, i) => ({ event: "message", data: String(i) }));
    render(<SseViewer lines={lines} />);
    const rows = screen.getAllByTestId("sse-row");
    expect(rows.length).toBeLessThan(60);
    expect(screen.getByTestId("sse-log").getAttribute("data-count")).toBe("10000");
  });

  it("waits for events", () => {
    render(<SseViewer lines={[]} />);
    expect(screen.getByTestId("sse-waiting").textContent).toBe("Waiting for events…");
  });

  describe("while events arrive", () => {
    const events = (n: number) => Array.from({ length: n }, (_, i) => ({ event: "message", data: String(i) }));
    const shown = () => screen.getAllByTestId("sse-row").map((row) => Number(row.querySelector(".mv-sse-data")?.textContent));
    let frames: FrameRequestCallback[];
    let observers: { report: (entries: { target: Element; height: number }[]) => void; targets: Element[] }[];
    beforeEach(() => {
      frames = [];
      observers = [];
      vi.stubGlobal("requestAnimationFrame", (cb: FrameRequestCallback) => frames.push(cb));
      vi.stubGlobal("cancelAnimationFrame", () => undefined);
      vi.stubGlobal(
        "ResizeObserver",
        class {
          targets: Element[] = [];
          constructor(cb: (entries: unknown[]) => void) {
            observers.push({
              targets: this.targets,
              report: (entries) => cb(entries.map(({ target, height }) => ({ target, contentRect: { height } }))),
            });
          }
          observe(target: Element) {
            this.targets.push(target);
          }
          disconnect() {
            this.targets.length = 0;
          }
        },
      );
    });
    afterEach(() => vi.unstubAllGlobals());
    const nextFrame = () =>
      act(() => {
        const due = frames;
        frames = [];
        due.forEach((cb) => cb(0));
      });
    // What the engine reports once it has laid the log out: the box's height and the rows' total.
    const laidOut = (boxHeight: number) =>
      act(() => {
        const log = screen.getByTestId("sse-log");
        const spacer = log.firstElementChild as HTMLElement;
        for (const o of observers) {
          o.report(o.targets.map((target) => ({ target, height: target === log ? boxHeight : Number.parseFloat(spacer.style.height) })));
        }
      });

    it("first shows a short window without reading any size, so the engine lays it out once, in its own time", () => {
      const reads: string[] = [];
      vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockImplementation(() => (reads.push("offsetHeight"), 0));
      for (const name of ["clientHeight", "scrollHeight", "scrollTop"] as const) {
        vi.spyOn(Element.prototype, name, "get").mockImplementation(() => (reads.push(name), 0));
      }
      vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(() => (reads.push("getBoundingClientRect"), new DOMRect()));
      const { rerender } = render(<SseViewer lines={[]} />);
      rerender(<SseViewer lines={events(3)} />);
      rerender(<SseViewer lines={events(5_000)} />);
      expect(reads).toEqual([]);
      // The tail of the log, in a window of the first height's rows and a little overscan.
      const rows = shown();
      expect(rows.length).toBeLessThanOrEqual(FIRST_VIEW_HEIGHT / SSE_ROW_HEIGHT + 14);
      expect(rows.at(-1)).toBe(4_999);
    });

    it("follows the end in order, stops following when scrolled up, and follows again back at the end", () => {
      const { rerender } = render(<SseViewer lines={events(40)} />);
      const log = screen.getByTestId("sse-log");
      let position = 0;
      const writes: number[] = [];
      Object.defineProperty(log, "scrollTop", {
        get: () => position,
        set: (v: number) => {
          writes.push(v);
          position = v;
        },
      });
      const scrollTo = (top: number) => {
        position = top;
        fireEvent.scroll(log);
        nextFrame();
      };
      const consecutive = (rows: number[]) => rows.every((n, i) => i === 0 || n === rows[i - 1] + 1);

      laidOut(260);
      expect(writes).toEqual([40 * SSE_ROW_HEIGHT]);
      rerender(<SseViewer lines={events(100)} />);
      laidOut(260);
      expect(writes.at(-1)).toBe(100 * SSE_ROW_HEIGHT);
      expect(shown().at(-1)).toBe(99);
      expect(consecutive(shown())).toBe(true);
      // A window of the box's own height now, not the first one.
      expect(shown().length).toBeLessThanOrEqual(260 / SSE_ROW_HEIGHT + 13);

      scrollTo(0);
      rerender(<SseViewer lines={events(150)} />);
      laidOut(260);
      expect(writes).toHaveLength(2);
      expect(shown()[0]).toBe(0);

      scrollTo(150 * SSE_ROW_HEIGHT - 260);
      rerender(<SseViewer lines={events(200)} />);
      laidOut(260);
      expect(writes.at(-1)).toBe(200 * SSE_ROW_HEIGHT);
      expect(shown().at(-1)).toBe(199);
      expect(consecutive(shown())).toBe(true);
    });
  });
});

describe("splitter", () => {
  it.each([
    [0, 1000, 16],
    [990, 1000, 83.2],
    [500, 1000, 50],
    [100, 300, 50],
  ])("a drag to %i px in a %i px pane keeps %f %%", (top, height, pct) => {
    expect(clampSplit(top, height)).toBeCloseTo(pct, 5);
  });
});
