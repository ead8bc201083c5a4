import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { t } from "./i18n/t";
import "./i18n/titlebar";
import { TitleBar } from "./TitleBar";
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
  it("drags on a press of a marked element, toggles on a double press, ignores controls", async () => {
    const win = fakeWindow();
    const { onDragRegionMouseDown } = await import("./dragRegions");
    render(<TitleBar />);
    const fire = (el: Element, detail: number, button = 0) => {
      const event = new MouseEvent("mousedown", { button, detail, bubbles: true, cancelable: true });
      el.addEventListener("mousedown", onDragRegionMouseDown as EventListener, { once: true });
      el.dispatchEvent(event);
    };
    fire(screen.getByTestId("titlebar-drag"), 1);
    fire(screen.getByTestId("titlebar-drag"), 2);
    fire(screen.getByTestId("titlebar-drag"), 1, 2);
    fire(screen.getByTestId("window-close"), 1);
    await act(async () => {});
    expect(win.calls).toEqual(["startDragging", "toggleMaximize"]);
  });
});
