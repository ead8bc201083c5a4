import { act, cleanup, fireEvent, render, renderHook, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { createWorkspaceStore } from "../../workspace/store";
import { WorkspaceStoreContext } from "../../workspace/useWorkspace";
import { ParamsEditor } from "./ParamsEditor";
import { endpointChange } from "./params";
import { sameButEndpoint, URL_SETTLE_MS, useUrlSettled } from "./skipEndpointOnly";
import "../../messages";

afterEach(cleanup);

describe("skipping endpoint-only changes", () => {
  it("tells an endpoint-only change from any other", () => {
    const params: unknown[] = [];
    const a = { id: "r", type: "request", endpoint: "/a", params };
    expect(sameButEndpoint(a, { ...a, endpoint: "/ab" })).toBe(true);
    expect(sameButEndpoint(a, { ...a, params: [] })).toBe(false);
    expect(sameButEndpoint(a, { ...a, method: "POST" })).toBe(false);
    const { params: _p, ...less } = a;
    expect(sameButEndpoint(a, { ...less, body: params })).toBe(false);
  });

  it("writes a row edit over the endpoint as stored now, not as it was when the table last rendered", () => {
    const store = createWorkspaceStore();
    const pj = store.addProject({ name: "P" });
    const id = store.addChild(pj, "request", { name: "R", endpoint: "/old", params: [] })!;
    const request = store.getNode(id)!;
    const updateNode = vi.fn((nodeId: string, patch: Record<string, unknown>) => store.update(nodeId, patch));
    render(
      <WorkspaceStoreContext.Provider value={store}>
        <ParamsEditor request={request} updateNode={updateNode} />
      </WorkspaceStoreContext.Provider>,
    );
    // Typed in the URL bar, a query with it, while the table kept its render.
    store.update(id, endpointChange("/typed/since?q=1", []));
    fireEvent.click(screen.getByText("Add query parameter"));
    expect(updateNode).toHaveBeenCalledTimes(1);
    const patch = updateNode.mock.calls[0][1];
    expect(String(patch.endpoint)).toMatch(/^\/typed\/since\?q=1/);
    expect((patch.params as { key: string }[]).map((r) => r.key)).toEqual(["q", ""]);
  });
});

describe("the editors while the URL bar is typed in", () => {
  afterEach(() => vi.useRealTimers());

  it("get a change of the endpoint and its rows once typing pauses, any other change at once", () => {
    vi.useFakeTimers();
    let editing = false;
    const first = { id: "r", type: "request", endpoint: "/a", params: [] as unknown[], method: "GET" };
    const { result, rerender } = renderHook(({ request }) => useUrlSettled(request, () => editing), { initialProps: { request: first } });
    const typed = { ...first, endpoint: "/a?q", params: [{ id: "p", key: "q", value: "", enabled: true }] };
    rerender({ request: typed });
    expect(result.current).toBe(first);
    const more = { ...typed, endpoint: "/a?q=" };
    rerender({ request: more });
    act(() => vi.advanceTimersByTime(URL_SETTLE_MS - 1));
    expect(result.current).toBe(first);
    act(() => vi.advanceTimersByTime(1));
    expect(result.current).toBe(more);

    const method = { ...more, method: "POST" };
    rerender({ request: method });
    expect(result.current).toBe(method);

    editing = true;
    const inTable = { ...method, endpoint: "/a?q=1" };
    rerender({ request: inTable });
    expect(result.current).toBe(inTable);
  });
});
