import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  desktopInvoke,
  desktopProxyInvokeArgs,
  desktopProxyResponseToFetchLike,
  desktopProxyStreamRun,
  isDesktopRuntime,
  jsonTurns,
  localDataSaveChanges,
  localGlobalsGet,
  localHistoryDelete,
  localHistoryList,
  localSessionSave,
  mintRunId,
  oauthClientCredentials,
  outboundProxy,
  showOwnMessage,
  stringifyInvokeError,
} from "./desktopBackend";
import { deferred, FakeChannel, installFakeShell, type FakeShell } from "./testing/fakeShell";

let shell: FakeShell;
beforeEach(() => {
  shell = installFakeShell();
});
afterEach(() => shell.uninstall());

describe("proxy args", () => {
  it.each([
    [{}, { maxResponseBytes: 0, followRedirects: true, maxRedirects: 10, timeoutMs: 0 }],
    [{ maxResponseBytes: 1048576000 }, { maxResponseBytes: 1048576000 }],
    [{ followRedirects: false, maxRedirects: 0, timeoutMs: 0 }, { followRedirects: false, maxRedirects: 0, timeoutMs: 0 }],
    [{ maxRedirects: null, insecureSsl: 1 }, { maxRedirects: 10, insecureSsl: true }],
    [{ headers: null, body: undefined, extra: "kept" }, { headers: {}, body: null, params: {}, bodyMode: null, extra: "kept" }],
  ])("shapes %j", (payload, expected) => {
    expect(desktopProxyInvokeArgs(payload as Record<string, unknown>)).toMatchObject(expected);
  });
});

describe("streamed send", () => {
  it("delivers messages in order and keeps delivering after the answer", async () => {
    const got: unknown[] = [];
    shell.on("proxy_request_stream", () => null);
    const run = desktopProxyStreamRun(
      { url: "http://x", method: "GET" },
      {
        onStart: (m) => got.push(["start", m.status]),
        onChunk: (t) => got.push(["chunk", t]),
        onEnd: () => got.push(["end"]),
      },
    );
    const channel = FakeChannel.instances[0];
    channel.send({ kind: "start", status: 200, headers: [], body_encoding: "utf8" });
    channel.send({ kind: "chunk", text: "ab" });
    channel.send({ kind: "chunk" });
    channel.send("not an object");
    channel.send({ kind: "other" });
    await expect(run).resolves.toBeNull();
    channel.send({ kind: "end" });
    expect(got).toEqual([["start", 200], ["chunk", "ab"], ["chunk", ""], ["end"]]);
    const call = shell.callsOf("proxy_request_stream")[0];
    expect(call.args.onStream).toBe(channel);
    expect(call.args.runId).toMatch(/^run-[0-9a-z]+-\d+-[0-9a-z]{1,6}$/);
  });

  it("aborting before the start sends one cancel and silences the handlers", async () => {
    const pending = deferred();
    shell.on("proxy_request_stream", () => pending.promise);
    shell.on("proxy_cancel_stream", () => Promise.reject("No run id provided"));
    const onStart = vi.fn();
    const onChunk = vi.fn();
    const controller = new AbortController();
    const run = desktopProxyStreamRun({ url: "u", method: "GET" }, { onStart, onChunk }, controller.signal);
    controller.abort();
    controller.abort();
    await expect(run).rejects.toMatchObject({ name: "AbortError", message: "Aborted" });
    const channel = FakeChannel.instances[0];
    expect(channel.onmessage).toBeNull();
    channel.send({ kind: "start", status: 200, headers: [] });
    channel.send({ kind: "chunk", text: "late" });
    pending.resolve(null);
    await Promise.resolve();
    expect(onStart).not.toHaveBeenCalled();
    expect(onChunk).not.toHaveBeenCalled();
    const cancels = shell.callsOf("proxy_cancel_stream");
    expect(cancels).toHaveLength(1);
    expect(cancels[0].args.runId).toBe(shell.callsOf("proxy_request_stream")[0].args.runId);
  });

  it("an already aborted signal still sends the start, then the cancel", async () => {
    shell.on("proxy_request_stream", () => new Promise(() => {}));
    shell.on("proxy_cancel_stream", () => false);
    const controller = new AbortController();
    controller.abort();
    await expect(desktopProxyStreamRun({}, {}, controller.signal)).rejects.toMatchObject({ name: "AbortError" });
    expect(shell.calls.map((c) => c.cmd)).toEqual(["proxy_request_stream", "proxy_cancel_stream"]);
  });

  it("an abort after the command settled does nothing", async () => {
    shell.on("proxy_request_stream", () => null);
    const controller = new AbortController();
    await expect(desktopProxyStreamRun({}, {}, controller.signal)).resolves.toBeNull();
    controller.abort();
    expect(shell.callsOf("proxy_cancel_stream")).toHaveLength(0);
  });

  it("passes a native failure through unchanged", async () => {
    shell.on("proxy_request_stream", () => Promise.reject("Request timed out"));
    await expect(desktopProxyStreamRun({}, {}, new AbortController().signal)).rejects.toBe("Request timed out");
  });

  it("refuses without a channel class", async () => {
    delete (window.__MIREVOX__!.core as { Channel?: unknown }).Channel;
    await expect(desktopProxyStreamRun({}, {})).rejects.toThrow(/channel/);
    expect(shell.calls).toHaveLength(0);
  });

  it("mints distinct ids within one millisecond", () => {
    vi.spyOn(Date, "now").mockReturnValue(1700000000000);
    vi.spyOn(Math, "random").mockReturnValue(0.5);
    expect(mintRunId()).not.toBe(mintRunId());
    vi.restoreAllMocks();
  });
});

describe("one-shot send and adapters", () => {
  it("reads an empty base64 body as empty text and decodes others as UTF-8", async () => {
    expect(await desktopProxyResponseToFetchLike({ status: 200, headers: [], body: "", bodyEncoding: "base64" }).text()).toBe("");
    const res = desktopProxyResponseToFetchLike({
      status: 201,
      headers: [
        { name: "Set-Cookie", value: "a=1" },
        { name: "set-cookie", value: "b=2" },
      ],
      body: btoa("h\u00c3\u00a9"),
      bodyEncoding: "base64",
    });
    expect(res.ok).toBe(true);
    expect(await res.text()).toBe("hé");
    expect(res.headers.get("SET-COOKIE")).toBe("a=1");
    expect(res.headerPairs).toHaveLength(2);
  });

  it("an abort rejects the one-shot send without a cancel", async () => {
    shell.on("proxy_request", () => new Promise(() => {}));
    const controller = new AbortController();
    const p = outboundProxy({ url: "u" }, controller.signal);
    controller.abort();
    await expect(p).rejects.toMatchObject({ name: "AbortError" });
    expect(shell.calls.map((c) => c.cmd)).toEqual(["proxy_request"]);
  });
});

describe("wrappers", () => {
  it.each([
    [null, "Unknown error"],
    ["Workspace not found", "Workspace not found"],
    [new Error("boom"), "boom"],
    [{ message: "from object" }, "from object"],
    [{ code: 3 }, '{"code":3}'],
  ])("stringifyInvokeError(%j)", (value, expected) => {
    expect(stringifyInvokeError(value)).toBe(expected);
  });

  it("shapes wrapper arguments", async () => {
    shell.on("local_history_delete", () => ({ status: "success" }));
    shell.on("local_globals_get", () => []);
    shell.on("local_session_save", () => ({ status: "success" }));
    await localHistoryDelete(42);
    await localGlobalsGet("");
    await localSessionSave([1, 2], "ws-a");
    expect(shell.calls.map((c) => c.args)).toEqual([
      { id: "42" },
      { workspaceId: null },
      { workspaceId: "ws-a", session: {} },
    ]);
  });

  it("degrades outside the shell", async () => {
    shell.uninstall();
    expect(isDesktopRuntime()).toBe(false);
    await expect(localHistoryList()).resolves.toEqual([]);
    await expect(localSessionSave({}, "x")).resolves.toBeNull();
    await expect(desktopInvoke("app_info")).rejects.toThrow(/not available/);
    await expect(oauthClientCredentials({} as never)).rejects.toThrow(/desktop app/);
  });
});

describe("a message of the program's own", () => {
  it("goes to the shell's box with its shorter forms, else to the page's alert", async () => {
    const message = vi.fn(() => Promise.resolve(true));
    const alert = vi.spyOn(window, "alert").mockImplementation(() => {});
    Object.assign(window.__MIREVOX__!, { dialog: { message } });
    showOwnMessage("full", ["short"]);
    expect(message).toHaveBeenCalledWith("full", { shorter: ["short"] });
    message.mockImplementationOnce(() => Promise.reject(new Error("refused")));
    showOwnMessage("too long", []);
    await vi.waitFor(() => expect(alert).toHaveBeenCalledWith("too long"));
    shell.uninstall();
    showOwnMessage("outside", []);
    expect(alert).toHaveBeenLastCalledWith("outside");
    alert.mockRestore();
  });
});

describe("a long change set", () => {
  const record = (i: number) => ({ id: `rq-${i}`, type: "request", name: `R ${i} \u00e9\u{1F600}"`, gone: undefined, auth: null, headers: [{ key: "a", value: "\n" }] });
  const changes = (n: number) => ({
    projectOrder: ["pj-1"],
    projects: [],
    nodes: Array.from({ length: n }, (_, i) => record(i)),
    lists: [{ parent: "pj-1", project: "pj-1", children: Array.from({ length: n }, (_, i) => `rq-${i}`) }],
    removed: [],
    skipped: undefined,
    counts: { nodes: n, requests: n, baseUrls: 1, tokens: 1, ids: 7 },
  });

  it.each([
    ["no items", changes(0)],
    ["fewer items than a slice", changes(3)],
    ["many slices", changes(1001)],
    ["a list of odd items", { workspaceId: null, changes: { nodes: [...Array.from({ length: 450 }, (_, i) => record(i)), null, undefined, 3, "x", [1]] } }],
    ["not an object", [1, 2]],
  ])("is made into the same text as at once: %s", async (_, value) => {
    let text = "";
    for await (const turn of jsonTurns(value)) text += turn.join("");
    expect(text).toBe(JSON.stringify(value));
  });

  it("is made in turns, and calls made meanwhile reach the shell after it", async () => {
    vi.useFakeTimers();
    // A clock that moves a millisecond each time it is read: each slice ends a turn.
    let clock = 0;
    vi.spyOn(performance, "now").mockImplementation(() => (clock += 1));
    try {
      shell.on("local_data_save_changes", () => ({ ok: true }));
      shell.on("local_data_get", () => []);
      const set = changes(3000);
      const save = localDataSaveChanges(set, "ws-1");
      const get = desktopInvoke("local_data_get", { workspaceId: "ws-1" });
      // Until the page's timers run, the text is not whole and neither call has gone.
      for (let i = 0; i < 50; i++) await Promise.resolve();
      expect(shell.calls.map((c) => c.cmd)).toEqual([]);
      await vi.runAllTimersAsync();
      await Promise.all([save, get]);
      expect(shell.calls.map((c) => c.cmd)).toEqual(["local_data_save_changes", "local_data_get"]);
      // In pieces, never joined on the page: none holds the whole text.
      const pieces = shell.calls[0].argsText as readonly string[];
      const text = JSON.stringify({ workspaceId: "ws-1", changes: set });
      expect(pieces.join("")).toBe(text);
      expect(Math.max(...pieces.map((p) => p.length))).toBeLessThan(text.length / 4);
      // A short change set goes as usual.
      await localDataSaveChanges(changes(2), null);
      expect(shell.calls[2].argsText).toBeUndefined();
    } finally {
      vi.useRealTimers();
      vi.restoreAllMocks();
    }
  });
});
