import { spawnSync } from "node:child_process";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { appWindows, startApp, waitFor, type RunningApp } from "./support/app";

// Variables with real keys: the chords through the X server, the page's editing, and the
// globals surviving a restart.

let app: RunningApp;

const xdotool = (...args: string[]) => spawnSync("xdotool", args, { encoding: "utf8" });
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

async function boot(home?: string): Promise<RunningApp> {
  const running = await startApp(home ? { home } : {});
  app = running;
  await waitFor(async () => running.session.execute<boolean>("return !!document.querySelector('[data-testid=footer]')"), 15000);
  await waitFor(async () => !(await running.session.execute<boolean>("return !!document.querySelector('[data-testid=splash]')")), 8000);
  const id = await waitFor(async () => appWindows(running).find((w) => w.title === "Mirevox")?.id);
  xdotool("windowactivate", "--sync", id);
  return running;
}

beforeAll(async () => {
  await boot();
});

afterAll(async () => {
  await app?.stop();
});

const js = <T = unknown>(body: string, ...args: unknown[]) => app.session.execute<T>(body, ...args);
const exists = (css: string) => js<boolean>(`return !!document.querySelector(${JSON.stringify(css)})`);
const valueOf = (css: string) => js<string | null>(`const el = document.querySelector(${JSON.stringify(css)}); return el ? el.value : null`);

async function clickOn(css: string): Promise<void> {
  await app.session.click(await app.session.find(css));
}

async function openPage(): Promise<void> {
  // The sidebar's button once it is there; the frame's devtools handle otherwise.
  if (await exists("[data-testid=sb-variables]")) await clickOn("[data-testid=sb-variables]");
  else await js("window.__mvFrame.open('variables')");
  await waitFor(() => exists("[data-testid=variables-page]"));
}

/** Focuses a field and places its selection, as a person would with the mouse. */
async function select(css: string, start: number, end: number): Promise<void> {
  await js(
    `const el = document.querySelector(arguments[0]); el.focus(); el.setSelectionRange(arguments[1], arguments[2]);`,
    css,
    start,
    end,
  );
}

/** Space held down, the letter 150 ms later, then Space released: a chord. */
function chord(letter: string): void {
  xdotool("keydown", "space");
  spawnSync("sleep", ["0.15"]);
  xdotool("key", letter);
  xdotool("keyup", "space");
}

/** Real key presses; they land asynchronously, so wait until the field shows them. */
async function typeInto(css: string, text: string, expected: string = text): Promise<void> {
  xdotool("type", "--delay", "15", text);
  await waitFor(async () => (await valueOf(css)) === expected);
}

const row = (name: string) => `[data-testid="vp-row-${name}"]`;

describe("variables page", () => {
  it("adds, creates from a selection with Space+N and inserts with Space+V", async () => {
    await openPage();
    await clickOn("[data-testid=vp-add-global]");
    await waitFor(() => js<boolean>("return document.activeElement?.dataset.testid === 'vp-add-name'"));
    await typeInto("[data-testid=vp-add-name]", "base");
    await select("[data-testid=vp-add-value]", 0, 0);
    await typeInto("[data-testid=vp-add-value]", "https://api.example.com/v1");
    xdotool("key", "Return");
    await waitFor(() => exists(row("base")));
    expect(await valueOf(`${row("base")} [data-testid=vp-value]`)).toBe("https://api.example.com/v1");

    // Space+N over "api.example.com" in the value cell.
    await select(`${row("base")} [data-testid=vp-value]`, 8, 23);
    chord("n");
    await waitFor(() => exists("[data-testid=var-pop-create]"));
    expect(await valueOf("[data-testid=var-create-name]")).toBe("api.example.com");
    expect(await valueOf("[data-testid=var-create-value]")).toBe("api.example.com");
    await sleep(200);
    await app.shot("variable-create");
    xdotool("key", "ctrl+a");
    await typeInto("[data-testid=var-create-name]", "domain");
    xdotool("key", "Return");
    await waitFor(() => exists(row("domain")));
    await waitFor(async () => (await valueOf(`${row("base")} [data-testid=vp-value]`)) === "https://{{domain}}/v1");
    expect(await exists("[data-testid=var-pop-create]")).toBe(false);

    // Space+V after a half-typed reference in the add row's value input.
    await clickOn("[data-testid=vp-add-global]");
    await waitFor(() => js<boolean>("return document.activeElement?.dataset.testid === 'vp-add-name'"));
    await typeInto("[data-testid=vp-add-name]", "url");
    await select("[data-testid=vp-add-value]", 0, 0);
    await typeInto("[data-testid=vp-add-value]", "{{do");
    chord("v");
    await waitFor(() => exists("[data-testid=var-pop-pick]"));
    expect(await valueOf("[data-testid=var-pick-search]")).toBe("do");
    await sleep(200);
    await app.shot("variable-picker");
    xdotool("key", "Return");
    await waitFor(async () => (await valueOf("[data-testid=vp-add-value]")) === "{{domain}}");
    await waitFor(() => js<boolean>("return document.activeElement?.dataset.testid === 'vp-add-value'"));
    await typeInto("[data-testid=vp-add-value]", "/x", "{{domain}}/x");
    xdotool("key", "Return");
    await waitFor(() => exists(row("url")));
    expect(await valueOf(`${row("url")} [data-testid=vp-value]`)).toBe("{{domain}}/x");
    // Typing at normal speed opens nothing.
    await select(`${row("url")} [data-testid=vp-value]`, 12, 12);
    xdotool("type", "--delay", "40", " new value");
    await sleep(150);
    expect(await exists(".mv-var-pop")).toBe(false);
    expect(await valueOf(`${row("url")} [data-testid=vp-value]`)).toBe("{{domain}}/x new value");
  });

  it("shows usage, edits, moves and deletes in two steps", async () => {
    await waitFor(async () => (await js<string>(`return document.querySelector('${row("domain")} .mv-vp-tags').textContent`)) === "variable");
    expect(await js(`return document.querySelector('${row("domain")} [data-testid=vp-delete]').title`)).toBe(
      "Delete — still used in 1 request",
    );
    await select(`${row("domain")} [data-testid=vp-value]`, 15, 15);
    await typeInto(`${row("domain")} [data-testid=vp-value]`, ":8443", "api.example.com:8443");

    const projectUsable = await js<boolean>(`return !document.querySelector('${row("url")} [data-testid=vp-move-project]').disabled`);
    if (projectUsable) {
      await clickOn(`${row("url")} [data-testid=vp-move-project]`);
      await waitFor(() => exists(`[data-testid=vp-section-project] ${row("url")}`));
    }
    await app.shot("variables-page");

    await clickOn(`${row("url")} [data-testid=vp-delete]`);
    await clickOn(`${row("url")} [data-testid=vp-delete-keep]`);
    expect(await exists(row("url"))).toBe(true);
    await clickOn(`${row("url")} [data-testid=vp-delete]`);
    await clickOn(`${row("url")} [data-testid=vp-delete-confirm]`);
    await waitFor(async () => !(await exists(row("url"))));
  });

  it("keeps the globals after a restart", async () => {
    const home = app.home;
    // Project variables go out with the debounced tree save; globals are sent at once.
    await sleep(800);
    await app.stop({ keepHome: true });
    await boot(home);
    await openPage();
    await waitFor(() => exists(row("domain")));
    expect(await valueOf(`${row("domain")} [data-testid=vp-value]`)).toBe("api.example.com:8443");
    expect(await valueOf(`${row("base")} [data-testid=vp-value]`)).toBe("https://{{domain}}/v1");
    expect(await exists(row("url"))).toBe(false);
  });
});
