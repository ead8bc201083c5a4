import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { __reloadFirstRunForTests, acceptTerms, getFirstRun, resetFirstRun } from "../onboarding/firstRunStore";
import { __resetToursForTests, endTour, getSeenVersion, getTourState, isTourOwed, registerTourScreen, setTourIndex, startTours } from "./tourStore";
import { FIRST_TRY_MS, GIVE_UP_AFTER, isTyping, RETRY_MS, useTourScreen } from "./useTourScreen";

beforeEach(() => {
  localStorage.clear();
  __resetToursForTests();
});
afterEach(cleanup);

describe("welcome store", () => {
  it("is needed until the current terms are accepted, and again after a reset", () => {
    localStorage.setItem("mirevox.acceptedTerms", "0.9");
    __reloadFirstRunForTests();
    expect(getFirstRun()).toMatchObject({ acceptedTerms: "0.9", currentTerms: "1.0", needed: true });
    acceptTerms();
    expect(localStorage.getItem("mirevox.acceptedTerms")).toBe("1.0");
    expect(getFirstRun().needed).toBe(false);
    resetFirstRun();
    expect(localStorage.getItem("mirevox.acceptedTerms")).toBeNull();
    expect(getFirstRun()).toMatchObject({ acceptedTerms: "", needed: true });
  });
});

describe("tour store", () => {
  it("a run ended seen marks its tours, never lowering a stored version", () => {
    localStorage.setItem("mirevox.toursSeen", JSON.stringify({ request: 3 }));
    expect(isTourOwed("request")).toBe(false);
    expect(startTours(["shell", "nope", "shell", "request"], false)).toBe(true);
    expect(getTourState().active!.tourIds).toEqual(["shell", "request"]);
    setTourIndex(99);
    expect(getTourState().active!.index).toBe(0);
    setTourIndex(1);
    expect(getTourState().active!.index).toBe(1);
    endTour();
    expect(JSON.parse(localStorage.getItem("mirevox.toursSeen")!)).toEqual({ request: 3, shell: 1 });
  });

  it("a run ended unseen leaves its tours owed; a seen tour has no new steps", () => {
    startTours(["shell"], true);
    endTour(false);
    expect(isTourOwed("shell")).toBe(true);
    localStorage.setItem("mirevox.toursSeen", JSON.stringify({ shell: 1 }));
    expect(startTours(["shell"], true)).toBe(false);
    expect(getTourState().active).toBeNull();
    localStorage.setItem("mirevox.toursSeen", "[1]");
    expect(getSeenVersion("shell")).toBe(0);
  });

  it("a registration is removed exactly once, and a page hides what is beneath it", () => {
    const a = registerTourScreen("shell");
    const b = registerTourScreen("shell");
    const page = registerTourScreen("settings");
    expect(getTourState().onShow).toEqual(["settings"]);
    page();
    a();
    a();
    expect(getTourState().onShow).toEqual(["shell"]);
    b();
    expect(getTourState().onShow).toEqual([]);
  });
});

function Screen({ id, when }: { id: string; when?: boolean }) {
  useTourScreen(id, when);
  return null;
}

function anchor(name: string, visible: { current: boolean }): HTMLElement {
  const el = document.createElement("button");
  el.dataset.tour = name;
  el.getBoundingClientRect = () =>
    (visible.current ? { left: 10, top: 10, width: 40, height: 20, right: 50, bottom: 30 } : { left: 0, top: 0, width: 0, height: 0, right: 0, bottom: 0 }) as DOMRect;
  document.body.append(el);
  return el;
}

describe("useTourScreen", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    acceptTerms();
    document.body.innerHTML = "";
  });
  afterEach(() => vi.useRealTimers());

  it("tries at 600 ms, then every 500 ms, and starts once a control shows", () => {
    const visible = { current: false };
    anchor("shell.data", visible);
    render(<Screen id="shell" />);
    act(() => void vi.advanceTimersByTime(FIRST_TRY_MS - 1));
    visible.current = true;
    act(() => void vi.advanceTimersByTime(1));
    expect(getTourState().active?.tourIds).toEqual(["shell"]);
  });

  it("gives up after the last try and leaves the tour owed", () => {
    const visible = { current: false };
    anchor("shell.data", visible);
    render(<Screen id="shell" />);
    act(() => void vi.advanceTimersByTime(FIRST_TRY_MS + (GIVE_UP_AFTER - 1) * RETRY_MS - 1));
    visible.current = true;
    act(() => void vi.advanceTimersByTime(1)); // the 40th try, at 20,100 ms
    expect(getTourState().active).not.toBeNull();
    endTour(false);
    visible.current = false;
    cleanup();
    render(<Screen id="shell" />);
    act(() => void vi.advanceTimersByTime(FIRST_TRY_MS + GIVE_UP_AFTER * RETRY_MS));
    visible.current = true;
    act(() => void vi.advanceTimersByTime(60_000));
    expect(getTourState().active).toBeNull();
    expect(isTourOwed("shell")).toBe(true);
  });

  it("never takes the focus from a field being typed in: it starts once the field is left", () => {
    anchor("shell.data", { current: true });
    const name = document.createElement("input");
    document.body.append(name);
    name.focus();
    render(<Screen id="shell" />);
    // Longer than every try together: typing does not use them up.
    act(() => void vi.advanceTimersByTime(FIRST_TRY_MS + GIVE_UP_AFTER * RETRY_MS));
    expect(getTourState().active).toBeNull();
    expect(document.activeElement).toBe(name);
    act(() => name.blur());
    act(() => void vi.advanceTimersByTime(RETRY_MS));
    expect(getTourState().active?.tourIds).toEqual(["shell"]);
    expect(isTyping(Object.assign(document.createElement("input"), { type: "checkbox" }))).toBe(false);
    expect(isTyping(Object.assign(document.createElement("textarea"), { readOnly: true }))).toBe(false);
  });

  it("waits while the welcome screen is owed or the screen is hidden", () => {
    anchor("shell.data", { current: true });
    resetFirstRun();
    const view = render(<Screen id="shell" when={false} />);
    act(() => void vi.advanceTimersByTime(5000));
    expect(getTourState().onShow).toEqual([]);
    view.rerender(<Screen id="shell" />);
    act(() => void vi.advanceTimersByTime(5000));
    expect(getTourState().active).toBeNull();
    act(() => acceptTerms());
    act(() => void vi.advanceTimersByTime(FIRST_TRY_MS));
    expect(getTourState().active?.tourIds).toEqual(["shell"]);
  });
});
