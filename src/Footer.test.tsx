import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Footer } from "./Footer";
import { setLocale } from "./i18n/store";
import { __resetSyncStateForTests, markSynced, registerSyncRunner, runSync } from "./persistence/syncStore";
import { initTheme } from "./theme";

beforeEach(() => {
  localStorage.clear();
  __resetSyncStateForTests();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  act(() => setLocale("en"));
  delete (window as { matchMedia?: unknown }).matchMedia;
});

const sync = () => screen.queryByTestId("footer-sync");

describe("Footer", () => {
  it("shows only the theme switch before any save, and the build's own version", () => {
    render(<Footer />);
    expect(sync()).toBeNull();
    expect(screen.getByTestId("footer-version").textContent).toBe("1.3.0");
    expect(screen.getByTestId("footer").textContent).toContain("provided by Mirevox Labs");
    expect(screen.getByRole("link").getAttribute("href")).toBe("https://mirevox.app");
  });

  it("says Saving… while the retries run and offers a retry only at the end of the ladder", async () => {
    vi.useFakeTimers();
    render(<Footer />);
    let done: Promise<boolean> | undefined;
    act(() => {
      done = runSync(() => Promise.reject(new Error("database is locked")));
    });
    await act(async () => {});
    expect(sync()?.textContent).toBe("Saving…");
    expect(sync()?.getAttribute("role")).toBe("status");
    await act(async () => {
      await vi.advanceTimersByTimeAsync(13000);
    });
    await done;
    const button = sync()!;
    expect(button.tagName).toBe("BUTTON");
    expect(button.textContent).toBe("Not saved — retry");
    expect(button.getAttribute("title")).toBe("database is locked\nClick to try again.");
    const retry = vi.fn();
    const off = registerSyncRunner(retry);
    fireEvent.click(button);
    expect(retry).toHaveBeenCalledOnce();
    off();
  });

  it("shows the last save time in the interface's language", () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2026, 2, 5, 14, 7));
    render(<Footer />);
    act(() => markSynced());
    expect(sync()?.textContent).toMatch(/^Saved 0?2:07\sPM$/);
    act(() => setLocale("fr"));
    expect(sync()?.textContent).toBe("Enregistré à 14:07");
    expect(sync()?.getAttribute("title")).toBe("Dernier enregistrement à 14:07");
  });

  it("switches a system choice to an explicit theme and relabels", () => {
    localStorage.setItem("mirevox.theme", "system");
    initTheme();
    render(<Footer />);
    const button = screen.getByTestId("theme-toggle");
    expect(button.textContent).toBe("Dark");
    expect(button.getAttribute("aria-label")).toBe("Current: Dark mode. Click to switch to Light");
    fireEvent.click(button);
    expect(localStorage.getItem("mirevox.theme")).toBe("light");
    expect(button.textContent).toBe("Light");
    expect(document.documentElement.getAttribute("data-theme")).toBe("light");
  });
});
