import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { HistoryDrawer } from "../HistoryDrawer";
import { appendRequestHistoryEntry, clearRequestHistory, loadRequestHistory } from "../requestHistoryStorage";
import { installFakeShell, type FakeShell } from "../testing/fakeShell";
import { ApiContext, type ApiValue } from "../connection/services";
import { getActiveIds, resetActiveIds, setActiveIds } from "../workspace/activeIds";
import { createWorkspaceStore } from "../workspace/store";
import { WorkspaceStoreContext } from "../workspace/useWorkspace";
import "../messages";

let shell: FakeShell;
beforeEach(() => {
  shell = installFakeShell();
  for (const cmd of ["local_history_append", "local_history_clear", "local_history_delete"]) shell.on(cmd, () => null);
});
afterEach(async () => {
  cleanup();
  await clearRequestHistory();
  shell.uninstall();
  resetActiveIds();
  vi.restoreAllMocks();
});

function mount() {
  const store = createWorkspaceStore();
  store.replaceAll([
    {
      id: "pj-1",
      type: "project",
      name: "Shop",
      children: [{ id: "rq-1", type: "request", name: "One", method: "GET", endpoint: "/now", auth: { authType: "bearer", value: "live" } }],
    },
  ]);
  const api = {
    store,
    setActiveIds,
    getNode: (id: string) => store.getNode(id),
    updateNode: vi.fn((id: string, patch: Record<string, unknown>) => store.update(id, patch)),
  };
  const onClose = vi.fn();
  render(
    <WorkspaceStoreContext.Provider value={store}>
      <ApiContext.Provider value={api as unknown as ApiValue}>
        <HistoryDrawer open onClose={onClose} />
      </ApiContext.Provider>
    </WorkspaceStoreContext.Provider>,
  );
  return { store, api, onClose };
}

function file(requestId: string | null, method: string, url: string, status: number) {
  appendRequestHistoryEntry({
    request: { method, endpoint: "/then", authTokenId: "tok-1" },
    resolved: { fullUrl: url },
    response: { status, data: "{}", headers: [] },
    meta: { requestName: "One", ...(requestId ? { requestId } : {}) },
    groupKey: `${method}|${url}`,
  });
}

describe("history drawer", () => {
  it("groups, searches, and Escape closes it", () => {
    file("rq-1", "GET", "http://h/a", 200);
    file("rq-1", "GET", "http://h/a", 404);
    file("rq-1", "POST", "http://h/b", 201);
    const { onClose } = mount();
    expect(screen.getAllByTestId("history-group-head").map((h) => h.textContent)).toEqual(["▼http://h/b1", "▼http://h/a2"]);
    fireEvent.click(screen.getAllByTestId("history-group-head")[1]);
    expect(screen.getAllByTestId("history-row")).toHaveLength(1);
    fireEvent.change(screen.getByTestId("history-search"), { target: { value: "zzz" } });
    expect(screen.getByTestId("history-empty").textContent).toBe("No entries match your search.");
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onClose).toHaveBeenCalled();
  });

  it("Clear all asks the shell, and No keeps every entry", async () => {
    file("rq-1", "GET", "http://h/a", 200);
    mount();
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(false);
    await act(async () => fireEvent.click(screen.getByTestId("history-clear")));
    expect(confirm).toHaveBeenCalledWith("Remove all request history from this device?");
    expect(loadRequestHistory()).toHaveLength(1);
    confirm.mockReturnValue(true);
    await act(async () => fireEvent.click(screen.getByTestId("history-clear")));
    expect(screen.getByTestId("history-empty").textContent).toContain("No requests recorded yet.");
  });

  it("Apply writes the snapshot, keeps the request's own credential and makes it active; refusals alert", () => {
    file(null, "GET", "http://h/a", 200);
    file("rq-gone", "GET", "http://h/a", 200);
    file("rq-1", "PATCH", "http://h/c", 200);
    const { store } = mount();
    const alert = vi.spyOn(window, "alert").mockImplementation(() => {});
    const rows = () => screen.getAllByTestId("history-row");
    fireEvent.click(rows()[2]);
    fireEvent.click(screen.getByTestId("history-apply"));
    expect(alert).toHaveBeenLastCalledWith("This history entry has no linked request id.");
    fireEvent.click(rows()[1]);
    fireEvent.click(screen.getByTestId("history-apply"));
    expect(alert).toHaveBeenLastCalledWith(expect.stringContaining("The original request no longer exists."));
    expect(store.getNode("rq-1")?.endpoint).toBe("/now");
    fireEvent.click(screen.getByTestId("history-group"));
    fireEvent.click(rows()[0]);
    fireEvent.click(screen.getByTestId("history-apply"));
    expect(store.getNode("rq-1")).toMatchObject({ method: "PATCH", endpoint: "/then", authTokenId: "tok-1", auth: { value: "live" } });
    expect(getActiveIds()).toMatchObject({ project: "pj-1", request: "rq-1", focusId: "rq-1" });
    expect(screen.queryByTestId("history-detail")).toBeNull();
    expect(screen.getByTestId("history-drawer")).toBeTruthy();
  });

  it("Escape closes one layer at a time: the reader opened from a detail, the detail, the drawer", () => {
    file("rq-1", "GET", "http://h/a", 200);
    const { onClose } = mount();
    fireEvent.click(screen.getByTestId("history-row"));
    fireEvent.click(within(screen.getByTestId("history-detail")).getByTestId("response-fullscreen"));
    expect(screen.getByTestId("fullscreen")).toBeTruthy();
    // In its find box and outside it alike, Escape closes the reader and nothing beneath it.
    fireEvent.keyDown(screen.getByTestId("fullscreen-find"), { key: "Escape" });
    expect(screen.queryByTestId("fullscreen")).toBeNull();
    expect(screen.getByTestId("history-detail")).toBeTruthy();
    fireEvent.click(within(screen.getByTestId("history-detail")).getByTestId("response-fullscreen"));
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByTestId("fullscreen")).toBeNull();
    expect(screen.getByTestId("history-detail")).toBeTruthy();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByTestId("history-detail")).toBeNull();
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("removing the entry shown in the detail closes the detail", () => {
    file("rq-1", "GET", "http://h/a", 200);
    mount();
    fireEvent.click(screen.getByTestId("history-row"));
    expect(screen.getByTestId("history-detail")).toBeTruthy();
    fireEvent.click(screen.getByTestId("history-remove"));
    expect(screen.queryByTestId("history-detail")).toBeNull();
    expect(loadRequestHistory()).toHaveLength(0);
  });
});
