import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { __resetToursForTests, endTour, registerTourScreen, startTours } from "../tour/tourStore";
import { AgentPromptPanel, COPY_RESET_MS } from "./AgentPromptPanel";
import { AGENT_PROMPT } from "./agentPrompt";
import { closeAgentPrompt, closeLicenses, getHelpState, openAgentPrompt, openLicenses } from "./helpStore";
import { HelpMenu } from "../HelpMenu";

beforeEach(() => {
  closeAgentPrompt();
  closeLicenses();
  __resetToursForTests();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function setClipboard(writeText: (text: string) => Promise<void>) {
  Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
}

describe("help store", () => {
  it("holds one panel at a time", () => {
    openAgentPrompt();
    openLicenses();
    expect(getHelpState()).toEqual({ promptOpen: false, licensesOpen: true });
    openAgentPrompt();
    expect(getHelpState()).toEqual({ promptOpen: true, licensesOpen: false });
  });
});

describe("AgentPromptPanel", () => {
  it("reports Copied only after the write resolves, and back after a while", async () => {
    vi.useFakeTimers();
    let resolve!: () => void;
    const writeText = vi.fn(() => new Promise<void>((ok) => (resolve = ok)));
    setClipboard(writeText);
    act(() => openAgentPrompt());
    render(<AgentPromptPanel />);
    const copy = screen.getByTestId("agent-prompt-copy");
    expect(copy.textContent).toBe("Copy the prompt");
    fireEvent.click(copy);
    expect(writeText).toHaveBeenCalledWith(AGENT_PROMPT);
    expect(copy.textContent).toBe("Copy the prompt");
    await act(async () => resolve());
    expect(copy.textContent).toBe("Copied");
    act(() => void vi.advanceTimersByTime(COPY_RESET_MS));
    expect(copy.textContent).toBe("Copy the prompt");
  });

  it("a refused write says Copy failed, never Copied", async () => {
    setClipboard(() => Promise.reject(new Error("denied")));
    act(() => openAgentPrompt());
    render(<AgentPromptPanel />);
    await act(async () => fireEvent.click(screen.getByTestId("agent-prompt-copy")));
    expect(screen.getByTestId("agent-prompt-copy").textContent).toBe("Copy failed");
  });

  it("closes on Escape or a press on the backdrop, not inside the panel", () => {
    act(() => openAgentPrompt());
    render(<AgentPromptPanel />);
    fireEvent.mouseDown(screen.getByTestId("agent-prompt-text"));
    expect(getHelpState().promptOpen).toBe(true);
    fireEvent.mouseDown(screen.getByTestId("agent-prompt-backdrop"));
    expect(getHelpState().promptOpen).toBe(false);
    act(() => openAgentPrompt());
    const beneath = vi.fn();
    document.addEventListener("keydown", beneath);
    act(() => void startTours(["shell"], false));
    fireEvent.keyDown(screen.getByTestId("agent-prompt-text"), { key: "Escape" });
    expect(getHelpState().promptOpen).toBe(true);
    act(() => endTour(false));
    fireEvent.keyDown(screen.getByTestId("agent-prompt-text"), { key: "Escape" });
    document.removeEventListener("keydown", beneath);
    expect(getHelpState().promptOpen).toBe(false);
    expect(beneath).toHaveBeenCalledTimes(1);
  });

  it("a placeholder document shows the notice and cannot be copied", () => {
    act(() => openAgentPrompt());
    render(<AgentPromptPanel doc={{ text: "", placeholder: true }} />);
    expect(screen.getByRole("status").textContent).toContain("The prompt is not bundled in this build.");
    expect(screen.getByTestId("agent-prompt-copy")).toHaveProperty("disabled", true);
  });

  it("the bundled prompt is a valid own-format worked example", () => {
    const example = /```json\n([\s\S]*?)```/.exec(AGENT_PROMPT)![1];
    const envelope = JSON.parse(example);
    expect(envelope).toMatchObject({ format: "mirevox/v2", scope: "project", data: { type: "project" } });
    const request = envelope.data.children[0].children[0];
    expect(Object.keys(request).slice(0, 6)).toEqual(["id", "type", "name", "method", "endpoint", "body"]);
    expect(AGENT_PROMPT.startsWith("# Prompt: Generate a Mirevox import file from this backend")).toBe(true);
  });
});

describe("HelpMenu", () => {
  const labels = () => {
    fireEvent.click(screen.getByTestId("titlebar-help"));
    const texts = screen.getAllByRole("option").map((o) => o.querySelector(".mv-dd-label")?.textContent ?? "");
    fireEvent.click(screen.getByTestId("titlebar-help"));
    return texts;
  };

  it("offers tips only while a tour is on show, and no report entry without a support address", () => {
    render(<HelpMenu />);
    let texts = labels();
    expect(texts).toEqual(["Documentation", "Keyboard shortcuts", "Generate from your backend", "Terms and licence", "Privacy", "About Mirevox"]);
    act(() => void registerTourScreen("shell"));
    texts = labels();
    expect(texts[3]).toBe("Show tips for this page");
  });
});
