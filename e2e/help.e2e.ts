import { spawnSync } from "node:child_process";
import { afterAll, describe, expect, it } from "vitest";
import { appWindows, startApp, waitFor, type RunningApp } from "./support/app";

// First start, the guided tour, the Help menu and the agent prompt in the real window.

let app: RunningApp | undefined;

afterAll(async () => {
  await app?.stop();
});

const pause = (ms: number) => new Promise((r) => setTimeout(r, ms));
const xdotool = (...args: string[]) => spawnSync("xdotool", args, { encoding: "utf8" });
const exec = <T>(body: string, ...args: unknown[]) => app!.session.execute<T>(body, ...args);
const exists = (css: string) => exec<boolean>(`return !!document.querySelector(${JSON.stringify(css)})`);
const text = (css: string) => exec<string | null>(`const el = document.querySelector(${JSON.stringify(css)}); return el ? el.textContent : null`);
const click = async (css: string) => app!.session.click(await app!.session.find(css));

function focusWindow(): void {
  const id = appWindows(app!).find((w) => w.title === "Mirevox")?.id;
  if (id) xdotool("windowactivate", "--sync", id);
}

async function afterSplash(): Promise<void> {
  await waitFor(() => exists("[data-testid=titlebar]"));
  await waitFor(async () => !(await exists("[data-testid=splash]")), 8000);
}

describe("first start", () => {
  it("asks for the terms, then runs the shell tour once, ended by Escape", async () => {
    app = await startApp({ firstStart: true });
    await afterSplash();
    expect(await exists("[data-testid=welcome]")).toBe(true);
    expect(await exec("return document.querySelector('[data-testid=welcome-continue]').disabled")).toBe(true);
    await app.shot("welcome");
    // No tour under the welcome screen.
    await pause(1500);
    expect(await exists("[data-testid=tour]")).toBe(false);

    await click("[data-testid=welcome-accept]");
    await click("[data-testid=welcome-continue]");
    await waitFor(async () => !(await exists("[data-testid=welcome]")));
    expect(await exec("return localStorage.getItem('mirevox.acceptedTerms')")).toBe("1.0");

    await waitFor(() => exists("[data-testid=tour-bubble]"), 5000);
    await waitFor(() => exec<boolean>("return !document.querySelector('[data-testid=tour]').classList.contains('mv-tour-hidden')"));
    expect(await text(".mv-tour-title")).toBe("Variables");
    await pause(400);
    await app.shot("tour-shell");

    await exec("document.documentElement.setAttribute('data-perf', 'true')");
    await pause(200);
    const dims = await exec<string[]>("return [...document.querySelectorAll('.mv-tour-dim')].map((d) => getComputedStyle(d).backgroundColor)");
    expect(dims).toHaveLength(4);
    expect(dims.every((c) => c !== "rgba(0, 0, 0, 0)")).toBe(true);
    expect(await exec("return getComputedStyle(document.querySelector('.mv-tour-ring')).outlineStyle")).toBe("solid");
    await app.shot("tour-turbo");
    await exec("document.documentElement.removeAttribute('data-perf')");

    focusWindow();
    xdotool("key", "Escape");
    await waitFor(async () => !(await exists("[data-testid=tour]")));
    expect(JSON.parse(await exec<string>("return localStorage.getItem('mirevox.toursSeen')"))).toMatchObject({ shell: 1 });

    const home = app.home;
    await app.stop({ keepHome: true });
    app = await startApp({ home, firstStart: true });
    await afterSplash();
    await pause(2500);
    expect(await exists("[data-testid=welcome]")).toBe(false);
    expect(await exists("[data-testid=tour]")).toBe(false);
  });
});

describe("help", () => {
  it("opens the Help menu and the agent prompt, whose copy reaches the clipboard", async () => {
    await click("[data-testid=titlebar-help]");
    await waitFor(() => exists("[role=option]"));
    const labels = await exec<string[]>("return [...document.querySelectorAll('[role=option] .mv-dd-label')].map((o) => o.textContent)");
    expect(labels).toEqual(["Documentation", "Keyboard shortcuts", "Generate from your backend", "Show tips for this page", "Terms and licence", "Privacy", "About Mirevox"]);
    await app!.shot("help-menu");

    await exec("[...document.querySelectorAll('[role=option]')].find((o) => o.textContent.includes('Generate from your backend')).click()");
    await waitFor(() => exists("[data-testid=agent-prompt]"));
    await click("[data-testid=agent-prompt-copy]");
    await waitFor(async () => (await text("[data-testid=agent-prompt-copy]")) === "Copied");
    await app!.shot("agent-prompt");

    // Read the clipboard back the way a person would: paste it into a field.
    await exec(`const area = document.createElement('textarea'); area.id = 'paste-probe';
      area.style.cssText = 'position:fixed;left:0;top:0;width:50px;height:50px;z-index:99999';
      document.body.append(area); area.focus();`);
    focusWindow();
    xdotool("key", "ctrl+v");
    const pasted = await waitFor(() => exec<string>("return document.getElementById('paste-probe').value"));
    expect(pasted.startsWith("# Prompt: Generate a Mirevox import file from this backend")).toBe(true);
    expect(pasted).toBe(await text("[data-testid=agent-prompt-text]"));
    await exec("document.getElementById('paste-probe').remove()");

    xdotool("key", "Escape");
    await waitFor(async () => !(await exists("[data-testid=agent-prompt]")));
  });

  it("shows the licence notices over About, and one Escape leaves Settings open", async () => {
    await click("[data-testid=titlebar-help]");
    await waitFor(() => exists("[role=option]"));
    await exec("[...document.querySelectorAll('[role=option]')].find((o) => o.textContent.includes('About Mirevox')).click()");
    await waitFor(() => exists("[data-settings-block=about]"));
    // From the click on View to the first frame with the viewer, then with the notices in it.
    const [shell, notices] = await app!.session.executeAsync<[number, number]>(`const done = arguments[arguments.length - 1];
      const view = [...document.querySelectorAll('[data-settings-block=about] .mv-set-action')].find((b) => b.textContent === 'View');
      const t0 = performance.now();
      let shell = 0;
      view.click();
      const tick = () => {
        if (!shell && document.querySelector('[data-testid=licenses]')) shell = performance.now() - t0;
        if (document.querySelector('[data-testid=licenses-native] .mv-lic-piece')) requestAnimationFrame(() => done([shell, performance.now() - t0]));
        else requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);`);
    console.log(`licence viewer: painted after ${shell.toFixed(0)} ms, with the notices after ${notices.toFixed(0)} ms`);
    const native = await text("[data-testid=licenses-native]");
    expect(native).toMatch(/\d+ native libraries the program loads/);
    expect(native).toContain("nlohmann::json");
    expect(native).toContain("libwebkit2gtk-4.1.so.0");
    expect(await exists("[data-testid=licenses-native-missing]")).toBe(false);
    const names = await exec<string[]>("return [...document.querySelectorAll('[data-testid=licenses-package] strong')].map((e) => e.textContent)");
    expect(names).toEqual(["argparse", "js-yaml", "monaco-editor", "react", "react-dom", "scheduler"]);
    await app!.shot("licences");

    focusWindow();
    xdotool("key", "Escape");
    await waitFor(async () => !(await exists("[data-testid=licenses]")));
    await pause(300);
    expect(await exists("[data-settings-block=about]")).toBe(true);
    // Settings' own tour may come on show now that its controls are uncovered; the close
    // button is clicked from the page so its bubble cannot intercept it.
    await exec("document.querySelector('[data-testid=settings-close]').click()");
    await waitFor(async () => !(await exists("[data-testid=settings-page]")));
  });
});
