import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, type FakeShell } from "./testing/fakeShell";

let shell: FakeShell;
beforeEach(() => {
  vi.resetModules();
  localStorage.clear();
  shell = installFakeShell();
});
afterEach(() => {
  shell.uninstall();
  // A failed case must not hand its spies' calls to the next one.
  vi.restoreAllMocks();
});

const tick = () => new Promise((r) => setTimeout(r, 0));

describe("request history store", () => {
  it("asks local_history_list as soon as it loads and publishes an ordered list", async () => {
    const now = Date.now();
    shell.on("local_history_list", () => [
      { id: "a", at: now - 10 },
      { id: "b", at: now },
      { id: "a", at: now - 5 },
      { id: "old", at: now - 9 * 86_400_000 },
    ]);
    // The entry past the retention period leaves the table too.
    shell.on("local_history_delete", () => ({ status: "success" }));
    localStorage.setItem("mirevox.history.retentionDays", "7");
    const { initAppearance } = await import("./appSettings");
    initAppearance();
    const events = vi.fn();
    window.addEventListener("mirevox-history-changed", events);
    const history = await import("./requestHistoryStorage");
    expect(shell.calls[0].cmd).toBe("local_history_list");
    await tick();
    expect(history.loadRequestHistory().map((e) => e.id)).toEqual(["b", "a"]);
    expect(events).toHaveBeenCalledTimes(1);
    window.removeEventListener("mirevox-history-changed", events);
  });

  it("leaves an empty history when the load fails", async () => {
    shell.on("local_history_list", () => Promise.reject("no such table"));
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const history = await import("./requestHistoryStorage");
    await tick();
    expect(history.loadRequestHistory()).toEqual([]);
    expect(warn).toHaveBeenCalled();
    warn.mockRestore();
  });

  it("clears at once and flushes once the queued clear landed, even when it failed", async () => {
    shell.on("local_history_list", () => [{ id: "x", at: 1 }]);
    let landed = false;
    shell.on("local_history_clear", () => new Promise((_, reject) => setTimeout(() => ((landed = true), reject("locked")), 5)));
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    vi.spyOn(window, "alert").mockImplementation(() => {});
    const history = await import("./requestHistoryStorage");
    await tick();
    void history.clearRequestHistory();
    expect(history.loadRequestHistory()).toEqual([]);
    await expect(history.flushRequestHistory()).resolves.toBe(false);
    expect(landed).toBe(true);
    error.mockRestore();
  });
});

describe("filing sends", () => {
  const load = async (list: unknown[] = []) => {
    shell.on("local_history_list", () => list);
    shell.on("local_history_append", () => null);
    shell.on("local_history_delete", () => null);
    shell.on("local_history_clear", () => null);
    // The app registers the texts through the catalogue index; the fresh module graph here needs them too.
    await import("./history/texts");
    const history = await import("./requestHistoryStorage");
    await tick();
    return history;
  };

  it("writes one entry per append on the chain, and an append then a clear land in that order", async () => {
    const history = await load();
    history.appendRequestHistoryEntry({ meta: { requestId: "r" }, response: { status: 200, data: "ok" } });
    void history.clearRequestHistory();
    await history.flushRequestHistory();
    expect(shell.calls.map((c) => c.cmd)).toEqual(["local_history_list", "local_history_append", "local_history_clear"]);
    const entry = shell.callsOf("local_history_append")[0].args.entry as Record<string, unknown>;
    expect(entry.id).toMatch(/^\d+-[0-9a-z]{1,9}$/);
    expect(typeof entry.at).toBe("number");
  });

  it("files nothing and fires nothing while switched off; existing entries stay", async () => {
    localStorage.setItem("mirevox.history.enabled", "0");
    const { initAppearance } = await import("./appSettings");
    initAppearance();
    const history = await load([{ id: "a", at: 1 }]);
    const events = vi.fn();
    window.addEventListener("mirevox-history-changed", events);
    history.appendRequestHistoryEntry({ response: {} });
    window.removeEventListener("mirevox-history-changed", events);
    expect(events).not.toHaveBeenCalled();
    expect(history.loadRequestHistory().map((e) => e.id)).toEqual(["a"]);
    expect(shell.callsOf("local_history_append")).toEqual([]);
  });

  it("logs a failed write and keeps the chain going", async () => {
    const history = await load();
    shell.on("local_history_append", () => Promise.reject("disk full"));
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    vi.spyOn(window, "alert").mockImplementation(() => {});
    history.appendRequestHistoryEntry({ response: {} });
    await expect(history.flushRequestHistory()).resolves.toBe(false);
    expect(history.loadRequestHistory()).toHaveLength(1);
    expect(error).toHaveBeenCalledWith("mirevox: could not save request history to SQLite", "disk full");
    error.mockRestore();
  });

  const FULL =
    "Request history could not be written to disk (database or disk is full). Until this is fixed, new sends and removals in the history last only until Mirevox closes. Free some disk space, then send again.";
  // Another program holding the database is no matter of disk space.
  const LOCKED =
    "Request history could not be written: another program is using the Mirevox database and holds it locked (“database is locked”). Close the other program (an open sqlite3 session, say); until then, new sends and removals in the history last only until Mirevox closes.";

  // The same cause again is said again only because a write succeeded between.
  it.each([
    ["the same cause", "database or disk is full", FULL],
    ["a locked database", "database is locked", LOCKED],
  ])("says once that history writes fail, and again only after one has succeeded: then %s", async (_, fourth, said) => {
    const history = await load();
    const answers = ["database or disk is full", "database or disk is full", null, fourth];
    shell.on("local_history_append", () => {
      const answer = answers.shift();
      return answer ? Promise.reject(answer) : null;
    });
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const alert = vi.spyOn(window, "alert").mockImplementation(() => {});
    for (let i = 0; i < 4; i++) history.appendRequestHistoryEntry({ response: {} });
    await history.flushRequestHistory();
    expect(alert.mock.calls).toEqual([[FULL], [said]]);
    alert.mockRestore();
    error.mockRestore();
  });

  it("rewrites once, at load, a stored entry whose headers were never stamped as redacted", async () => {
    const history = await load([
      { id: "old", at: 1, resolved: { fullUrl: "u", outboundHeaders: { Authorization: "Bearer x" } } },
      { id: "ok", at: 2, resolved: { fullUrl: "u", outboundHeaders: { A: "1" }, headersRedacted: true } },
    ]);
    await history.flushRequestHistory();
    const rewritten = shell.callsOf("local_history_append").map((c) => c.args.entry as Record<string, unknown>);
    expect(rewritten).toEqual([{ id: "old", at: 1, resolved: { fullUrl: "u" } }]);
    expect(history.loadRequestHistory().find((e) => e.id === "old")?.resolved).toEqual({ fullUrl: "u" });
  });

  it("deletes entries past the retention period from the table too, and hides those past the entry cap", async () => {
    localStorage.setItem("mirevox.history.retentionDays", "7");
    localStorage.setItem("mirevox.history.maxEntries", "1");
    const { initAppearance } = await import("./appSettings");
    initAppearance();
    const now = Date.now();
    const history = await load([
      { id: "new", at: now },
      { id: "newer", at: now + 1 },
      { id: "aged", at: now - 8 * 86_400_000 },
    ]);
    await history.flushRequestHistory();
    expect(history.loadRequestHistory().map((e) => e.id)).toEqual(["newer"]);
    expect(shell.callsOf("local_history_delete").map((c) => c.args.id)).toEqual(["aged"]);
  });

  it("moves a legacy log into the database once, sending only the ids it lacks", async () => {
    localStorage.setItem("mirevox.requestHistory.v1", JSON.stringify([{ id: "a", at: 5, from: "legacy" }, { id: "b", at: 4 }]));
    const history = await load([{ id: "a", at: 5, from: "db" }]);
    await tick();
    expect(shell.callsOf("local_history_append").map((c) => (c.args.entry as { id: string }).id)).toEqual(["b"]);
    expect(history.loadRequestHistory().map((e) => [e.id, e.from])).toEqual([["a", "db"], ["b", undefined]]);
    expect(localStorage.getItem("mirevox.requestHistory.v1")).toBeNull();
  });
});

describe("history caps", async () => {
  const { capResponseForHistory, cloneRequestForHistory, makeRequestGroupKey } = await import("./requestHistoryStorage");

  it("cuts a long body and says so in English", () => {
    const out = capResponseForHistory({ data: "x".repeat(70_000), status: 200 }) as Record<string, unknown>;
    expect(out.data).toBe(
      `${"x".repeat(65_536)}\n\n… [Mirevox] history keeps the first 64.0 KB of a response body; this one was 68.4 KB. Re-send the request to see it in full.`,
    );
    expect(out).toEqual(expect.objectContaining({ bodyTruncated: true, bodyChars: 70_000, status: 200 }));
  });

  it("never splits a surrogate pair at the cut", () => {
    const data = `${"x".repeat(65_535)}😀tail`;
    const out = capResponseForHistory({ data }) as { data: string };
    expect(out.data.startsWith(`${"x".repeat(65_535)}\n\n…`)).toBe(true);
    const event = capResponseForHistory({ sseLines: [{ event: "m", data: `${"y".repeat(4095)}😀z` }] }) as { sseLines: { data: string }[] };
    expect(event.sseLines[0].data).toBe(`${"y".repeat(4095)}…`);
    // Every text the entry now holds is well-formed, so the native JSON reader takes it.
    expect(() => encodeURIComponent(out.data + event.sseLines[0].data)).not.toThrow();
  });

  it.each([
    [250, 201, "… [Mirevox] 50 further events not kept in history."],
    [201, 201, "… [Mirevox] 1 further event not kept in history."],
  ])("keeps the first 200 of %i events", (count, kept, last) => {
    const lines = Array.from({ length: count }, (_, i) => ({ event: "message", data: String(i) }));
    const out = capResponseForHistory({ isSse: true, sseLines: lines }) as { sseLines: { event: unknown; data: string }[] };
    expect(out.sseLines).toHaveLength(kept);
    expect(out.sseLines[199].data).toBe("199");
    expect(out.sseLines[200]).toEqual({ event: null, data: last });
  });

  it("gives back the very same object when nothing needed cutting", () => {
    const response = { data: "small", sseLines: [{ event: "m", data: "d" }] };
    expect(capResponseForHistory(response)).toBe(response);
    expect(capResponseForHistory("text")).toBe("text");
  });

  it("keeps the request copy symbolic, without files, credentials or hand-typed secrets", () => {
    const copy = cloneRequestForHistory({
      id: "rq-1",
      name: "n",
      method: "POST",
      auth: { value: "secret" },
      rawBinaryBase64: "AAAA",
      headers: [
        { key: " Authorization ", value: "Bearer hunter2" },
        { key: "Cookie", value: "sid={{sid}}" },
        { key: "X-A", value: "1" },
      ],
      formData: [{ key: "f", partType: "file", fileData: "QUJD" }, { key: "t", value: "v" }],
      timeoutEnabled: true,
    });
    expect(copy).toEqual({
      method: "POST",
      params: [],
      headers: [
        { key: " Authorization ", value: "[Mirevox] credential not kept in history" },
        { key: "Cookie", value: "sid={{sid}}" },
        { key: "X-A", value: "1" },
      ],
      formData: [{ key: "f", partType: "file", fileData: "" }, { key: "t", value: "v" }],
      urlEncodedFields: [],
      bodyType: "json",
      body: "",
      rawMime: "text/plain",
      rawBinaryBase64: "",
      graphQlQuery: "",
      graphQlVariables: "{}",
      graphQlOperationName: "",
      authMode: "project",
      authTokenId: null,
      baseUrlMode: "project",
      baseUrlId: null,
      baseUrl: "",
    });
    expect(makeRequestGroupKey("get", "http://a")).toBe("GET|http://a");
  });
});

describe("the viewer shape of a stored response", async () => {
  const { historyResponseForViewer } = await import("./historyResponseNormalize");
  it.each([
    ["not an object", null, { data: null, status: null, bodyFormat: "raw", headersSource: null }],
    ["absent body of a plain response", { status: 200 }, { data: "", bodyFormat: "pretty" }],
    ["absent body of a stream", { isSse: 1, sseLines: "x" }, { data: null, isSse: true, sseLines: [] }],
    ["null body with a status", { status: 204, data: null, bodyFormat: "raw" }, { data: "", bodyFormat: "raw" }],
    ["null body without a status", { data: null }, { data: null, status: null }],
    ["whole base64 body", { status: 200, data: "iVBOR", bodyEncoding: "base64" }, { bodyEncoding: "base64" }],
  ])("%s", (_name, raw, expected) => {
    expect(historyResponseForViewer(raw)).toEqual(expect.objectContaining(expected));
  });

  it("passes a base64 body cut by the cap on as text", () => {
    const out = historyResponseForViewer({ status: 200, data: "iVBOR\n\n… [Mirevox] history keeps", bodyEncoding: "base64", bodyTruncated: true });
    expect(out.bodyTruncated).toBe(true);
    expect("bodyEncoding" in out).toBe(false);
  });

  it("rebuilds headers and cookies from the stored pairs and passes nothing else on", () => {
    const out = historyResponseForViewer({
      status: 200,
      data: "x",
      headers: { "set-cookie": "a=1", "content-type": "text/plain" },
      cookies: [{ name: "stale" }],
      secret: "nope",
    });
    expect(out.headers.map((h) => h.name)).toEqual(["content-type", "set-cookie"]);
    expect(out.cookies.map((c) => c.name)).toEqual(["a"]);
    expect(Object.keys(out).sort()).toEqual(
      ["bodyFormat", "contentType", "cookies", "data", "headers", "headersSource", "isSse", "loading", "sseLines", "status", "time"].sort(),
    );
  });
});
