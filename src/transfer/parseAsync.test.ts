import { afterEach, describe, expect, it, vi } from "vitest";
import type { WorkspaceNode } from "../workspace/model";
import { joinAnswer, splitAnswer } from "./answerPieces";

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
  vi.resetModules();
});

const bigCurl = `curl https://x.io/a -H 'X-Pad: ${"p".repeat(70 * 1024)}'`;

describe("parse off the page", () => {
  it("falls back to the page when the worker never starts", async () => {
    vi.useFakeTimers();
    const terminate = vi.fn();
    vi.stubGlobal(
      "Worker",
      class {
        onmessage = null;
        onerror = null;
        postMessage() {}
        terminate = terminate;
      },
    );
    const { parseImportAsync } = await import("./parseAsync");
    const pending = parseImportAsync(bigCurl);
    await vi.advanceTimersByTimeAsync(5000);
    const result = await pending;
    expect(result.formatId).toBe("curl");
    expect(terminate).toHaveBeenCalled();
  });

  it("gives a worker's error back as the same transfer error", async () => {
    vi.stubGlobal(
      "Worker",
      class {
        onmessage: ((e: MessageEvent) => void) | null = null;
        onerror = null;
        postMessage(data: { id: number }) {
          queueMicrotask(() =>
            this.onmessage?.({ data: { id: data.id, ok: false, error: { code: "unrecognized", message: "x", details: { key: "transfer.errors.unrecognized" } } } } as MessageEvent),
          );
        }
        terminate() {}
      },
    );
    const { parseImportAsync } = await import("./parseAsync");
    await expect(parseImportAsync(" ".repeat(70 * 1024))).rejects.toMatchObject({
      code: "unrecognized",
      message: "Unrecognized file. Expected a Mirevox export or a Postman collection.",
    });
  });
});

describe("the worker between imports", () => {
  it("serves imports in a row from one warm worker and lets it go once idle", async () => {
    vi.useFakeTimers();
    const made: { terminated: boolean }[] = [];
    vi.stubGlobal(
      "Worker",
      class {
        onmessage: ((e: MessageEvent) => void) | null = null;
        onerror = null;
        terminated = false;
        constructor() {
          made.push(this);
          queueMicrotask(() => this.onmessage?.({ data: { ready: true } } as MessageEvent));
        }
        postMessage(data: { id: number }) {
          const result = { formatId: "curl", formatLabel: "cURL", scope: "request", warnings: [], nodeCount: 1, nodes: [{ id: `rq-${data.id}`, type: "request", name: "A" }] };
          queueMicrotask(() => this.onmessage?.({ data: { id: data.id, ok: true, answer: splitAnswer(result) } } as MessageEvent));
        }
        terminate() {
          this.terminated = true;
        }
      },
    );
    const { parseImportAsync, prepareImportWorker, releaseImportWorker, IDLE_WORKER_MS } = await import("./parseAsync");
    const first = await parseImportAsync(bigCurl);
    await vi.advanceTimersByTimeAsync(IDLE_WORKER_MS - 1000);
    // A pick started and cancelled keeps the warm worker too.
    prepareImportWorker();
    releaseImportWorker();
    await vi.advanceTimersByTimeAsync(IDLE_WORKER_MS - 1000);
    const second = await parseImportAsync(bigCurl);
    expect([first.nodes[0].id, second.nodes[0].id]).toEqual(["rq-1", "rq-2"]);
    expect(made).toHaveLength(1);
    expect(made[0].terminated).toBe(false);

    await vi.advanceTimersByTimeAsync(IDLE_WORKER_MS);
    expect(made[0].terminated).toBe(true);
    await parseImportAsync(bigCurl);
    expect(made).toHaveLength(2);
  });
});

describe("the worker's answer", () => {
  it("reaches the page as the result the worker made", async () => {
    // The real worker module, run in this thread: what it posts is handed to the page's side.
    const posted: unknown[] = [];
    const scope: { postMessage: (m: unknown) => void; onmessage?: (e: { data: unknown }) => void } = {
      postMessage: (m) => posted.push(m),
    };
    // The worker's global is its scope only while its code runs: the page's URL needs the page's.
    const page = globalThis.self;
    const inWorker = (run: () => unknown) => {
      (globalThis as { self: unknown }).self = scope;
      try {
        return run();
      } finally {
        (globalThis as { self: unknown }).self = page;
      }
    };
    (globalThis as { self: unknown }).self = scope;
    try {
      await import("./importWorker");
    } finally {
      (globalThis as { self: unknown }).self = page;
    }
    vi.stubGlobal(
      "Worker",
      class {
        onmessage: ((e: { data: unknown }) => void) | null = null;
        onerror = null;
        postMessage(data: unknown) {
          const from = posted.length;
          inWorker(() => scope.onmessage!({ data }));
          const answers = posted.slice(from);
          queueMicrotask(() => answers.forEach((answer) => this.onmessage?.({ data: answer })));
        }
        terminate() {}
      },
    );
    const { parseImportAsync } = await import("./parseAsync");
    const result = await parseImportAsync(bigCurl);
    expect(result).toMatchObject({ formatId: "curl", scope: "request", nodeCount: 1 });
    expect(result.nodes[0]).toMatchObject({ type: "request", method: "GET", endpoint: "/a" });
    expect((result.nodes[0].headers as { key: string; value: string }[])[0]).toMatchObject({ key: "X-Pad", value: "p".repeat(70 * 1024) });

    // A large answer comes in several messages and is put back together in order.
    const item = Array.from({ length: 30 }, (_, f) => ({
      name: `Folder ${f}`,
      item: Array.from({ length: 50 }, (_, r) => ({ name: `R ${f}-${r}`, request: { method: "POST", url: `https://x.io/${r}`, body: { mode: "raw", raw: "b".repeat(900) } } })),
    }));
    const before = posted.length;
    const large = await parseImportAsync(JSON.stringify({ info: { name: "C", schema: "https://schema.getpostman.com/json/collection/v2.1.0/collection.json" }, item }));
    expect(posted.length - before).toBeGreaterThan(2);
    const folders = large.nodes[0].children!;
    expect(folders.map((f) => f.name)).toEqual(item.map((f) => f.name));
    expect(folders.map((f) => f.children!.map((r) => r.name))).toEqual(item.map((f) => f.item.map((r) => r.name)));
  });
});

describe("the answer in pieces", () => {
  const request = (id: string, pad: number): WorkspaceNode => ({ id, type: "request", name: id, body: "b".repeat(pad), headers: [] });
  const folder = (id: string, children: WorkspaceNode[]): WorkspaceNode => ({ id, type: "folder", children, name: id });
  const table: [string, WorkspaceNode[]][] = [
    ["no nodes", []],
    ["small nodes only", [request("rq-1", 10), folder("fd-1", [request("rq-2", 10)])]],
    // Large folders split at several depths, beside small ones and empty ones, children before other keys.
    [
      "large subtrees at several depths",
      [
        folder("pj-1", [
          folder("fd-a", Array.from({ length: 30 }, (_, i) => request(`rq-a${i}`, 10000))),
          request("rq-x", 10),
          folder("fd-b", [folder("fd-c", [request("rq-c", 270 * 1024)]), folder("fd-e", []), request("rq-b", 270 * 1024)]),
        ]),
        request("rq-big", 270 * 1024),
        folder("fd-last", Array.from({ length: 20 }, (_, i) => request(`rq-l${i}`, 14000))),
        folder("fd-late", [...Array.from({ length: 10 }, (_, i) => request(`rq-s${i}`, 10)), request("rq-late", 270 * 1024)]),
      ],
    ],
    // Names that look like the text standing in for a node's children while it is cut.
    [
      "names holding control characters and key-like text",
      [
        folder("\u0000children\u0000", [request('"children":[]', 10), folder("fd-m", Array.from({ length: 30 }, (_, i) => request(`\u0000children\u0000${i}`, 10000)))]),
        folder("fd-n", [{ ...request("rq-n", 300 * 1024), name: "\u0000children\u0000" }]),
      ],
    ],
  ];
  it.each(table)("rebuilds the same nodes, keys in the same order: %s", async (_, nodes) => {
    const answer = { formatId: "postman", scope: "collection", nodes, warnings: ["w"], nodeCount: 3 };
    const pieces = splitAnswer(answer);
    const back = await joinAnswer(pieces);
    expect(JSON.stringify(back)).toBe(JSON.stringify(answer));
  });

  it("cuts a large tree into folders of small requests, no finer", () => {
    const nodes = [folder("pj-1", Array.from({ length: 10 }, (_, f) => folder(`fd-${f}`, Array.from({ length: 100 }, (_, i) => request(`rq-${f}-${i}`, 1500)))))];
    const { pieces } = splitAnswer({ nodes });
    expect(pieces).toHaveLength(11);
    expect(Math.max(...pieces.map((p) => p.length))).toBeLessThan(256 * 1024);
    // Small requests first and a large one last: still cut, each request apart.
    const late = splitAnswer({ nodes: [folder("fd-1", [...Array.from({ length: 10 }, (_, i) => request(`rq-${i}`, 10)), request("rq-big", 270 * 1024)])] });
    expect(late.shape).toEqual([11, ...Array(11).fill(-1)]);
  });

  it("refuses an answer that ends inside a node", async () => {
    const pieces = splitAnswer({ nodes: [folder("fd-1", Array.from({ length: 30 }, (_, i) => request(`rq-${i}`, 10000)))] });
    await expect(joinAnswer({ ...pieces, pieces: pieces.pieces.slice(0, 5), shape: pieces.shape.slice(0, 5) })).rejects.toThrow(/incomplete/);
  });
});

describe("where a small text parses", () => {
  const table: [string, string, { formatId?: string }, number][] = [
    ["a cURL command on the page", "curl https://x.io/a", {}, 0],
    ["an OpenAPI document in the worker", "openapi: 3.0.0\ninfo: { title: A }\npaths: {}\n", {}, 1],
    ["a Swagger document in JSON in the worker", '{"swagger":"2.0","paths":{}}', {}, 1],
    ["any text read as OpenAPI in the worker", "a: 1", { formatId: "openapi" }, 1],
  ];
  it.each(table)("%s", async (_, text, options, posts) => {
    let posted = 0;
    vi.stubGlobal(
      "Worker",
      class {
        onmessage: ((e: { data: unknown }) => void) | null = null;
        onerror = null;
        postMessage(data: { id: number }) {
          posted++;
          const answer = splitAnswer({ formatId: "openapi", formatLabel: "OpenAPI", scope: "project", nodes: [{ id: "pj-1", type: "project" }], warnings: [], nodeCount: 1 });
          queueMicrotask(() => this.onmessage?.({ data: { id: data.id, ok: true, answer } }));
        }
        terminate() {}
      },
    );
    const { parseImportAsync } = await import("./parseAsync");
    await parseImportAsync(text, options);
    expect(posted).toBe(posts);
  });
});

describe("a worker started while the user picks a file", () => {
  it("takes the parse that follows; a pick that brings none, or a small file, leaves it idle", async () => {
    vi.useFakeTimers();
    const made: { terminated: boolean; posted: number }[] = [];
    vi.stubGlobal(
      "Worker",
      class {
        onmessage: ((e: { data: unknown }) => void) | null = null;
        onerror = null;
        terminated = false;
        posted = 0;
        constructor() {
          made.push(this);
        }
        postMessage(data: { id: number; text: string }) {
          this.posted++;
          const answer = splitAnswer({ formatId: "curl", formatLabel: "cURL", scope: "request", nodes: [{ id: "rq-1", type: "request" }], warnings: [], nodeCount: 1 });
          queueMicrotask(() => this.onmessage?.({ data: { id: data.id, ok: true, answer } }));
        }
        terminate() {
          this.terminated = true;
        }
      },
    );
    const { parseImportAsync, prepareImportWorker, releaseImportWorker, IDLE_WORKER_MS } = await import("./parseAsync");
    prepareImportWorker();
    expect(made).toHaveLength(1);
    await parseImportAsync(bigCurl);
    expect(made).toHaveLength(1);
    // A cancelled pick, then a small file, which parses on the page: the same worker, unused, kept.
    prepareImportWorker();
    releaseImportWorker();
    prepareImportWorker();
    await parseImportAsync("curl https://x.io/a");
    expect(made.map((w) => [w.posted, w.terminated])).toEqual([[1, false]]);
    await vi.advanceTimersByTimeAsync(IDLE_WORKER_MS);
    expect(made[0].terminated).toBe(true);
  });
});
