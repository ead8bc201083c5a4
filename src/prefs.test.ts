import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { readPref, removePref, writePref } from "./prefs";
import {
  __resetStartupPinForTests,
  defaultRequestHeaders,
  getAppSettings,
  historyLimits,
  initAppearance,
  requestDefaults,
  resetSettingsToDefaults,
  setAppSetting,
  subscribeAppSettings,
  takeStartupWorkspacePin,
} from "./appSettings";

beforeEach(() => {
  localStorage.clear();
  initAppearance();
});
afterEach(() => vi.restoreAllMocks());

describe("prefs", () => {
  it.each([
    ["sidebarWidth", "abc", 280],
    ["sidebarWidth", "0", 0],
    ["sidebarWidth", "312", 312],
    ["restoreSession", "yes", false],
    ["restoreSession", "true", true],
    ["restoreSession", "1", true],
    ["hosts", "null", []],
    ["hosts", "{broken", []],
    ["toursSeen", '{"shell":2}', { shell: 2 }],
    ["language", "fr", "fr"],
  ])("decodes %s stored as %j", (name, stored, expected) => {
    const key = name === "hosts" ? "mirevox.hosts" : `mirevox.${name}`;
    localStorage.setItem(key, stored);
    expect(readPref(name)).toEqual(expected);
  });

  it("reads defaults when nothing is stored, including true booleans", () => {
    expect(readPref("restoreSession")).toBe(true);
    expect(readPref("connection")).toBeNull();
    expect(readPref("reqTimeoutMs")).toBe(30000);
  });

  it("encodes booleans as 1/0, numbers as decimals and JSON as text", () => {
    expect(writePref("sidebarCollapsed", true)).toBe(true);
    expect(localStorage.getItem("mirevox.sidebarCollapsed")).toBe("1");
    writePref("reqMaxRedirects", 5);
    expect(localStorage.getItem("mirevox.req.maxRedirects")).toBe("5");
    writePref("reqDefaultHeaders", [{ key: "A", value: "b" }]);
    expect(localStorage.getItem("mirevox.req.defaultHeaders")).toBe('[{"key":"A","value":"b"}]');
    expect(removePref("reqMaxRedirects")).toBe(true);
    expect(readPref("reqMaxRedirects")).toBe(10);
  });

  it("hands out a fresh copy of a structured default", () => {
    const a = readPref("hosts") as unknown[];
    a.push(1);
    expect(readPref("hosts")).toEqual([]);
  });

  it("falls back and refuses writes when storage is unavailable", () => {
    vi.spyOn(window, "localStorage", "get").mockImplementation(() => {
      throw new Error("denied");
    });
    expect(readPref("sidebarWidth")).toBe(280);
    expect(readPref("theme")).toBe("dark");
    expect(writePref("theme", "light")).toBe(false);
    expect(removePref("theme")).toBe(false);
  });

  it("refuses unregistered names", () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    expect(readPref("nope")).toBeUndefined();
    expect(writePref("nope", 1)).toBe(false);
  });
});

describe("appSettings", () => {
  it("publishes only real changes", () => {
    const fn = vi.fn();
    const off = subscribeAppSettings(fn);
    const before = getAppSettings();
    expect(setAppSetting("confirmDelete", true)).toBe(true);
    expect(fn).not.toHaveBeenCalled();
    expect(getAppSettings()).toBe(before);
    expect(localStorage.getItem("mirevox.confirmDelete")).toBeNull();
    expect(setAppSetting("theme", "light")).toBe(false);
    expect(setAppSetting("confirmDelete", false)).toBe(true);
    expect(fn).toHaveBeenCalledTimes(1);
    expect(getAppSettings().confirmDelete).toBe(false);
    expect(Object.isFrozen(getAppSettings())).toBe(true);
    off();
  });

  it("stores an unknown accent but shows blue", () => {
    setAppSetting("accent", "teal");
    expect(localStorage.getItem("mirevox.accent")).toBe("teal");
    expect(document.documentElement.getAttribute("data-accent")).toBe("blue");
    setAppSetting("accent", "rose");
    expect(document.documentElement.getAttribute("data-accent")).toBe("rose");
    setAppSetting("reducedMotion", "always");
    expect(document.documentElement.getAttribute("data-motion")).toBe("reduce");
    setAppSetting("editorFontFamily", "fira");
    expect(document.documentElement.style.getPropertyValue("--mv-editor-font")).toContain("Fira Code");
  });

  it("resets page preferences but not data or consents", () => {
    localStorage.setItem("mirevox.defaultMethod", "POST");
    localStorage.setItem("mirevox.language", "fr");
    localStorage.setItem("mirevox.connection", '{"mode":"local"}');
    localStorage.setItem("mirevox.toursSeen", '{"shell":1}');
    initAppearance();
    const removed = resetSettingsToDefaults();
    expect(removed).toEqual(["defaultMethod", "language"]);
    expect(readPref("defaultMethod")).toBe("GET");
    expect(readPref("language")).toBe("system");
    expect(readPref("connection")).toEqual({ mode: "local" });
    expect(readPref("toursSeen")).toEqual({ shell: 1 });
  });

  it("derives limits with fallbacks and floors", () => {
    localStorage.setItem("mirevox.history.retentionDays", "-4");
    localStorage.setItem("mirevox.req.maxRedirects", "0");
    localStorage.setItem("mirevox.history.bodyKb", "2");
    initAppearance();
    expect(historyLimits()).toEqual({ enabled: true, maxEntries: 500, bodyChars: 2048, sseLines: 200, retentionDays: 0 });
    expect(requestDefaults().maxRedirects).toBe(10);
  });

  it("builds default headers from enabled named rows, later rows winning", () => {
    setAppSetting("reqDefaultHeaders", [
      { key: "  ", value: "x", enabled: true },
      { key: "X-Off", value: "1", enabled: false },
      { key: " Accept ", value: "text/plain" },
      { key: "X-N", value: 5 },
      { key: "Accept", value: "application/json", enabled: true },
      { key: "X-Empty" },
    ]);
    expect(defaultRequestHeaders()).toEqual({ Accept: "application/json", "X-N": "5", "X-Empty": "" });
  });

  it("hands out the startup pin once", () => {
    __resetStartupPinForTests();
    localStorage.setItem("mirevox.startupWorkspace", "ws-b");
    expect(takeStartupWorkspacePin()).toBe("ws-b");
    expect(takeStartupWorkspacePin()).toBeNull();
    __resetStartupPinForTests();
    localStorage.setItem("mirevox.startupWorkspace", "last");
    expect(takeStartupWorkspacePin()).toBeNull();
  });
});
