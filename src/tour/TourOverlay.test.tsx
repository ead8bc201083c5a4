import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { TourOverlay } from "./TourOverlay";
import { __resetToursForTests, getTourState, isTourOwed, startTours } from "./tourStore";

function control(anchor: string): HTMLElement {
  const el = document.createElement("button");
  el.dataset.tour = anchor;
  el.getBoundingClientRect = () => ({ left: 100, top: 100, width: 60, height: 24, right: 160, bottom: 124 }) as DOMRect;
  document.body.append(el);
  return el;
}

beforeEach(() => {
  localStorage.clear();
  __resetToursForTests();
  document.body.innerHTML = "";
});
afterEach(cleanup);

describe("TourOverlay", () => {
  it("skips a step whose control is missing, takes keys first and gives focus back", () => {
    control("request.endpoint");
    control("request.tabs");
    const before = document.createElement("input");
    document.body.append(before);
    before.focus();
    let appKeys = 0;
    const onAppKey = () => void (appKeys += 1);
    window.addEventListener("keydown", onAppKey);
    render(<TourOverlay />);
    act(() => void startTours(["request"], true));
    expect(getTourState().active!.index).toBe(1);
    expect(screen.getByTestId("tour-bubble").textContent).toContain("1 of 2");
    expect(screen.getByTestId("tour-next").textContent).toBe("Next");
    act(() => void fireEvent.keyDown(window, { key: "ArrowRight" }));
    expect(getTourState().active!.index).toBe(3);
    expect(screen.getByTestId("tour-next").textContent).toBe("Done");
    expect(screen.getAllByTestId("tour-bubble")[0].ownerDocument.activeElement).toBe(screen.getByTestId("tour-next"));
    act(() => void fireEvent.keyDown(window, { key: "Escape" }));
    window.removeEventListener("keydown", onAppKey);
    expect(appKeys).toBe(0);
    expect(getTourState().active).toBeNull();
    expect(isTourOwed("request")).toBe(false);
    expect(document.activeElement).toBe(before);
    expect(document.querySelectorAll(".mv-tour-dim")).toHaveLength(0);
  });

  it("a run with nothing on screen ends and leaves its tours owed", () => {
    render(<TourOverlay />);
    act(() => void startTours(["shell", "request"], true));
    expect(getTourState().active).toBeNull();
    expect(isTourOwed("shell")).toBe(true);
    expect(isTourOwed("request")).toBe(true);
  });

  it("dims with four rectangles around the spotlight", () => {
    control("shell.data");
    render(<TourOverlay />);
    act(() => void startTours(["shell"], true));
    const dims = document.querySelectorAll<HTMLElement>(".mv-tour-dim");
    expect(dims).toHaveLength(4);
    expect(dims[0].style.height).toBe("94px");
    expect(document.querySelector<HTMLElement>(".mv-tour-ring")!.style.width).toBe("72px");
  });
});
