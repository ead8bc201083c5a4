import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setLocale } from "../i18n/store";
import "../i18n/app";
import { setBootPhase } from "./bootStatus";
import { SplashGate } from "./SplashGate";

// Frames are delivered by hand: each call runs the queued callbacks at the given time.
let queued: FrameRequestCallback[] = [];
function frameAt(ms: number) {
  const run = queued;
  queued = [];
  act(() => run.forEach((cb) => cb(ms)));
}

beforeEach(() => {
  vi.useFakeTimers();
  queued = [];
  vi.stubGlobal("requestAnimationFrame", (cb: FrameRequestCallback) => queued.push(cb));
  vi.stubGlobal("cancelAnimationFrame", () => {});
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(null);
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  delete (window as { matchMedia?: unknown }).matchMedia;
});

const splash = () => screen.queryByTestId("splash");

describe("splash", () => {
  it("leaves when the animation ends, fading for 320 ms, whatever the boot state", () => {
    render(<SplashGate />);
    expect(splash()?.getAttribute("aria-busy")).toBe("true");
    expect(splash()?.getAttribute("aria-label")).toBe("Starting Mirevox");
    frameAt(1000); // the first frame's time is the start
    frameAt(3299);
    expect(splash()?.className).not.toContain("mv-splash-leaving");
    frameAt(4300);
    expect(splash()?.className).toContain("mv-splash-leaving");
    expect(splash()?.getAttribute("aria-busy")).toBe("false");
    act(() => vi.advanceTimersByTime(319));
    expect(splash()).not.toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(splash()).toBeNull();
  });

  it("comes off 5320 ms after mount when no frames arrive", () => {
    render(<SplashGate />);
    act(() => vi.advanceTimersByTime(5000));
    expect(splash()?.className).toContain("mv-splash-leaving");
    act(() => vi.advanceTimersByTime(320));
    expect(splash()).toBeNull();
  });

  it("ends after 600 ms under the system's reduced motion", () => {
    window.matchMedia = vi.fn(() => ({ matches: true })) as unknown as typeof window.matchMedia;
    render(<SplashGate />);
    frameAt(0);
    frameAt(599);
    expect(splash()?.className).not.toContain("mv-splash-leaving");
    frameAt(600);
    expect(splash()?.className).toContain("mv-splash-leaving");
  });

  it("shows the boot status line with its phase", () => {
    render(<SplashGate />);
    act(() => setBootPhase("connecting", "Connecting to local database"));
    const line = document.querySelector(".mv-splash-status")!;
    expect(line.textContent).toBe("Connecting to local database");
    expect(line.getAttribute("data-phase")).toBe("connecting");
  });

  it("shows the fixed lines in the interface's language, a failure's own text as it is", () => {
    setLocale("fr");
    try {
      render(<SplashGate />);
      const line = () => document.querySelector(".mv-splash-status")!.textContent;
      act(() => setBootPhase("connecting", "Connecting to local database"));
      expect(line()).toBe("Connexion à la base locale");
      act(() => setBootPhase("ready"));
      expect(line()).toBe("Prêt");
      act(() => setBootPhase("connecting", "Connecting to local database"));
      act(() => setBootPhase("error", "database is locked"));
      expect(line()).toBe("database is locked");
    } finally {
      setLocale("en");
    }
  });
});
