import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { createWorkspaceStore } from "../../workspace/store";
import { WorkspaceStoreContext } from "../../workspace/useWorkspace";
import { ParamsEditor } from "./ParamsEditor";
import { sameButEndpoint } from "./skipEndpointOnly";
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
    // Typed in the URL bar while the table kept its render.
    store.update(id, { endpoint: "/typed/since" });
    fireEvent.click(screen.getByText("Add query parameter"));
    expect(updateNode).toHaveBeenCalledTimes(1);
    expect(String(updateNode.mock.calls[0][1].endpoint)).toMatch(/^\/typed\/since/);
  });
});
