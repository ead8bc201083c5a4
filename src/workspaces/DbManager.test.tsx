import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import "../messages";
import { ApiContext, type ApiValue } from "../connection/services";
import { createWorkspaceStore } from "../workspace/store";

const backend = vi.hoisted(() => ({ desktopInvoke: vi.fn() }));
vi.mock("../desktopBackend", async (original) => ({ ...(await original<typeof import("../desktopBackend")>()), ...backend }));
const confirmAsync = vi.hoisted(() => vi.fn());
vi.mock("../confirmAsync", () => ({ confirmAsync }));

const { DbManager, DB_PATH_PLACEHOLDER } = await import("./DbManager");

function mount(dirty: boolean, mode = "local") {
  const store = createWorkspaceStore();
  store.replaceAll([{ id: "p1", type: "project", name: "P", children: [{ id: "r1", type: "request", name: "R" }] }]);
  if (dirty) store.update("r1", { name: "edited" });
  const value = {
    store,
    connection: { mode, label: "Local", remoteUrl: "", remoteKey: "", remoteBackend: "rest" },
    connStatus: "ok",
    connError: "",
    localWorkspaces: [{ id: "w1", name: "API" }],
    localWorkspaceId: "w1",
    showDbManager: true,
    setShowDbManager: vi.fn(),
    hosts: [],
    createLocalWorkspace: vi.fn(async () => ({ id: "w2" })),
    testConnection: vi.fn(async () => ({ ok: true, message: "Local backend reachable" })),
  } as unknown as ApiValue;
  render(
    <ApiContext.Provider value={value}>
      <DbManager />
    </ApiContext.Provider>,
  );
  return value;
}

afterEach(cleanup);

describe("Database dialog", () => {
  it("shows the path local_meta gives, the Linux form until then", async () => {
    let answer!: (v: unknown) => void;
    backend.desktopInvoke.mockReturnValueOnce(new Promise((resolve) => (answer = resolve)));
    mount(false);
    expect(screen.getByTestId("db-path").textContent).toBe(DB_PATH_PLACEHOLDER);
    await act(async () => answer({ sqlitePath: "/home/u/.local/share/MirevoxApp/db.sqlite" }));
    expect(screen.getByTestId("db-path").textContent).toBe("/home/u/.local/share/MirevoxApp/db.sqlite");
  });

  it.each([
    [false, undefined, 1],
    [true, false, 0],
    [true, true, 1],
  ])("Add with unsaved edits %s, answer %s, creates %i", async (dirty, answer, creates) => {
    backend.desktopInvoke.mockResolvedValue({});
    confirmAsync.mockReset().mockResolvedValue(answer);
    const api = mount(dirty);
    await act(async () => fireEvent.click(screen.getByText("Add")));
    expect(confirmAsync).toHaveBeenCalledTimes(dirty ? 1 : 0);
    expect(api.createLocalWorkspace).toHaveBeenCalledTimes(creates);
    if (creates) expect(api.createLocalWorkspace).toHaveBeenCalledWith("New workspace");
  });

  it("opens on the Remote host tab for a remote connection, information only", () => {
    backend.desktopInvoke.mockResolvedValue({});
    mount(false, "remote");
    expect(screen.getByTestId("db-remote").textContent).toContain("Remote hosts are coming soon");
    expect(screen.queryByText("Add")).toBeNull();
  });
});
