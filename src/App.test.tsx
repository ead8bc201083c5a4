import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { App } from "./App";
import { getAppSettings, setAppSetting } from "./appSettings";
import { dragWidth, initialSidebarWidth, isSettingsShortcut } from "./frameLayout";
import { closeSettings, getSettingsDialog } from "./settings/settingsStore";

beforeEach(() => localStorage.clear());
afterEach(() => {
  cleanup();
  closeSettings();
});

describe("panel width rules", () => {
  it.each([
    [900, 520],
    [100, 180],
    [300, 300],
    [0, 280],
    [Number.NaN, 280],
    ["wide", 280],
  ])("a stored width of %s starts at %i", (stored, width) => {
    expect(initialSidebarWidth(stored)).toBe(width);
  });

  it.each([
    [700, 1000, 520],
    [700, 800, 440],
    [50, 1000, 180],
    [300, 1000, 300],
  ])("dragging to %i in a %i px layout gives %i", (offset, layout, width) => {
    expect(dragWidth(offset, layout)).toBe(width);
  });
});

describe("settings shortcut", () => {
  const key = (mods: Partial<KeyboardEventInit>) => ({ key: ",", ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...mods });
  it.each([
    [{ ctrlKey: true }, true],
    [{ metaKey: true }, true],
    [{ ctrlKey: true, shiftKey: true }, false],
    [{ ctrlKey: true, altKey: true }, false],
    [{ ctrlKey: true, metaKey: true }, false],
    [{}, false],
  ])("%o opens settings: %s", (mods, opens) => {
    expect(isSettingsShortcut(key(mods) as never)).toBe(opens);
  });

  it("is wired to the window and suppresses the default", () => {
    render(<App />);
    const event = new KeyboardEvent("keydown", { key: ",", ctrlKey: true, cancelable: true });
    act(() => {
      window.dispatchEvent(event);
    });
    expect(event.defaultPrevented).toBe(true);
    expect(getSettingsDialog()).toEqual({ open: true, section: "general" });
  });
});

describe("frame layout", () => {
  function mockLayout(width: number) {
    const row = document.querySelector(".mv-main-row") as HTMLElement;
    vi.spyOn(row, "getBoundingClientRect").mockReturnValue({ left: 0, top: 0, width, height: 600, right: width, bottom: 600 } as DOMRect);
  }

  it("drags the panel edge, stores the width and restores the body", () => {
    localStorage.setItem("mirevox.sidebarWidth", "900");
    render(<App />);
    const shell = screen.getByTestId("panel-shell");
    expect(shell.style.width).toBe("520px");
    mockLayout(800);
    fireEvent.mouseDown(screen.getByTestId("resize-handle"), { button: 0 });
    expect(document.body.style.cursor).toBe("col-resize");
    fireEvent.mouseMove(document, { clientX: 700 });
    expect(shell.style.width).toBe("440px");
    fireEvent.mouseMove(document, { clientX: 250 });
    fireEvent.mouseUp(document);
    expect(shell.style.width).toBe("250px");
    expect(document.body.style.cursor).toBe("");
    expect(getAppSettings().sidebarWidth).toBe(250);
    expect(shell.style.getPropertyValue("--sb-w")).toBe("250px");
  });

  it("starts no drag while collapsed and follows the settings store", () => {
    localStorage.setItem("mirevox.sidebarCollapsed", "1");
    render(<App />);
    const shell = screen.getByTestId("panel-shell");
    expect(shell.style.width).toBe("36px");
    fireEvent.mouseDown(screen.getByTestId("resize-handle"), { button: 0 });
    expect(document.body.style.cursor).toBe("");
    act(() => {
      setAppSetting("sidebarCollapsed", false);
      setAppSetting("sidebarWidth", 9000);
    });
    expect(shell.style.width).toBe("520px");
  });
});
