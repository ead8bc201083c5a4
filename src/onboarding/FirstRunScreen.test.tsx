import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { closeAgentPrompt, getHelpState } from "../help/helpStore";
import { getFirstRun, resetFirstRun } from "./firstRunStore";
import { FirstRunScreen } from "./FirstRunScreen";

beforeEach(() => {
  localStorage.clear();
  resetFirstRun();
  closeAgentPrompt();
});
afterEach(cleanup);

describe("FirstRunScreen", () => {
  it("Continue waits for the box, then stores this version and goes; Show again brings it back unticked", () => {
    render(<FirstRunScreen />);
    const box = screen.getByTestId("welcome-accept") as HTMLInputElement;
    expect(screen.getByRole("dialog").getAttribute("aria-labelledby")).toBeTruthy();
    expect(screen.getByTestId("welcome-continue")).toHaveProperty("disabled", true);
    fireEvent.click(screen.getByTestId("welcome-continue"));
    expect(getFirstRun().needed).toBe(true);
    fireEvent.click(box);
    fireEvent.click(screen.getByTestId("welcome-continue"));
    expect(localStorage.getItem("mirevox.acceptedTerms")).toBe("1.0");
    expect(screen.queryByTestId("welcome")).toBeNull();
    act(() => resetFirstRun());
    expect((screen.getByTestId("welcome-accept") as HTMLInputElement).checked).toBe(false);
  });

  it("each way in accepts first; the import card waits for a free importer", () => {
    const importFile = vi.fn(() => expect(getFirstRun().needed).toBe(false));
    const view = render(<FirstRunScreen importer={{ busy: true, importFile }} />);
    fireEvent.click(screen.getByTestId("welcome-accept"));
    expect(screen.getByTestId("welcome-import")).toHaveProperty("disabled", true);
    view.rerender(<FirstRunScreen importer={{ busy: false, importFile }} />);
    fireEvent.click(screen.getByTestId("welcome-import"));
    expect(importFile).toHaveBeenCalledTimes(1);
    expect(screen.queryByTestId("welcome")).toBeNull();

    act(() => resetFirstRun());
    expect(screen.getByTestId("welcome-generate")).toHaveProperty("disabled", true);
    fireEvent.click(screen.getByTestId("welcome-accept"));
    fireEvent.click(screen.getByTestId("welcome-generate"));
    expect(getFirstRun().needed).toBe(false);
    expect(getHelpState().promptOpen).toBe(true);
  });
});
