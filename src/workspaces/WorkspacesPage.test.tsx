import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import "../messages";
import { ApiContext, type ApiValue } from "../connection/services";
import { createWorkspaceStore } from "../workspace/store";
import { closeWorkspacesPage, getWorkspacesPage, openWorkspacesPage } from "./pageStore";

const api = vi.hoisted(() => ({
  isLocalWorkspaceBackend: vi.fn(() => true),
  refreshWorkspaceList: vi.fn(async () => []),
  getWorkspaceSummaries: vi.fn(async () => ({ w1: { id: "w1", projects: 1, folders: 0, requests: 2, globals: 0 } })),
  getWorkspaceProjects: vi.fn(async () => []),
  updateWorkspace: vi.fn(async (id: string, fields: object) => ({ id, ...fields })),
  createWorkspace: vi.fn(async (name: string) => ({ id: "w9", name })),
}));
vi.mock("../connection/api", async (original) => ({ ...(await original<typeof import("../connection/api")>()), ...api }));

const { WorkspacesPage, NOTICE_FADE_MS } = await import("./WorkspacesPage");

const deleteById = vi.fn(async () => undefined);
function mount(workspaces = [{ id: "w1", name: "API" }, { id: "w2", name: "Shop" }]) {
  const value = {
    store: createWorkspaceStore(),
    connection: { mode: "local", label: "Local", remoteUrl: "", remoteKey: "", remoteBackend: "rest" },
    localWorkspaces: workspaces,
    localWorkspaceId: "w1",
    hasAnyDirtyRequest: () => false,
    switchLocalWorkspace: vi.fn(async () => true),
    deleteLocalWorkspaceById: deleteById,
  } as unknown as ApiValue;
  return render(
    <ApiContext.Provider value={value}>
      <WorkspacesPage />
    </ApiContext.Provider>,
  );
}

beforeEach(() => vi.clearAllMocks());
afterEach(() => {
  cleanup();
  closeWorkspacesPage();
  vi.useRealTimers();
});

describe("Workspaces page", () => {
  it("shows the workspace it was opened on, not the open one", async () => {
    openWorkspacesPage("w2");
    mount();
    expect((await screen.findByLabelText("Name") as HTMLInputElement).value).toBe("Shop");
    expect(screen.getByText("Open workspace")).toBeTruthy();
  });

  it("takes the first Escape in a field being edited, closes on the second, and keeps a blank name", async () => {
    openWorkspacesPage();
    mount();
    const name = (await screen.findByLabelText("Name")) as HTMLInputElement;
    fireEvent.focus(name);
    fireEvent.change(name, { target: { value: "Changed" } });
    fireEvent.keyDown(name, { key: "Escape" });
    expect(getWorkspacesPage().open).toBe(true);
    expect(name.value).toBe("API");
    fireEvent.focus(name);
    fireEvent.change(name, { target: { value: "   " } });
    fireEvent.blur(name);
    expect(api.updateWorkspace).not.toHaveBeenCalled();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(getWorkspacesPage().open).toBe(false);
  });

  it("enables delete only for the typed name, in any case and with spaces", async () => {
    openWorkspacesPage("w2");
    mount();
    fireEvent.click(await screen.findByTestId("workspace-delete-start"));
    const input = screen.getByTestId("workspace-delete-input");
    const confirm = screen.getByTestId("workspace-delete-confirm") as HTMLButtonElement;
    fireEvent.change(input, { target: { value: "Sho" } });
    expect(confirm.disabled).toBe(true);
    fireEvent.change(input, { target: { value: "  shop " } });
    expect(confirm.disabled).toBe(false);
    await act(async () => fireEvent.keyDown(input, { key: "Enter" }));
    expect(deleteById).toHaveBeenCalledWith("w2");
    expect(screen.getByTestId("workspaces-notice").textContent).toContain("Deleted “Shop”.");
  });

  it("shows the last-workspace text instead of a delete button", async () => {
    openWorkspacesPage();
    mount([{ id: "w1", name: "API" }]);
    expect((await screen.findByTestId("workspace-delete")).textContent).toContain("only workspace");
    expect(screen.queryByTestId("workspace-delete-start")).toBeNull();
  });

  it("fades a success notice after 3.5 s and keeps an error", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    openWorkspacesPage();
    mount();
    fireEvent.click(await screen.findByTestId("workspaces-new"));
    fireEvent.change(screen.getByTestId("workspace-new-name"), { target: { value: "API" } });
    await act(async () => fireEvent.click(screen.getByTestId("workspace-new-create")));
    expect(api.createWorkspace).toHaveBeenCalledWith("API 2", "");
    expect(screen.getByTestId("workspaces-notice").textContent).toContain("Created “API 2”.");
    await act(async () => vi.advanceTimersByTime(NOTICE_FADE_MS));
    expect(screen.queryByTestId("workspaces-notice")).toBeNull();

    api.updateWorkspace.mockRejectedValueOnce(new Error("Workspace not found"));
    const name = screen.getByLabelText("Name");
    fireEvent.focus(name);
    fireEvent.change(name, { target: { value: "Renamed" } });
    await act(async () => fireEvent.blur(name));
    await act(async () => vi.advanceTimersByTime(NOTICE_FADE_MS * 2));
    expect(screen.getByTestId("workspaces-notice").textContent).toContain("Workspace not found");
  });
});
