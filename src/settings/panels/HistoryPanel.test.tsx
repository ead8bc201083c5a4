import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { installFakeShell, type FakeShell } from "../../testing/fakeShell";
import { HANG_MS } from "../../testing/hang";

let shell: FakeShell;
beforeEach(() => {
  vi.resetModules();
  shell = installFakeShell();
});
afterEach(() => {
  cleanup();
  shell.uninstall();
});

it("Clear history says so when the database refuses, and keeps the entries", async () => {
  shell.on("local_history_list", () => [
    { id: "a", at: Date.now() - 1 },
    { id: "b", at: Date.now() },
  ]);
  let refuse: (reason: unknown) => void = () => {};
  shell.on("local_history_clear", () => new Promise((_, reject) => (refuse = reject)));
  const error = vi.spyOn(console, "error").mockImplementation(() => {});
  // The refused clear is also said by the history's write notice.
  const alert = vi.spyOn(window, "alert").mockImplementation(() => {});
  await import("../../messages");
  const { HistoryPanel } = await import("./HistoryPanel");
  render(<HistoryPanel onOpenHistory={() => {}} />);
  const count = () => screen.getByTestId("settings-history-count").textContent;
  await vi.waitFor(() => expect(count()).toBe("2"), { timeout: HANG_MS });

  fireEvent.click(screen.getByText("Clear all"));
  fireEvent.click(screen.getByText("Yes, clear 2"));
  await vi.waitFor(() => expect(shell.callsOf("local_history_clear")).toHaveLength(1), { timeout: HANG_MS });
  expect(count()).toBe("0");
  await act(async () => refuse("disk I/O error"));
  expect(screen.queryByText("Cleared")).toBeNull();
  expect(screen.getByTestId("settings-history-clear-failed").textContent).toBe(
    "The history could not be cleared: the database refused the change. Its entries are kept.",
  );
  expect(count()).toBe("2");
  const { loadRequestHistory } = await import("../../requestHistoryStorage");
  expect(loadRequestHistory().map((e) => e.id)).toEqual(["b", "a"]);
  alert.mockRestore();
  error.mockRestore();
});
