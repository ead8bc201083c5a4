import { afterEach, describe, expect, it, vi } from "vitest";
import type { StreamHandlers } from "../desktopBackend";
import "../messages";
import { resetSession, getResponseMeta } from "../session/store";
import { NO_VARIABLES } from "./sendPayload";
import {
  createSendRegistry,
  createTabResponseStates,
  handleCancel,
  handleSend,
  redactSecretsInUrl,
  shownResponseState,
  SPLIT_END_ABOVE_CHARS,
  STREAM_PAINT_INTERVAL_MS,
  type SendContext,
  type TabSendBinding,
} from "./sendRun";

afterEach(() => resetSession());

interface FakeRun {
  payload: Record<string, unknown>;
  h: StreamHandlers;
  signal: AbortSignal;
  resolve(): void;
  reject(err: unknown): void;
}

function harness() {
  const runs: FakeRun[] = [];
  const frames: (() => void)[] = [];
  const filed: Record<string, unknown>[] = [];
  let clock = 1000;
  const registry = createSendRegistry();
  const states = createTabResponseStates();
  const writes = new Map<string, number>();
  const deps = {
    now: () => clock,
    frame: (cb: () => void) => frames.push(cb),
    fileHistory: (entry: Record<string, unknown>) => filed.push(entry),
    // Mirrors the real stream call: after an abort it rejects and delivers nothing more.
    stream: (payload: Record<string, unknown>, handlers: StreamHandlers, signal?: AbortSignal | null) =>
      new Promise<unknown>((resolve, reject) => {
        let stopped = false;
        const guard = <A extends unknown[]>(fn?: (...a: A) => void) => (...a: A) => {
          if (!stopped) fn?.(...a);
        };
        signal?.addEventListener("abort", () => {
          stopped = true;
          const err = new Error("Aborted");
          err.name = "AbortError";
          reject(err);
        });
        runs.push({
          payload,
          signal: signal!,
          h: { onStart: guard(handlers.onStart), onChunk: guard(handlers.onChunk), onEnd: guard(handlers.onEnd) },
          resolve: () => resolve(null),
          reject,
        });
      }),
  };
  const tab = (id: string): TabSendBinding => ({
    getState: () => states.get(id),
    setState: (next) => {
      writes.set(id, (writes.get(id) ?? 0) + 1);
      states.set(id, next);
    },
    beginSend: () => registry.start(id),
    endSend: (token) => registry.finish(id, token),
    cancelSend: () => registry.cancel(id),
  });
  return {
    runs,
    frames,
    filed,
    states,
    writes,
    deps,
    tab,
    tick: (ms: number) => (clock += ms),
    paint: () => frames.splice(0).forEach((f) => f()),
  };
}

const ctx = (request: Record<string, unknown> = {}): SendContext => ({
  request: { id: "rq-1", name: "Items", method: "GET", endpoint: "/items", ...request },
  project: { id: "pj-1", baseUrls: [{ id: "e", name: "Local", value: "http://127.0.0.1:9" }], tokens: [{ id: "t", authType: "bearer", value: "tok" }] },
  activeIds: { project: "pj-1", request: "rq-1", urlId: "e", tokenId: "t", focusId: null },
});

const start = (status: number, headers: [string, string][]) => ({ kind: "start" as const, status, headers, body_encoding: "utf8" });
const settle = () => new Promise((r) => setTimeout(r, 0));

describe("a send", () => {
  it("streams a plain body, shows it at the end and files it once, credential redacted", async () => {
    const h = harness();
    const done = handleSend(h.tab("a"), ctx(), h.deps);
    expect(h.states.get("a")).toEqual(expect.objectContaining({ loading: true, status: null, data: null, startedAt: 1000 }));
    const run = h.runs[0];
    expect(run.payload).toEqual(expect.objectContaining({ url: "http://127.0.0.1:9/items", headers: { Authorization: "Bearer tok" } }));
    h.tick(20);
    run.h.onStart!(start(201, [["Content-Type", "application/json"], ["Set-Cookie", "a=1"], ["set-cookie", "b=2"]]));
    h.paint();
    expect(h.states.get("a")).toEqual(expect.objectContaining({ loading: true, status: 201, data: "", time: 20, contentType: "application/json" }));
    run.h.onChunk!('{"a":');
    run.h.onChunk!("1}");
    expect(h.states.get("a")?.data).toBe("");
    h.tick(1480);
    run.h.onEnd!();
    run.resolve();
    await done;
    const final = h.states.get("a")!;
    expect(final).toEqual(expect.objectContaining({ loading: false, status: 201, data: '{"a":1}', time: 1500, headersSource: "upstream", bodyFormat: "raw" }));
    expect(final.cookies?.map((c) => c.name)).toEqual(["a", "b"]);
    expect(h.filed).toHaveLength(1);
    expect(h.filed[0]).toEqual(
      expect.objectContaining({
        meta: { projectId: "pj-1", requestId: "rq-1", requestName: "Items", baseUrl: "Local" },
        groupKey: "GET|http://127.0.0.1:9/items",
        resolved: { fullUrl: "http://127.0.0.1:9/items", outboundHeaders: { Authorization: "[Mirevox] credential not kept in history" }, headersRedacted: true },
      }),
    );
    expect(getResponseMeta("a")).toEqual(expect.objectContaining({ status: 201 }));
    expect(getResponseMeta("a")).not.toHaveProperty("data");
  });

  it("times the exchange from the command's call to its end event, not the preparation before it", async () => {
    const h = harness();
    // The clock moves by 400 ms while the send is prepared, between the click and the call.
    const stream = h.deps.stream;
    const deps = { ...h.deps, stream: (...args: Parameters<typeof stream>) => stream(...args) };
    let calls = 0;
    deps.now = () => (++calls === 1 ? 1000 : 1400 + (calls > 2 ? 30 : 0));
    const done = handleSend(h.tab("a"), ctx(), deps);
    h.runs[0].h.onStart!(start(200, []));
    h.runs[0].h.onEnd!();
    h.runs[0].resolve();
    await done;
    expect(h.states.get("a")).toEqual(expect.objectContaining({ loading: false, status: 200, time: 30 }));
  });

  it("writes event-stream events once per frame and keeps them all for the history", async () => {
    const h = harness();
    const done = handleSend(h.tab("a"), ctx(), h.deps);
    const run = h.runs[0];
    run.h.onStart!(start(200, [["content-type", "text/event-stream; charset=utf-8"]]));
    h.paint();
    const before = h.writes.get("a")!;
    for (let i = 0; i < 5; i++) run.h.onChunk!(`data: ${i}\n\n`);
    run.h.onChunk!("data: half");
    expect(h.writes.get("a")).toBe(before);
    h.paint();
    expect(h.writes.get("a")).toBe(before + 1);
    expect(h.states.get("a")?.sseLines?.map((l) => l.data)).toEqual(["0", "1", "2", "3", "4"]);
    run.h.onChunk!("\n\n");
    run.h.onEnd!();
    run.resolve();
    await done;
    expect(h.states.get("a")).toEqual(expect.objectContaining({ loading: false, isSse: true, data: null }));
    expect(h.states.get("a")?.sseLines).toHaveLength(6);
    expect((h.filed[0].response as { sseLines: unknown[] }).sseLines).toHaveLength(6);
  });

  it("writes a small answer whose end comes before the next frame once, complete", async () => {
    const h = harness();
    const done = handleSend(h.tab("a"), ctx(), h.deps);
    const before = h.writes.get("a")!;
    h.runs[0].h.onStart!(start(200, [["content-type", "text/plain"]]));
    h.runs[0].h.onChunk!("ok");
    h.runs[0].h.onEnd!();
    h.runs[0].resolve();
    await done;
    h.paint();
    expect(h.writes.get("a")).toBe(before + 1);
    expect(h.states.get("a")).toEqual(expect.objectContaining({ loading: false, status: 200, data: "ok", contentType: "text/plain" }));
    // The same for an event stream: its events and status come in the one final write.
    const s = harness();
    const sse = handleSend(s.tab("b"), ctx(), s.deps);
    s.runs[0].h.onStart!(start(200, [["content-type", "text/event-stream"]]));
    s.runs[0].h.onChunk!("data: 1\n\ndata: 2\n\n");
    s.runs[0].h.onEnd!();
    s.runs[0].resolve();
    await sse;
    s.paint();
    expect(s.states.get("b")).toEqual(expect.objectContaining({ loading: false, isSse: true, status: 200, data: null }));
    expect(s.states.get("b")?.sseLines?.map((l) => l.data)).toEqual(["1", "2"]);
  });

  it("puts a fast stream's events on screen at most once per paint interval, the first at once", async () => {
    vi.useFakeTimers();
    try {
      const h = harness();
      const done = handleSend(h.tab("a"), ctx(), h.deps);
      const run = h.runs[0];
      run.h.onStart!(start(200, [["content-type", "text/event-stream"]]));
      const shown = () => h.states.get("a")?.sseLines?.length ?? 0;
      run.h.onChunk!("data: 1\n\n");
      h.paint();
      expect(shown()).toBe(1);
      // 1,000 events a second for 150 ms: nothing more is painted before the interval is over.
      for (let i = 0; i < 150; i++) {
        h.tick(1);
        run.h.onChunk!(`data: x${i}\n\n`);
        vi.advanceTimersByTime(1);
        h.paint();
      }
      expect(shown()).toBe(1);
      h.tick(STREAM_PAINT_INTERVAL_MS - 150);
      vi.advanceTimersByTime(STREAM_PAINT_INTERVAL_MS - 150);
      expect(shown()).toBe(1);
      h.paint();
      expect(shown()).toBe(151);
      // The end shows what is left at once.
      run.h.onChunk!("data: last\n\n");
      run.h.onEnd!();
      run.resolve();
      await done;
      expect(shown()).toBe(152);
      expect(h.states.get("a")?.loading).toBe(false);
    } finally {
      vi.useRealTimers();
    }
  });

  describe("a body above the split size", () => {
    // The join and the screen it feeds each hold the page: they run in two tasks.
    const large = async (cancelBetween: boolean) => {
      const h = harness();
      const later: (() => void)[] = [];
      const deps = { ...h.deps, later: (_ms: number, cb: () => void) => later.push(cb) };
      const tab = h.tab("a");
      const done = handleSend(tab, ctx(), deps);
      h.runs[0].h.onStart!(start(200, [["content-type", "application/json"]]));
      h.paint();
      const half = "x".repeat(SPLIT_END_ABOVE_CHARS / 2);
      for (const piece of ["[", half, half, "]"]) h.runs[0].h.onChunk!(piece);
      h.tick(700);
      h.runs[0].h.onEnd!();
      h.runs[0].resolve();
      await done;
      expect(h.states.get("a")).toEqual(expect.objectContaining({ loading: true, data: "" }));
      expect(h.filed).toHaveLength(0);
      if (cancelBetween) handleCancel(tab);
      h.tick(300);
      later.splice(0).forEach((cb) => cb());
      return h;
    };

    it("is shown in the task after its join, whole, timed by its end event, and filed once", async () => {
      const h = await large(false);
      const final = h.states.get("a")!;
      expect(final).toEqual(expect.objectContaining({ loading: false, status: 200, time: 700 }));
      expect(final.data).toHaveLength(SPLIT_END_ABOVE_CHARS + 2);
      expect(final.data!.startsWith("[xx") && final.data!.endsWith("xx]")).toBe(true);
      expect(h.filed).toHaveLength(1);
    });

    it("stays cancelled when the cancel came between the join and the showing, and is not filed", async () => {
      const h = await large(true);
      expect(h.states.get("a")).toEqual(expect.objectContaining({ loading: false, cancelled: true, data: "" }));
      expect(h.filed).toHaveLength(0);
    });
  });

  it("treats an upper-case event-stream type as a plain body", async () => {
    const h = harness();
    const done = handleSend(h.tab("a"), ctx(), h.deps);
    h.runs[0].h.onStart!(start(200, [["content-type", "TEXT/EVENT-STREAM"]]));
    h.runs[0].h.onChunk!("data: 1\n\n");
    h.runs[0].h.onEnd!();
    h.runs[0].resolve();
    await done;
    expect(h.states.get("a")).toEqual(expect.objectContaining({ isSse: false, data: "data: 1\n\n" }));
  });

  it("shows a server's own 5xx JSON error body as it came", async () => {
    const h = harness();
    const done = handleSend(h.tab("a"), ctx(), h.deps);
    h.runs[0].h.onStart!(start(502, [["content-type", "application/json"]]));
    h.runs[0].h.onChunk!('{"error":{"code":1}}');
    h.runs[0].h.onEnd!();
    h.runs[0].resolve();
    await done;
    expect(h.states.get("a")).toEqual(expect.objectContaining({ status: 502, data: '{"error":{"code":1}}' }));
  });

  it("replaces the state with the native failure, also after the start, and files it", async () => {
    const h = harness();
    const done = handleSend(h.tab("a"), ctx(), h.deps);
    h.runs[0].h.onStart!(start(200, []));
    h.runs[0].reject("Response exceeds maximum size of 1048576 bytes");
    await done;
    expect(h.states.get("a")).toEqual({
      loading: false,
      isSse: false,
      data: "Request error: Response exceeds maximum size of 1048576 bytes\nURL built for this request: http://127.0.0.1:9/items",
      status: "Error",
      contentType: "text/plain",
    });
    expect(h.filed).toHaveLength(1);
  });

  it("a failure says which URL was built, and what to do when a base URL went in front of a whole URL", async () => {
    const h = harness();
    const done = handleSend(h.tab("a"), ctx({ endpoint: "http://localhost:8080/items" }), h.deps);
    h.runs[0].reject("builder error: invalid port number");
    await done;
    const data = h.states.get("a")?.data ?? "";
    expect(data.split("\n")).toEqual([
      "Request error: builder error: invalid port number",
      "URL built for this request: http://127.0.0.1:9http://localhost:8080/items",
      "The base URL http://127.0.0.1:9 was put in front of an endpoint that is already a whole URL.",
      "Remove the base URL (Backspace at the start of the URL field) or type only the path.",
    ]);
    // A path under the base URL gets the built URL only.
    const h2 = harness();
    const again = handleSend(h2.tab("a"), ctx(), h2.deps);
    h2.runs[0].reject("Could not connect");
    await again;
    expect(h2.states.get("a")?.data).toBe("Request error: Could not connect\nURL built for this request: http://127.0.0.1:9/items");
  });

  it("says with the result when an expansion reached its size bound", async () => {
    const h = harness();
    const variables = { ...NO_VARIABLES, limited: () => true };
    const done = handleSend(h.tab("a"), { ...ctx(), variables }, h.deps);
    h.runs[0].h.onStart!(start(200, []));
    h.runs[0].h.onEnd!();
    h.runs[0].resolve();
    await done;
    expect(h.states.get("a")).toEqual(expect.objectContaining({ status: 200, expansionLimited: true }));
    const plain = harness();
    const sent = handleSend(plain.tab("a"), ctx(), plain.deps);
    plain.runs[0].h.onStart!(start(200, []));
    plain.runs[0].h.onEnd!();
    plain.runs[0].resolve();
    await sent;
    expect(plain.states.get("a")).not.toHaveProperty("expansionLimited");
  });

  it("stops before sending on GraphQL variables that do not parse, filing nothing", async () => {
    const h = harness();
    await handleSend(h.tab("a"), ctx({ method: "POST", bodyType: "graphql", graphQlVariables: "{" }), h.deps);
    expect(h.runs).toHaveLength(0);
    expect(h.states.get("a")).toEqual(expect.objectContaining({ status: "Error", data: "Invalid GraphQL variables JSON", loading: false }));
    expect(h.filed).toHaveLength(0);
  });

  it("does nothing on a second Send while loading", async () => {
    const h = harness();
    void handleSend(h.tab("a"), ctx(), h.deps);
    await handleSend(h.tab("a"), ctx(), h.deps);
    expect(h.runs).toHaveLength(1);
  });
});

describe("cancel", () => {
  it("before the start leaves no status, files nothing, and late events write nothing", async () => {
    const h = harness();
    const tab = h.tab("a");
    const done = handleSend(tab, ctx(), h.deps);
    const run = h.runs[0];
    h.tick(300);
    handleCancel(tab);
    await done;
    expect(h.states.get("a")).toEqual(expect.objectContaining({ loading: false, cancelled: true, status: null }));
    expect(h.states.get("a")).not.toHaveProperty("time");
    expect(h.states.get("a")).not.toHaveProperty("startedAt");
    const writes = h.writes.get("a");
    run.h.onStart!(start(200, []));
    run.h.onEnd!();
    await settle();
    expect(h.writes.get("a")).toBe(writes);
    expect(h.filed).toHaveLength(0);
  });

  it("during a stream keeps the status and the events that arrived", async () => {
    const h = harness();
    const tab = h.tab("a");
    const done = handleSend(tab, ctx(), h.deps);
    h.tick(50);
    h.runs[0].h.onStart!(start(200, [["content-type", "text/event-stream"]]));
    h.runs[0].h.onChunk!("data: 1\n\n");
    h.paint();
    h.tick(50);
    handleCancel(tab);
    await done;
    // The status is what the server said; the time of the last event is no duration of the exchange.
    expect(h.states.get("a")).toEqual(expect.objectContaining({ loading: false, cancelled: true, status: 200 }));
    expect(h.states.get("a")).not.toHaveProperty("time");
    expect(h.states.get("a")?.sseLines).toHaveLength(1);
    expect(h.filed).toHaveLength(0);
  });

  it("of one of two tabs leaves the other's send running and writing only to its tab", async () => {
    const h = harness();
    const [a, b] = [h.tab("a"), h.tab("b")];
    const doneA = handleSend(a, ctx(), h.deps);
    const doneB = handleSend(b, ctx({ id: "rq-2", endpoint: "/other" }), h.deps);
    handleCancel(a);
    await doneA;
    h.runs[1].h.onStart!(start(200, []));
    h.runs[1].h.onChunk!("B");
    h.runs[1].h.onEnd!();
    h.runs[1].resolve();
    await doneB;
    expect(h.runs[0].signal.aborted).toBe(true);
    expect(h.states.get("a")?.cancelled).toBe(true);
    expect(h.states.get("b")).toEqual(expect.objectContaining({ data: "B", status: 200 }));
    expect(h.filed.map((e) => (e.meta as { requestId: string }).requestId)).toEqual(["rq-2"]);
  });

  it("after the invoke answered still lets the end event write, since only a kill silences a run", async () => {
    const h = harness();
    const done = handleSend(h.tab("a"), ctx(), h.deps);
    h.runs[0].h.onStart!(start(200, []));
    h.runs[0].resolve();
    await done;
    h.runs[0].h.onChunk!("late");
    h.runs[0].h.onEnd!();
    expect(h.states.get("a")).toEqual(expect.objectContaining({ loading: false, data: "late" }));
  });
});

describe("with the real history store", () => {
  it("files nothing while history is switched off and sends all the same", async () => {
    vi.resetModules();
    localStorage.setItem("mirevox.history.enabled", "0");
    const { initAppearance } = await import("../appSettings");
    initAppearance();
    const history = await import("../requestHistoryStorage");
    const sendRun = await import("./sendRun");
    const events = vi.fn();
    window.addEventListener(history.HISTORY_EVENT, events);
    const h = harness();
    const done = sendRun.handleSend(h.tab("a"), ctx(), { ...h.deps, fileHistory: undefined });
    h.runs[0].h.onStart!(start(200, []));
    h.runs[0].h.onEnd!();
    h.runs[0].resolve();
    await done;
    window.removeEventListener(history.HISTORY_EVENT, events);
    expect(h.states.get("a")).toEqual(expect.objectContaining({ status: 200, loading: false }));
    expect(events).not.toHaveBeenCalled();
    localStorage.clear();
  });
});

describe("helpers", () => {
  it("shows a restored tab's metadata without a body", () => {
    expect(shownResponseState(null, { status: 200, fromPreviousSession: true })).toEqual({
      status: 200,
      fromPreviousSession: true,
      data: null,
      sseLines: [],
      loading: false,
    });
    expect(shownResponseState(null, null)).toBeNull();
  });

  it("puts variable names back in place of secret values in a stored URL", () => {
    expect(redactSecretsInUrl("http://h/?k=s3c&x=s3c", [{ name: "key", value: " s3c " }])).toBe("http://h/?k={{key}}&x={{key}}");
  });
});

describe("variables on the wire and in the history", async () => {
  const { buildScopeMap } = await import("../variables/resolve");
  const { sendVariablesFrom } = await import("./sendVariables");

  it("expands for the wire, keeps the stored copy symbolic, and stores no secret", async () => {
    const h = harness();
    const scope = buildScopeMap(
      [
        { name: "tok", value: " t0k3n ", secret: true },
        { name: "host", value: "127.0.0.1:9" },
        { name: "sig", value: "s1g", secret: true },
      ],
      null,
      null,
    );
    const request = {
      id: "rq-1",
      name: "Items",
      method: "GET",
      endpoint: "/items?sig={{sig}}&u={{undefinedName}}",
      headers: [{ key: "X-Sig", value: "{{sig}}", enabled: true }],
      authMode: "request",
      auth: { authType: "apikey_header", value: "{{tok}}", apiKeyHeaderName: "X-Key" },
    };
    const done = handleSend(
      h.tab("a"),
      { ...ctx(), request, project: { id: "pj-1", baseUrls: [{ id: "e", value: "http://{{host}}" }] }, variables: sendVariablesFrom(scope) },
      h.deps,
    );
    expect(h.runs[0].payload).toEqual(
      expect.objectContaining({ url: "http://127.0.0.1:9/items?sig=s1g&u={{undefinedName}}", headers: { "X-Sig": "s1g", "X-Key": "t0k3n" } }),
    );
    h.runs[0].h.onStart!(start(200, []));
    h.runs[0].h.onEnd!();
    h.runs[0].resolve();
    await done;
    const entry = h.filed[0] as { resolved: Record<string, unknown>; request: { endpoint: string }; groupKey: string; meta: { baseUrl: string } };
    expect(entry.resolved).toEqual({
      fullUrl: "http://127.0.0.1:9/items?sig={{sig}}&u={{undefinedName}}",
      outboundHeaders: { "X-Sig": "[Mirevox] credential not kept in history", "X-Key": "[Mirevox] credential not kept in history" },
      headersRedacted: true,
    });
    expect(entry.groupKey).not.toContain("s1g");
    expect(entry.request.endpoint).toBe("/items?sig={{sig}}&u={{undefinedName}}");
    expect(JSON.stringify(entry)).not.toMatch(/t0k3n|s1g/);
  });
});
