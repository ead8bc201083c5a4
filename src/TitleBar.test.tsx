import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { t } from "./i18n/t";
import "./i18n/titlebar";
import { TitleBar } from "./TitleBar";
import { ApiContext, type ApiValue } from "./connection/services";
import { closeSettings, getSettingsDialog } from "./settings/settingsStore";
import { connectionLabel, connectionTitle, connectionTone } from "./titleBarModel";

afterEach(() => {
  cleanup();
  closeSettings();
  delete window.__MIREVOX__;
});

describe("connection button model", () => {
  it.each([
    ["connecting", null, "Connecting…"],
    ["ok", null, "Local DB"],
    ["ok", { mode: "remote" }, "Remote host"],
    ["ok", { mode: "remote", remoteUrl: "http://h:8080" }, "http://h:8080"],
    ["ok", { mode: "remote", label: "Staging", remoteUrl: "http://h" }, "Staging"],
    ["error", null, "Connection error"],
    [undefined, null, "Database"],
  ])("status %s with %o reads %s", (status, connection, label) => {
    expect(connectionLabel(status, connection, t)).toBe(label);
  });

  it("puts the error on its own line above the hint", () => {
    expect(connectionTitle("error", "disk I/O error", t)).toBe("Error: disk I/O error\nClick to manage databases");
    expect(connectionTitle("ok", "ignored", t)).toBe("Click to manage databases and workspaces");
    expect([connectionTone("ok"), connectionTone("error"), connectionTone("connecting"), connectionTone("idle")]).toEqual([
      "success", "danger", "warn", "faint",
    ]);
  });
});

function fakeWindow(initiallyMaximized = false) {
  const calls: string[] = [];
  let maximized = initiallyMaximized;
  let resized: (() => void) | undefined;
  window.__MIREVOX__ = {
    window: {
      getCurrentWindow: () => ({
        label: "main",
        minimize: () => void calls.push("minimize"),
        toggleMaximize: () => {
          calls.push("toggleMaximize");
        },
        close: () => void calls.push("close"),
        destroy: () => void calls.push("destroy"),
        isMaximized: async () => maximized,
        startDragging: () => void calls.push("startDragging"),
        onResized: async (cb: () => void) => {
          resized = cb;
          return () => (resized = undefined);
        },
        onCloseRequested: async () => () => {},
      }),
    },
  };
  return {
    calls,
    resize(next: boolean) {
      maximized = next;
      resized?.();
    },
  };
}

describe("TitleBar", () => {
  it("renders outside the shell with inert window buttons", () => {
    render(<TitleBar />);
    fireEvent.click(screen.getByTestId("window-close"));
    expect(screen.getByTestId("window-maximize").getAttribute("aria-label")).toBe("Maximize");
    expect(screen.getByTestId("titlebar-connection").textContent).toBe("Database");
  });

  it("follows the maximised state after every resize, also one the system made", async () => {
    const win = fakeWindow(false);
    render(<TitleBar />);
    const button = screen.getByTestId("window-maximize");
    await act(async () => {});
    fireEvent.click(button);
    expect(win.calls).toEqual(["toggleMaximize"]);
    await act(async () => win.resize(true));
    expect(button.getAttribute("aria-label")).toBe("Restore down");
    expect(button.getAttribute("title")).toBe("Restore down");
    await act(async () => win.resize(false));
    expect(button.getAttribute("aria-label")).toBe("Maximize");
  });

  it("only requests a close, and minimises", async () => {
    const win = fakeWindow();
    render(<TitleBar />);
    fireEvent.click(screen.getByTestId("window-close"));
    fireEvent.click(screen.getByTestId("window-minimize"));
    await act(async () => {});
    expect(win.calls).toEqual(["close", "minimize"]);
  });

  it("marks the drag areas and never a control", () => {
    render(<TitleBar />);
    const marked = [...document.querySelectorAll("[data-mv-drag-region]")];
    expect(marked.length).toBeGreaterThanOrEqual(5);
    expect(marked.some((el) => el.closest("button"))).toBe(false);
    expect(screen.getByTestId("titlebar-drag").hasAttribute("data-mv-drag-region")).toBe(true);
  });

  it("opens settings from the gear", () => {
    render(<TitleBar />);
    fireEvent.click(screen.getByTestId("titlebar-settings"));
    expect(getSettingsDialog().open).toBe(true);
    expect(screen.getByTestId("titlebar-settings").getAttribute("title")).toBe("Settings (Ctrl+,)");
  });
});

describe("drag regions", () => {
  it("drags once the pointer moves after a press on a marked element, toggles on a double press, ignores controls", async () => {
    vi.useFakeTimers();
    const win = fakeWindow();
    const { installDragRegions } = await import("./dragRegions");
    const uninstall = installDragRegions();
    render(<TitleBar />);
    const area = screen.getByTestId("titlebar-drag");
    const down = (el: Element, opts: MouseEventInit) =>
      el.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, cancelable: true, button: 0, clientX: 500, clientY: 10, ...opts }));
    const move = (x: number, buttons = 1) => document.dispatchEvent(new MouseEvent("mousemove", { clientX: x, clientY: 10, buttons }));

    down(area, { detail: 1 });
    move(501);
    expect(win.calls).toEqual([]);
    move(510);
    move(530);
    await act(async () => {});
    expect(win.calls).toEqual(["startDragging"]);

    vi.advanceTimersByTime(1000);
    down(area, { detail: 1 });
    document.dispatchEvent(new MouseEvent("mouseup"));
    vi.advanceTimersByTime(200);
    down(area, { detail: 1 }); // the second press of a double click, counted by time
    await act(async () => {});
    expect(win.calls).toEqual(["startDragging", "toggleMaximize"]);

    vi.advanceTimersByTime(1000);
    down(area, { detail: 1, button: 2 });
    down(screen.getByTestId("window-close"), { detail: 1 });
    move(600);
    await act(async () => {});
    expect(win.calls).toEqual(["startDragging", "toggleMaximize"]);
    uninstall();
    vi.useRealTimers();
  });
});

describe("TitleBar with the workspace services", () => {
  function withApi(overrides: Record<string, unknown>) {
    const api = {
      connection: { mode: "local", label: "Local", remoteUrl: "", remoteKey: "", remoteBackend: "rest" },
      connStatus: "ok",
      connError: "",
      localWorkspaces: [
        { id: "ws-default", name: "Default" },
        { id: "ws-2", name: "" },
      ],
      localWorkspaceId: "ws-default",
      switchLocalWorkspace: vi.fn(async () => true),
      loadData: vi.fn(async () => true),
      setShowDbManager: vi.fn(),
      ...overrides,
    };
    render(
      <ApiContext.Provider value={api as unknown as ApiValue}>
        <TitleBar />
      </ApiContext.Provider>,
    );
    return api;
  }

  it("shows the local database and the workspace switcher, and switches", () => {
    const api = withApi({});
    expect(screen.getByTestId("titlebar-connection").textContent).toBe("Local DB");
    const picker = screen.getByRole("button", { name: "Local SQLite workspace" });
    expect(picker.textContent).toBe("Default");
    fireEvent.click(picker);
    fireEvent.click(screen.getByRole("option", { name: "ws-2" }));
    expect(api.switchLocalWorkspace).toHaveBeenCalledWith("ws-2");
    fireEvent.click(screen.getByTestId("titlebar-connection"));
    expect(api.setShowDbManager).toHaveBeenCalledWith(true);
    fireEvent.click(screen.getByRole("button", { name: "Reload data from workspace" }));
    expect(api.loadData).toHaveBeenCalledWith();
  });

  it("hides the whole workspace group, caption included, for an empty list", () => {
    withApi({ localWorkspaces: [] });
    expect(screen.queryByText("Workspace")).toBeNull();
    expect(screen.queryByRole("button", { name: "Local SQLite workspace" })).toBeNull();
  });

  it("shows the connection error in the tooltip and the danger tone", () => {
    withApi({ connStatus: "error", connError: "database disk image is malformed" });
    const button = screen.getByTestId("titlebar-connection");
    expect(button.textContent).toBe("Connection error");
    expect(button.className).toContain("mv-tone-danger");
    expect(button.getAttribute("title")).toBe("Error: database disk image is malformed\nClick to manage databases");
  });
});

describe("Data menu in the title bar", () => {
  it("offers every workspace export format of the registry, and the agent prompt", async () => {
    const { TransferProvider } = await import("./transfer/TransferContext");
    const { getHelpState, closeAgentPrompt } = await import("./help/helpStore");
    await import("./messages");
    render(
      <TransferProvider>
        <TitleBar />
      </TransferProvider>,
    );
    fireEvent.click(screen.getByTestId("titlebar-data"));
    const options = screen.getAllByRole("option");
    expect(options.map((o) => o.querySelector(".mv-dd-label")?.textContent)).toEqual([
      "Import file…",
      "Generate from your backend",
      "Export workspace as Mirevox…",
      "Export workspace as Postman…",
      "Export workspace as cURL…",
    ]);
    // No project yet: nothing to export.
    expect(options.slice(2).every((o) => o.getAttribute("aria-disabled") === "true")).toBe(true);
    fireEvent.click(options[1]);
    expect(getHelpState().promptOpen).toBe(true);
    closeAgentPrompt();
  });
});
