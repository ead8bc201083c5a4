import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installFakeShell, type FakeShell } from "../testing/fakeShell";
import { createRequest } from "../workspace/model";
import { DEFAULT_CONNECTION } from "./model";
import { fletchPostChanges } from "./transport";

let shell: FakeShell;
beforeEach(() => {
  shell = installFakeShell();
  shell.on("local_data_save_changes", () => ({ status: "success" }));
});
afterEach(() => shell.uninstall());

// The arguments as the native side reads them: each request record with the fields it
// leaves out at the values under `defaults`.
function readBack(text: string): unknown {
  const { workspaceId, changes } = JSON.parse(text);
  const { defaults, ...rest } = changes;
  const whole = (n: { type?: unknown }) => (defaults && n?.type === "request" ? { ...defaults, ...n } : n);
  return { workspaceId, changes: { ...rest, nodes: rest.nodes.map(whole) } };
}
const asSent = (value: unknown) => JSON.parse(JSON.stringify(value));

function changeSet(nodes: unknown[]) {
  return { projectOrder: ["pj-1"], projects: [], nodes, lists: [], removed: [], counts: { nodes: nodes.length } };
}

describe("a change set's request records", () => {
  it("leave out the fields at their first values that every request writes, and read back whole", async () => {
    const nodes = [
      createRequest({ id: "rq-a", name: "A" }),
      createRequest({ id: "rq-b", method: "POST", headers: [{ key: "k", value: "v" }], timeoutMs: 5, extra: 1 }),
      // A field one record does not write stays on every record: filled back, it would appear.
      { ...createRequest({ id: "rq-c" }), auth: undefined, rawMime: () => "not written" },
      { id: "fd-a", type: "folder", name: "New Request" },
    ];
    const changes = changeSet(nodes);
    await fletchPostChanges(DEFAULT_CONNECTION, { localWorkspaceId: "ws-1" }, changes);
    const text = JSON.stringify(shell.calls[0].args);
    expect(readBack(text)).toEqual(asSent({ workspaceId: "ws-1", changes }));
    const sent = JSON.parse(text).changes;
    expect(Object.keys(sent)[0]).toBe("defaults");
    expect(sent.defaults).not.toHaveProperty("auth");
    expect(sent.defaults).not.toHaveProperty("rawMime");
    expect(sent.nodes[0]).toEqual({ id: "rq-a", type: "request", name: "A", auth: null, rawMime: "text/plain" });
    expect(Object.keys(sent.nodes[1]).sort()).toEqual(["auth", "extra", "headers", "id", "method", "rawMime", "timeoutMs", "type"]);
    expect(sent.nodes[3]).toEqual(nodes[3]);
  });

  it("leave them out of a long change set made into text in turns", async () => {
    const nodes = Array.from({ length: 1001 }, (_, i) => createRequest({ id: `rq-${i}`, name: `R ${i}`, body: i % 2 ? "b" : "" }));
    const changes = changeSet(nodes);
    await fletchPostChanges(DEFAULT_CONNECTION, { localWorkspaceId: "ws-1" }, changes);
    const text = (shell.calls[0].argsText as readonly string[]).join("");
    expect(readBack(text)).toEqual(asSent({ workspaceId: "ws-1", changes }));
    expect(text.match(/"rawMime"/g)).toHaveLength(1);
    expect(text.match(/"body"/g)).toHaveLength(501);
  });
});
