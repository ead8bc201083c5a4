import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { getLocale, getLocaleChoice, initLocale, setLocale, subscribeLocale, systemLocale, currentLocale } from "./store";

function languages(list: unknown[]) {
  vi.spyOn(navigator, "languages", "get").mockReturnValue(list as string[]);
}

beforeEach(() => {
  localStorage.clear();
});
afterEach(() => {
  vi.restoreAllMocks();
  setLocale("system");
});

describe("locale store", () => {
  it.each([
    [["br-FR", "fr-CA"], "fr"],
    [["de-DE"], "en"],
    [["fr-BE"], "fr"],
    [[42, "FR"], "fr"],
    [[], "en"],
  ])("system languages %j resolve to %s", (list, expected) => {
    languages(list);
    if (list.length === 0) vi.spyOn(navigator, "language", "get").mockReturnValue("de");
    expect(systemLocale()).toBe(expected);
  });

  it("treats an unsupported stored choice as system", () => {
    localStorage.setItem("mirevox.language", "de");
    languages(["fr-FR"]);
    expect(getLocaleChoice()).toBe("system");
    expect(getLocale()).toBe("fr");
  });

  it("notifies only on a real change and sets lang", () => {
    languages(["en-US"]);
    initLocale();
    const fn = vi.fn();
    const off = subscribeLocale(fn);
    setLocale("system");
    expect(fn).not.toHaveBeenCalled();
    setLocale("fr");
    expect(fn).toHaveBeenCalledTimes(1);
    expect(document.documentElement.lang).toBe("fr");
    expect(localStorage.getItem("mirevox.language")).toBe("fr");
    setLocale("fr");
    expect(fn).toHaveBeenCalledTimes(1);
    off();
  });

  it("follows a system language change only while the choice is system", () => {
    languages(["en-US"]);
    initLocale();
    const fn = vi.fn();
    const off = subscribeLocale(fn);
    setLocale("en");
    fn.mockClear();
    languages(["fr-FR"]);
    window.dispatchEvent(new Event("languagechange"));
    expect(fn).not.toHaveBeenCalled();
    expect(currentLocale()).toBe("en");
    setLocale("system");
    expect(currentLocale()).toBe("fr");
    languages(["en-GB"]);
    fn.mockClear();
    window.dispatchEvent(new Event("languagechange"));
    expect(fn).toHaveBeenCalledTimes(1);
    expect(currentLocale()).toBe("en");
    expect(document.documentElement.lang).toBe("en");
    off();
  });

  it("keeps a choice for the page when storing it fails", () => {
    languages(["en-US"]);
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("quota");
    });
    setLocale("fr");
    expect(currentLocale()).toBe("fr");
    expect(getLocaleChoice()).toBe("fr");
  });
});
