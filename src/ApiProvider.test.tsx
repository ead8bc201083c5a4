import { act, render, waitFor } from "@testing-library/react";
import { StrictMode } from "react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { HostsProvider } from "./connection/hosts";
import { installFakeShell, type FakeShell } from "./testing/fakeShell";
import { ApiProvider } from "./ApiProvider";
import { useApi, type ApiValue } from "./connection/services";
import { useNode, useProjectIds } from "./workspace/useWorkspace";

let shell: FakeShell;
beforeEach(() => {
  localStorage.clear();
  shell = installFakeShell();
  shell.on("local_workspaces_list", () => [{ id: "ws-a", name: "A" }]);
  shell.on("local_data_get", () => [{ id: "pj-1", type: "project", name: "P", children: [{ id: "rq-1", type: "request", name: "R" }] }]);
  shell.on("local_data_save", () => ({ status: "success" }));
  shell.on("local_data_save_changes", () => ({ status: "success" }));
});
afterEach(() => shell.uninstall());

describe("ApiProvider", () => {
  it("loads once, publishes the value and keeps action identities", async () => {
    const seen: ApiValue[] = [];
    let renders = 0;
    function Probe() {
      const api = useApi();
      seen.push(api);
      const ids = useProjectIds();
      const node = useNode("rq-1");
      renders += 1;
      return <span data-testid="p">{ids.join(",")}:{String(node?.name ?? "")}</span>;
    }
    const { getByTestId } = render(
      <StrictMode>
        <HostsProvider>
          <ApiProvider>
            <Probe />
          </ApiProvider>
        </HostsProvider>
      </StrictMode>,
    );
    await waitFor(() => expect(getByTestId("p").textContent).toBe("pj-1:R"));
    expect(shell.callsOf("local_data_get")).toHaveLength(1);
    const api = seen.at(-1)!;
    expect(api.connStatus).toBe("ok");
    expect(api.localWorkspaceId).toBe("ws-a");
    expect(api.localWorkspaces.map((w) => w.id)).toEqual(["ws-a"]);
    expect(seen[0].updateNode).toBe(api.updateNode);
    const before = renders;
    act(() => api.updateNode("rq-1", { name: "R2" }));
    expect(getByTestId("p").textContent).toBe("pj-1:R2");
    expect(renders).toBeGreaterThan(before);
    expect(api.isRequestDirty("rq-1")).toBe(true);
    await expect(api.testConnection(api.connection)).resolves.toEqual({ ok: true, message: "Local backend reachable" });
    await act(() => api.saveRequest("rq-1"));
    expect(shell.callsOf("local_data_save_changes")).toHaveLength(1);
    expect(api.isRequestDirty("rq-1")).toBe(false);
  });
});
