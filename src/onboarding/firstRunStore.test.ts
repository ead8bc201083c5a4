import { beforeEach, describe, expect, it, vi } from "vitest";
import { __reloadFirstRunForTests, acceptTerms, getFirstRun, resetFirstRun, subscribeFirstRun } from "./firstRunStore";

beforeEach(() => localStorage.clear());

describe("first-run store", () => {
  it.each([
    ["", true],
    ["0.9", true],
    ["1.0", false],
  ])("an acceptance of %j is needed: %s", (stored, needed) => {
    if (stored) localStorage.setItem("mirevox.acceptedTerms", stored);
    __reloadFirstRunForTests();
    expect(getFirstRun()).toEqual({ acceptedTerms: stored, currentTerms: "1.0", needed });
  });

  it("accepting stores this version, and resetting brings the screen back", () => {
    __reloadFirstRunForTests();
    const fn = vi.fn();
    const off = subscribeFirstRun(fn);
    acceptTerms();
    expect(localStorage.getItem("mirevox.acceptedTerms")).toBe("1.0");
    expect(getFirstRun().needed).toBe(false);
    const accepted = getFirstRun();
    acceptTerms();
    expect(getFirstRun()).toBe(accepted);
    resetFirstRun();
    expect(getFirstRun().needed).toBe(true);
    expect(fn).toHaveBeenCalledTimes(2);
    off();
  });
});
