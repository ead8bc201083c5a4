// A closed tab's response body must not outlive the tab: nothing of the main area may keep
// the last body it showed. Decided on a heap snapshot (which collects first), so it is
// exact and timing-free.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { getHeapSnapshot } from "node:v8";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { initAppearance, setAppSetting } from "../appSettings";
import { ApiContext, type ApiValue } from "../connection/services";
import { resetSession } from "../session/store";
import { FakeChannel, deferred, installFakeShell, type FakeShell } from "../testing/fakeShell";
import { resetActiveIds, setActiveIds } from "../workspace/activeIds";
import { createWorkspaceStore } from "../workspace/store";
import { WorkspaceStoreContext } from "../workspace/useWorkspace";
import { MainArea } from "./index";
import "../messages";

let shell: FakeShell;
beforeEach(() => {
  localStorage.clear();
  setAppSetting("plainEditor", true);
  // The history keeps a body's start by design.
  setAppSetting("historyEnabled", false);
  shell = installFakeShell();
});
afterEach(() => {
  cleanup();
  shell.uninstall();
  resetSession();
  resetActiveIds();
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
        { id: "rq-1", type: "request", name: "List items", method: "GET", endpoint: "/items" },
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
}

// The test page's own caches, which a browser does not have: the selector engine keeps the
// last matches, and the style sheet list keeps sheets of removed style elements.
const PAGE_CACHES = new Set(["#domSelector", "_styleSheets"]);

/**
 * Whether a string containing `needle` is reachable from the heap's roots other than through
 * weak links or the test page's caches. The needle is kept as bytes, off the heap, so the
 * search never finds itself; a snapshot (taken after a full collection) names a string by
 * its first 1 KiB.
 */
async function heapRetains(needle: Buffer): Promise<boolean> {
  const parts: Buffer[] = [];
  for await (const chunk of getHeapSnapshot()) parts.push(chunk as Buffer);
  const snap = JSON.parse(Buffer.concat(parts).toString("utf8")) as {
    snapshot: { meta: { node_fields: string[]; edge_fields: string[]; node_types: [string[]]; edge_types: [string[]] } };
    nodes: number[];
    edges: number[];
    strings: string[];
  };
  const { meta } = snap.snapshot;
  const nodeWidth = meta.node_fields.length;
  const edgeWidth = meta.edge_fields.length;
  const [nodeName, nodeType, edgeCount] = ["name", "type", "edge_count"].map((f) => meta.node_fields.indexOf(f));
  const [edgeType, edgeName, edgeTo] = ["type", "name_or_index", "to_node"].map((f) => meta.edge_fields.indexOf(f));
  const weak = meta.edge_types[0].indexOf("weak");
  const named = new Set(["context", "property", "internal", "shortcut"].map((f) => meta.edge_types[0].indexOf(f)));
  const text = needle.toString();
  const count = snap.nodes.length / nodeWidth;
  const firstEdge = new Uint32Array(count + 1);
  for (let i = 0; i < count; i += 1) firstEdge[i + 1] = firstEdge[i] + snap.nodes[i * nodeWidth + edgeCount] * edgeWidth;
  const seen = new Uint8Array(count);
  const queue = [0];
  seen[0] = 1;
  while (queue.length > 0) {
    const node = queue.pop()!;
    if (meta.node_types[0][snap.nodes[node * nodeWidth + nodeType]].includes("string") && snap.strings[snap.nodes[node * nodeWidth + nodeName]].includes(text)) return true;
    for (let e = firstEdge[node]; e < firstEdge[node + 1]; e += edgeWidth) {
      const type = snap.edges[e + edgeType];
      if (type === weak || (named.has(type) && PAGE_CACHES.has(snap.strings[snap.edges[e + edgeName]]))) continue;
      const to = snap.edges[e + edgeTo] / nodeWidth;
      if (!seen[to]) {
        seen[to] = 1;
        queue.push(to);
      }
    }
  }
  return false;
}

/** Streams a body whose start only exists once the chunks are joined; returns that start. */
async function sendBody(contentType: string, open: string, close: string): Promise<Buffer> {
  const answer = deferred<unknown>();
  shell.on("proxy_request_stream", () => answer.promise);
  shell.on("proxy_cancel_stream", () => null);
  const a = `k${Math.random().toString(36).slice(2, 10)}`;
  const b = `q${Math.random().toString(36).slice(2, 10)}`;
  await act(async () => fireEvent.click(screen.getByTestId("send-button")));
  const channel = FakeChannel.instances.at(-1)!;
  act(() => channel.send({ kind: "start", status: 200, headers: [["Content-Type", contentType]] }));
  act(() => channel.send({ kind: "chunk", text: `${open}mv-${a}` }));
  act(() => channel.send({ kind: "chunk", text: `${b}-body${close}` }));
  act(() => channel.send({ kind: "end" }));
  await act(async () => answer.resolve(null));
  return Buffer.from(`mv-${a}${b}`);
}

describe("a closed tab's response", () => {
  it.each([
    ["text", "text/plain", "", ""],
    ["JSON", "application/json", '{"a":"', '","b":[1,2]}'],
  ])("leaves nothing of its %s body on the heap", async (_name, contentType, open, close) => {
    mount();
    act(() => setActiveIds({ request: "rq-1" }));
    // Found before the body shows: the page's selector cache keeps the last query's matches.
    const closeButton = screen.getByTestId("tab-close");
    const needle = await sendBody(contentType, open, close);
    expect(document.body.textContent).toContain(needle.toString());
    expect(await heapRetains(needle)).toBe(true);
    // The fake shell logs every call, the history entry with its body among them.
    shell.calls.length = 0;

    await act(async () => fireEvent.click(closeButton));
    expect(document.body.textContent).toContain("Select a request from the sidebar to start");
    expect(await heapRetains(needle)).toBe(false);
  }, 120_000);
});
