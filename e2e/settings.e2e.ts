import { spawnSync } from "node:child_process";
import { afterAll, beforeAll, describe, expect, it, onTestFinished } from "vitest";
import { appWindows, startApp, waitFor, windowTitled, type RunningApp } from "./support/app";

// The settings page in the real window: layout at two sizes and both themes, search,
// French, the real database path, the copied diagnostics and a reset that repaints at once.

let app: RunningApp;

const xdo = (...args: string[]) => spawnSync("xdotool", args, { encoding: "utf8" });
const pause = (ms: number) => new Promise((r) => setTimeout(r, ms));
const js = <T = unknown>(body: string, ...args: unknown[]) => app.session.execute<T>(body, ...args);
const exists = (css: string) => js<boolean>(`return !!document.querySelector(${JSON.stringify(css)})`);
const winId = () => windowTitled(appWindows(app), "Mirevox").id;

async function click(css: string): Promise<void> {
  await app.session.click(await app.session.find(css));
}

async function clickText(text: string, scope = "[data-testid=settings-page]"): Promise<void> {
  const ok = await js<boolean>(
    `const el = [...document.querySelectorAll(arguments[0] + ' button')].find((b) => b.textContent.trim() === arguments[1]);
     if (!el) return false; el.click(); return true;`,
    scope,
    text,
  );
  if (!ok) throw new Error(`no button "${text}"`);
}

async function section(id: string): Promise<void> {
  await click(`.mv-set-nav-item[data-section=${id}]`);
  await pause(250);
}

/** Sizes the window to `width`×760 and waits for the page to take that size. */
async function resize(width: number): Promise<void> {
  xdo("windowsize", winId(), String(width), "760");
  await waitFor(() => js<boolean>("return innerWidth === arguments[0] && innerHeight === 760", width));
}

/** Picks a language on General and waits for the page to be in it. */
async function speak(language: string, lang: string): Promise<void> {
  await section("general");
  await clickText(language);
  await waitFor(() => js<boolean>("return document.documentElement.lang === arguments[0]", lang));
}

// Whether a test passes or fails, the tests after it get back the window and language they
// expect; each runs even when the other fails.
const restoreWidth = () => onTestFinished(() => resize(1200));
const restoreEnglish = () => onTestFinished(() => speak("English", "en"));

/** Focuses a field, selects its text and types over it with real keys. */
async function typeInto(css: string, text: string, enter = false): Promise<void> {
  await js(`const el = document.querySelector(arguments[0]); el.focus(); el.select();`, css);
  xdo("type", "--delay", "40", text);
  if (enter) xdo("key", "Return");
  await pause(200);
}

beforeAll(async () => {
  app = await startApp({ localStorage: { "mirevox.acceptedTerms": "1.0" } });
  await waitFor(() => exists("[data-testid=footer]"), 15000);
  await waitFor(async () => !(await exists("[data-testid=splash]")), 8000);
  const id = await waitFor(async () => appWindows(app).find((w) => w.title === "Mirevox")?.id);
  xdo("windowactivate", "--sync", id);
  xdo("windowsize", id, "1200", "760");
  await pause(500);
});

afterAll(async () => {
  await app?.stop();
});

describe("settings page", () => {
  it("opens with Ctrl+, over the frame on General", async () => {
    xdo("key", "ctrl+comma");
    await waitFor(() => exists("[data-testid=settings-page]"));
    await pause(400);
    const box = await js<{ w: number; h: number; z: string }>(
      `const r = document.querySelector('.mv-set-page').getBoundingClientRect();
       return { w: r.width, h: r.height, z: getComputedStyle(document.querySelector('.mv-set-backdrop')).zIndex };`,
    );
    expect(box.w).toBeLessThanOrEqual(1120);
    expect(box.h).toBeLessThanOrEqual(800);
    expect(box.z).toBe("200");
    await app.shot("settings-general");
  });

  it("moves the workspace panel when 300 and Enter go into Panel width", async () => {
    await typeInto("[aria-label='Workspace panel width']", "300", true);
    await waitFor(() => js<boolean>("return document.querySelector('[data-testid=panel-shell]').getBoundingClientRect().width === 300"));
    expect(await js("return localStorage.getItem('mirevox.sidebarWidth')")).toBe("300");
  });

  it("paints the light theme at once", async () => {
    await section("appearance");
    await clickText("Light");
    expect(await js("return document.documentElement.dataset.theme")).toBe("light");
    await pause(300);
    await app.shot("settings-light");
  });

  it("finds exactly four rows for “licence”", async () => {
    await typeInto("[data-testid=settings-search]", "licence");
    await waitFor(() => js<boolean>("return document.querySelector('[data-testid=settings-search]').value === 'licence' && !!document.querySelector('[data-settings-block=about]')"));
    const labels = await js<string[]>(
      "return [...document.querySelectorAll('[data-setting-row]')].filter((r) => r.offsetParent).map((r) => r.querySelector('.mv-set-row-label').textContent)",
    );
    expect(labels).toEqual(["Show the welcome screen again", "Terms and licence", "Licence", "Third-party licences"]);
    // Whole groups without a matching row are gone, and so is the fact grid.
    expect(await js("return document.querySelector('[data-settings-facts]').offsetParent === null")).toBe(true);
    expect(await js("return getComputedStyle(document.querySelector('.mv-set-nomatch')).display")).toBe("none");
    await app.shot("settings-search");
    xdo("key", "Escape");
    await pause(200);
    expect(await exists("[data-testid=settings-page]")).toBe(true);
    expect(await js("return document.querySelector('[data-testid=settings-search]').value")).toBe("");
  });

  it("reads in French", async () => {
    restoreEnglish();
    await section("general");
    await clickText("Français");
    await pause(300);
    expect(await js("return document.querySelector('.mv-set-lede h2').textContent")).toBe("Général");
    await app.shot("settings-fr");
    // Sizes in French units, and every unit inside its card.
    await section("history");
    const page = await js<{ hints: string; units: string[]; overflow: string[] }>(
      `const units = [...document.querySelectorAll('.mv-set-unit')];
       return {
         hints: document.querySelector('[data-settings-block=history]').textContent,
         units: units.map((u) => u.textContent),
         overflow: units.filter((u) => u.getBoundingClientRect().right > u.closest('.mv-set-group-box').getBoundingClientRect().right).map((u) => u.textContent),
       };`,
    );
    await app.shot("settings-fr-history");
    expect(page.overflow).toEqual([]);
    expect(page.hints).toContain("Jusqu’à 64,0 Ko de chaque corps");
    expect(page.units).toEqual(expect.arrayContaining(["Ko", "événements"]));
  });

  it("shows the real database path", async () => {
    await section("data");
    const path = await waitFor(() => js<string>("return document.querySelector('[aria-label=\"Database file path\"]').value"));
    expect(path).toMatch(/^\/.*\/db\.sqlite$/);
    expect(path.startsWith(app.home)).toBe(true);
    await app.shot("settings-data");
  });

  it("copies seven lines of diagnostics to the clipboard", async () => {
    await section("about");
    await waitFor(() => js<boolean>("return [...document.querySelectorAll('.mv-set-action')].some((b) => b.textContent === 'Copy' && !b.disabled)"));
    const facts = await js<string>("return document.querySelector('[data-settings-facts]').textContent");
    expect(facts).toContain("linux · x86_64");
    await clickText("Copy");
    await waitFor(() => js<boolean>("return [...document.querySelectorAll('.mv-set-action')].some((b) => b.textContent === 'Copied')"));
    const text = await app.session.executeAsync<string>("const done = arguments[arguments.length - 1]; navigator.clipboard.readText().then(done, (e) => done('ERR ' + e))");
    const lines = text.split("\n");
    expect(lines).toHaveLength(7);
    expect(lines[0]).toBe("Mirevox 1.3.0");
    expect(lines[3]).toBe("Platform: linux x86_64");
    expect(lines[4]).toMatch(/^Webview: \d+\.\d+/);
    expect(lines[5]).toMatch(/^Runtime: desktop \(/);
    expect(lines[6]).toBe("Terms: v1.0");
    expect(text).not.toContain(app.home);
    expect(await exists("[data-testid=settings-page] a[href^='mailto:']")).toBe(false);
    await app.shot("settings-about");
  });

  it("resets with Turbo on and paints dark at once", async () => {
    await section("appearance");
    await js(`document.querySelector('input[role=switch][aria-label="Turbo mode"]').click()`);
    expect(await js("return document.documentElement.dataset.perf")).toBe("true");
    await section("data");
    await clickText("Reset…");
    await clickText("Yes, reset");
    const after = await js<[string, boolean]>("return [document.documentElement.dataset.theme, document.documentElement.hasAttribute('data-perf')]");
    expect(after).toEqual(["dark", false]);
    expect(await js("return localStorage.getItem('mirevox.acceptedTerms')")).toBe("1.0");
  });

  it("fills the window at 720×480 with an icon rail", async () => {
    restoreWidth();
    xdo("windowsize", winId(), "720", "480");
    await pause(800);
    await section("general");
    const geo = await js<{ w: number; iw: number; nav: number }>(
      "const r = document.querySelector('.mv-set-page').getBoundingClientRect(); return { w: r.width, iw: innerWidth, nav: document.querySelector('.mv-set-nav').getBoundingClientRect().width }",
    );
    expect(geo.w).toBe(geo.iw);
    expect(geo.nav).toBe(54);
    await app.shot("settings-narrow");
  });

  it("shows the search field's placeholder whole at every width the window takes, in French and English", async () => {
    restoreEnglish();
    restoreWidth();
    // The placeholder's own width, in the field's font, against the room inside the field.
    const measure = `
      const input = document.querySelector('[data-testid=settings-search]');
      const css = getComputedStyle(input);
      const probe = document.createElement('span');
      probe.textContent = input.placeholder;
      probe.style.cssText = 'position: absolute; visibility: hidden; white-space: pre';
      for (const k of ['fontFamily', 'fontSize', 'fontWeight', 'fontStyle', 'fontStretch', 'letterSpacing']) probe.style[k] = css[k];
      document.body.append(probe);
      const text = probe.getBoundingClientRect().width;
      probe.remove();
      const header = document.querySelector('.mv-set-header');
      return {
        placeholder: input.placeholder,
        text,
        room: input.clientWidth - parseFloat(css.paddingLeft) - parseFloat(css.paddingRight),
        headerFits: header.scrollWidth <= header.clientWidth,
      };`;
    const cut: string[] = [];
    for (const [language, lang] of [["English", "en"], ["Français", "fr"]]) {
      await resize(1200);
      await speak(language, lang);
      for (const width of [720, 800, 900, 901, 1200]) {
        await resize(width);
        const m = await js<{ placeholder: string; text: number; room: number; headerFits: boolean }>(measure);
        if (m.text > m.room) cut.push(`${lang} at ${width} px: “${m.placeholder}” needs ${m.text} px, has ${m.room} px`);
        if (!m.headerFits) cut.push(`${lang} at ${width} px: the header overflows`);
        if (width === 900) await app.shot(`settings-search-${lang}-900`);
      }
    }
    // In French at 900 px the placeholder widens the field; the clear button that comes with
    // the first letter does not move it.
    await resize(900);
    const fieldWidth = () => js<number>("return document.querySelector('.mv-set-search').getBoundingClientRect().width");
    const before = await fieldWidth();
    await typeInto("[data-testid=settings-search]", "r");
    await waitFor(() => exists(".mv-set-clear"));
    expect(await fieldWidth()).toBe(before);
    xdo("key", "Escape");
    await waitFor(async () => !(await exists(".mv-set-clear")));
    expect(cut).toEqual([]);
  });

  it("gives one Escape to the page on top only", async () => {
    await section("variables");
    await clickText("Open variables");
    await waitFor(() => exists("[data-testid=variables-page]"));
    xdo("key", "Escape");
    await waitFor(async () => !(await exists("[data-testid=variables-page]")));
    await pause(200);
    expect(await exists("[data-testid=settings-page]")).toBe(true);
  });

  it("closes on Escape", async () => {
    xdo("key", "Escape");
    await waitFor(async () => !(await exists("[data-testid=settings-page]")));
  });
});
