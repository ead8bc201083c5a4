import { afterEach, describe, expect, it, vi } from "vitest";
import { deferred, installFakeShell } from "./testing/fakeShell";
import {
  EXTERNAL_LINKS,
  externalLinkHandler,
  hasSupportEmail,
  isAllowedExternalUrl,
  openExternal,
  SITE_URL,
  URL_DOCS,
  URL_HOME,
  VENDOR_URL,
} from "./product";
import { HANG_MS } from "./testing/hang";

afterEach(() => {
  delete window.__MIREVOX__;
  vi.restoreAllMocks();
});

describe("product pages and the allow-list", () => {
  it("builds the pages from the product record", () => {
    expect(URL_HOME).toBe(SITE_URL);
    expect(URL_DOCS).toBe(`${SITE_URL}/docs`);
    expect(EXTERNAL_LINKS).toHaveLength(9);
    expect(EXTERNAL_LINKS[8]).toBe(VENDOR_URL);
    expect(Object.isFrozen(EXTERNAL_LINKS)).toBe(true);
    expect(hasSupportEmail()).toBe(false);
  });

  it.each([
    [URL_DOCS, true],
    [`${URL_DOCS}#install`, true],
    [VENDOR_URL, true],
    [`${URL_DOCS}?q=1`, false],
    [`${URL_DOCS}/`, false],
    [`${VENDOR_URL}/careers`, false],
    [URL_DOCS.replace("https://", "https://user@"), false],
    [URL_DOCS.toUpperCase(), false],
    ["javascript:alert(1)", false],
    [null, false],
    [42, false],
  ])("%s allowed: %s", (url, allowed) => {
    expect(isAllowedExternalUrl(url)).toBe(allowed);
  });
});

describe("openExternal", () => {
  it("hands an allowed page to the native side with its fragment", async () => {
    const shell = installFakeShell();
    shell.on("open_external_url", () => null);
    await expect(openExternal(`${URL_DOCS}#x`)).resolves.toBe(true);
    expect(shell.callsOf("open_external_url")).toEqual([{ cmd: "open_external_url", args: { url: `${URL_DOCS}#x` } }]);
  });

  it("refuses anything else without calling, and answers false when the native side refuses", async () => {
    const shell = installFakeShell();
    vi.spyOn(console, "warn").mockImplementation(() => {});
    await expect(openExternal("https://example.com/")).resolves.toBe(false);
    expect(shell.calls).toEqual([]);
    shell.on("open_external_url", () => {
      throw "Refused: not a Mirevox page.";
    });
    await expect(openExternal(URL_HOME)).resolves.toBe(false);
  });

  it("opens a new window without opener outside the shell", async () => {
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    await expect(openExternal(URL_HOME)).resolves.toBe(true);
    expect(open).toHaveBeenCalledWith(URL_HOME, "_blank", "noopener,noreferrer");
  });

  it("never lets a link navigate, also when refused", () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const event = { preventDefault: vi.fn() };
    externalLinkHandler("https://evil.example/")(event);
    expect(event.preventDefault).toHaveBeenCalled();
  });
});

describe("build info", () => {
  async function fresh() {
    vi.resetModules();
    return import("./buildInfo");
  }

  it("shows the web build's version until app_info answers, then the native facts", async () => {
    const shell = installFakeShell();
    const answer = deferred<unknown>();
    shell.on("app_info", () => answer.promise);
    const info = await fresh();
    info.loadBuildInfo();
    info.loadBuildInfo();
    expect(info.buildInfo()).toMatchObject({ version: "1.3.0", resolved: false, desktop: false });
    answer.resolve({ version: "1.3.1", commit: "abc1234", buildDate: "", platform: "linux", arch: "x86_64", webview: 2.46 });
    await answer.promise;
    await Promise.resolve();
    expect(info.buildInfo()).toEqual({
      version: "1.3.1", commit: "abc1234", buildDate: "unknown", platform: "linux", arch: "x86_64",
      webview: "2.46", desktop: true, resolved: true,
    });
    expect(shell.callsOf("app_info")).toHaveLength(1);
  });

  it("settles on the fallbacks when app_info fails", async () => {
    const shell = installFakeShell();
    shell.on("app_info", () => Promise.reject("boom"));
    const info = await fresh();
    const seen = vi.fn();
    info.subscribeBuildInfo(seen);
    info.loadBuildInfo();
    await vi.waitFor(() => expect(seen).toHaveBeenCalled(), { timeout: HANG_MS });
    expect(info.buildInfo()).toMatchObject({ version: "1.3.0", commit: "unknown", desktop: true, resolved: true });
  });

  it("resolves at once outside the shell with the browser's agent", async () => {
    const info = await fresh();
    info.loadBuildInfo();
    expect(info.buildInfo()).toMatchObject({ platform: "browser", webview: navigator.userAgent, resolved: true });
  });
});
