import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// A controllable stand-in for the system colour-scheme query.
function fakeSystem(light: boolean) {
  const handlers = new Set<() => void>();
  const query = {
    matches: light,
    addEventListener: (_: string, fn: () => void) => handlers.add(fn),
    removeEventListener: (_: string, fn: () => void) => handlers.delete(fn),
  };
  window.matchMedia = vi.fn(() => query) as unknown as typeof window.matchMedia;
  return {
    set(next: boolean) {
      query.matches = next;
      handlers.forEach((fn) => fn());
    },
  };
}

async function fresh() {
  vi.resetModules();
  return import("./theme");
}

const root = () => document.documentElement;

beforeEach(() => {
  localStorage.clear();
  root().removeAttribute("data-theme");
});

afterEach(() => {
  delete (window as { matchMedia?: unknown }).matchMedia;
});

describe("theme", () => {
  it.each([
    [null, "dark", "dark"],
    ["light", "light", "light"],
    ["sepia", "dark", "dark"],
    ["system", "system", "light"],
  ])("stored %s is the choice %s and paints %s", async (stored, choice, painted) => {
    fakeSystem(true);
    if (stored !== null) localStorage.setItem("mirevox.theme", stored);
    const theme = await fresh();
    expect(theme.getThemeChoice()).toBe(choice);
    theme.initTheme();
    expect(root().getAttribute("data-theme")).toBe(painted);
    expect(root().style.colorScheme).toBe(painted);
  });

  it("follows the system only while the choice is system", async () => {
    const system = fakeSystem(false);
    localStorage.setItem("mirevox.theme", "system");
    const theme = await fresh();
    theme.initTheme();
    const seen = vi.fn();
    theme.subscribeTheme(seen);
    system.set(true);
    expect(root().getAttribute("data-theme")).toBe("light");
    expect(seen).toHaveBeenLastCalledWith("light", "system");
    theme.setTheme("dark");
    seen.mockClear();
    system.set(false);
    system.set(true);
    expect(seen).not.toHaveBeenCalled();
    expect(root().getAttribute("data-theme")).toBe("dark");
  });

  it("toggles away from system by storing the opposite of what is shown", async () => {
    fakeSystem(true);
    localStorage.setItem("mirevox.theme", "system");
    const theme = await fresh();
    theme.initTheme();
    expect(theme.toggleTheme()).toBe("dark");
    expect(localStorage.getItem("mirevox.theme")).toBe("dark");
    expect(theme.getThemeChoice()).toBe("dark");
  });

  it("notifies on every set, also an unchanged one", async () => {
    fakeSystem(false);
    const theme = await fresh();
    const seen = vi.fn();
    theme.subscribeTheme(seen);
    theme.setTheme("dark");
    theme.setTheme("dark");
    expect(seen).toHaveBeenCalledTimes(2);
  });

  it("resolves system to dark without media queries", async () => {
    localStorage.setItem("mirevox.theme", "system");
    const theme = await fresh();
    expect(theme.systemTheme()).toBe("dark");
    expect(theme.initTheme()).toBe("dark");
  });
});

describe("turbo mode", () => {
  it("puts data-perf on the root only while on, and stores the flag", async () => {
    vi.resetModules();
    const perf = await import("./perfMode");
    localStorage.setItem("mirevox.perfMode", "1");
    perf.initPerfMode();
    expect(root().getAttribute("data-perf")).toBe("true");
    const seen = vi.fn();
    perf.subscribePerfMode(seen);
    perf.togglePerfMode();
    expect(root().hasAttribute("data-perf")).toBe(false);
    expect(localStorage.getItem("mirevox.perfMode")).toBe("0");
    expect(seen).toHaveBeenCalledWith(false);
  });
});
