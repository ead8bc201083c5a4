import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { initAppearance, resetKeys } from "../appSettings";
import { loadBuildInfo } from "../buildInfo";
import { addEscapeLayer } from "../escapeLayers";
import "../messages";
import { getLocaleChoice, setLocale } from "../i18n/store";
import { readPref } from "../prefs";
import { fakeVariables, WithVariables } from "../variables/testSupport";
import type { VariablesValue } from "../variables/VariablesContext";
import { ApiContext, type ApiValue } from "../connection/services";
import { createWorkspaceStore } from "../workspace/store";
import { WorkspaceStoreContext } from "../workspace/useWorkspace";
import { SettingsPage } from "./SettingsPage";
import { closeSettings, getSettingsDialog, openSettings } from "./settingsStore";
import { setPerfMode } from "../perfMode";
import { setTheme } from "../theme";

function fakeApi(overrides: Partial<ApiValue> = {}): ApiValue {
  return {
    store: createWorkspaceStore(),
    connection: { mode: "local", label: "Local", remoteUrl: "" },
    connStatus: "ok",
    connError: "",
    localWorkspaces: [{ id: "ws-a", name: "Alpha" }],
    localWorkspaceId: "ws-a",
    loadData: vi.fn(async () => true),
    switchLocalWorkspace: vi.fn(async () => true),
    setShowDbManager: vi.fn(),
    ...overrides,
  } as unknown as ApiValue;
}

function mount(api = fakeApi(), vars: VariablesValue = fakeVariables([])) {
  const wrap = (children: ReactNode) => (
    <ApiContext.Provider value={api}>
      <WorkspaceStoreContext.Provider value={api.store}>
        <WithVariables value={vars}>{children}</WithVariables>
      </WorkspaceStoreContext.Provider>
    </ApiContext.Provider>
  );
  render(wrap(<SettingsPage onOpenVariables={() => {}} onOpenHistory={() => {}} />));
  return api;
}

const rows = () => document.querySelectorAll("[data-setting-row]");
const search = (q: string) => fireEvent.change(screen.getByTestId("settings-search"), { target: { value: q } });
const escape = (target: Element = document.body) => fireEvent.keyDown(target, { key: "Escape" });

beforeEach(() => {
  localStorage.clear();
  initAppearance();
  setLocale("en");
});

afterEach(() => {
  act(() => closeSettings());
  cleanup();
});

describe("settings page", () => {
  it("opens an unknown section on General", () => {
    act(() => openSettings("nope"));
    mount();
    expect(screen.getByRole("heading", { level: 2 }).textContent).toBe("General");
    expect(document.querySelector("[aria-current=page]")!.getAttribute("data-section")).toBe("general");
  });

  it.each([
    ["en", ["Show the welcome screen again", "Terms and licence", "Licence", "Third-party licences"]],
    ["fr", ["Afficher de nouveau l’écran d’accueil", "Conditions et licence", "Licence", "Licences tierces"]],
  ])("finds exactly four rows for “licence” in %s", (locale, labels) => {
    setLocale(locale);
    act(() => openSettings());
    mount();
    search("licence");
    expect([...rows()].map((r) => r.querySelector(".mv-set-row-label")!.textContent)).toEqual(labels);
  });

  it("finds nothing by words that stand only in a note or a composed hint", () => {
    act(() => openSettings("about"));
    mount();
    for (const q of ["keychain", "accepted on the welcome screen"]) {
      search(q);
      expect(rows()).toHaveLength(0);
    }
    search("escape");
    expect([...document.querySelectorAll("[data-key-row]")].map((r) => r.querySelector("kbd")!.textContent)).toEqual(["Ctrl", "Escape"]);
  });

  it("gives Escape to the topmost layer only, and to a search field holding text first", () => {
    act(() => openSettings());
    mount();
    search("theme");
    escape(screen.getByTestId("settings-search"));
    expect((screen.getByTestId("settings-search") as HTMLInputElement).value).toBe("");
    const closeDrawer = vi.fn();
    const remove = addEscapeLayer(9999, closeDrawer);
    escape();
    expect(closeDrawer).toHaveBeenCalledTimes(1);
    expect(getSettingsDialog().open).toBe(true);
    remove();
    act(() => escape());
    expect(getSettingsDialog().open).toBe(false);
  });
});

describe("number fields", () => {
  it("commit on Enter or blur, never per keystroke", () => {
    act(() => openSettings("history"));
    mount();
    const field = screen.getByLabelText("Maximum entries kept") as HTMLInputElement;
    fireEvent.change(field, { target: { value: "5" } });
    expect(readPref("historyMaxEntries")).toBe(500);
    fireEvent.change(field, { target: { value: "50" } });
    fireEvent.blur(field);
    expect(readPref("historyMaxEntries")).toBe(50);
    fireEvent.change(field, { target: { value: "5000" } });
    fireEvent.keyDown(field, { key: "Enter" });
    expect(readPref("historyMaxEntries")).toBe(500);
    expect(field.value).toBe("500");
  });

  it("moves the panel width on Enter and ignores a cleared field", () => {
    act(() => openSettings());
    mount();
    const field = screen.getByLabelText("Workspace panel width") as HTMLInputElement;
    fireEvent.change(field, { target: { value: "300" } });
    fireEvent.keyDown(field, { key: "Enter" });
    expect(readPref("sidebarWidth")).toBe(300);
    fireEvent.change(field, { target: { value: "" } });
    fireEvent.blur(field);
    expect(readPref("sidebarWidth")).toBe(300);
    expect(field.value).toBe("300");
  });
});

describe("reset and reload", () => {
  it("resets the interface at once and keeps headers, history limits, terms and tours", () => {
    localStorage.setItem("mirevox.req.defaultHeaders", JSON.stringify([{ key: "X-Api-Key", value: "k" }]));
    localStorage.setItem("mirevox.history.enabled", "0");
    localStorage.setItem("mirevox.history.maxEntries", "100");
    localStorage.setItem("mirevox.acceptedTerms", "1.0");
    localStorage.setItem("mirevox.toursSeen", '{"settings":1}');
    localStorage.setItem("mirevox.accent", "rose");
    initAppearance();
    setTheme("light");
    setPerfMode(true);
    setLocale("fr");
    act(() => openSettings("data"));
    mount();
    fireEvent.click(screen.getByText("Réinitialiser…"));
    fireEvent.click(screen.getByText("Annuler"));
    expect(readPref("theme")).toBe("light");
    fireEvent.click(screen.getByText("Réinitialiser…"));
    fireEvent.click(screen.getByText("Oui, réinitialiser"));
    const root = document.documentElement;
    expect([root.getAttribute("data-theme"), root.hasAttribute("data-perf"), root.getAttribute("data-accent"), getLocaleChoice()]).toEqual(["dark", false, "blue", "system"]);
    expect(screen.getByRole("button", { name: "Reset" }).hasAttribute("disabled")).toBe(true);
    expect(readPref("reqDefaultHeaders")).toEqual([{ key: "X-Api-Key", value: "k" }]);
    expect([readPref("historyEnabled"), readPref("historyMaxEntries"), readPref("acceptedTerms"), readPref("toursSeen")]).toEqual([false, 100, "1.0", { settings: 1 }]);
    expect(resetKeys()).not.toContain("highlightLimit");
  });

  it("never reports a failed reload as reloaded", async () => {
    act(() => openSettings());
    mount(fakeApi({ loadData: vi.fn(async () => false) }));
    await act(async () => {
      fireEvent.click(screen.getByText("Reload now"));
    });
    expect(screen.queryByText("Reloaded")).toBeNull();
    expect(screen.getByText("Reload failed")).toBeTruthy();
  });
});

describe("about", () => {
  it("never shows Copied when the clipboard refuses, and has no Send it to row", async () => {
    loadBuildInfo();
    const writeText = vi.fn(() => Promise.reject(new Error("denied")));
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    act(() => openSettings("about"));
    mount();
    await act(async () => {
      fireEvent.click(screen.getByText("Copy"));
    });
    expect(writeText).toHaveBeenCalledTimes(1);
    expect(screen.queryByText("Copied")).toBeNull();
    expect(screen.getByText("Copy failed")).toBeTruthy();
    expect(screen.queryByText("Send it to")).toBeNull();
    expect(document.querySelector(".mv-set-row-hint a")!.textContent).toContain("Terms and licence");
    expect(screen.getByText(/Mirevox Terms, version 1\.0/)).toBeTruthy();
  });
});

describe("variables recovery", () => {
  it("offers only this workspace's stranded globals and adds them all", () => {
    localStorage.setItem("mirevox.globals", JSON.stringify([{ name: "host", value: "a" }, { name: "token", value: "t" }]));
    localStorage.setItem("mirevox.globalsWorkspace", "ws-other");
    act(() => openSettings("variables"));
    const vars = fakeVariables([{ id: "g1", name: "host", value: "mine", scope: "global" }]);
    mount(fakeApi(), vars);
    expect(screen.getByText("Recover").hasAttribute("disabled")).toBe(true);
    cleanup();
    localStorage.setItem("mirevox.globalsWorkspace", "");
    mount(fakeApi(), vars);
    fireEvent.click(screen.getByText("Recover 1"));
    const written = (vars.writeGlobals as unknown as { mock: { calls: unknown[][] } }).mock.calls[0][0] as { name: string; value: string }[];
    expect(written.map((v) => [v.name, v.value])).toEqual([
      ["host", "mine"],
      ["token", "t"],
    ]);
    expect(localStorage.getItem("mirevox.globals")).toBeNull();
    expect(screen.getByText("Recovered 1. The retired preference has been cleared.")).toBeTruthy();
  });
});

describe("performance", () => {
  it.each([
    [1999, "2,000 / 2,000", "mv-tone-success"],
    [2000, "2,001 / 2,000", "mv-tone-warn"],
  ])("a project with %i requests", (requests, text, tone) => {
    const api = fakeApi();
    api.store.replaceAll([
      { id: "pj-1", type: "project", name: "P", children: Array.from({ length: requests }, (_, i) => ({ id: `rq-${i}`, type: "request", name: "r", method: "GET" })) },
    ]);
    act(() => openSettings("performance"));
    mount(api);
    const readout = screen.getByTestId("settings-node-count");
    expect(readout.textContent).toBe(text);
    expect(readout.className).toContain(tone);
  });
});
