// Driving the program as a person does: clicks, the Data menu and the GTK file chooser.
import { spawnSync } from "node:child_process";
import { expect } from "vitest";
import { appWindows, clickWhenReady, exists, waitFor, type RunningApp } from "./app";

const xdotoolOn = (env: NodeJS.ProcessEnv, ...args: string[]) => spawnSync("xdotool", args, { encoding: "utf8", env });

export { exists };
/** Clicks an element once it is there; it can be briefly covered while a row settles. */
export const click = clickWhenReady;

/** The id of the program's window with that title (a file chooser, a message box). */
export function dialog(app: RunningApp, title: string): Promise<string> {
  return waitFor(async () => appWindows(app).find((w) => w.title === title)?.id, 15000);
}

/** Types an absolute path into the chooser and accepts it; `env` names a program's own screen. */
export function choose(id: string, path: string, opening: boolean, env: NodeJS.ProcessEnv = process.env): void {
  const xdotool = (...args: string[]) => xdotoolOn(env, ...args);
  xdotool("windowactivate", "--sync", id);
  if (opening) xdotool("type", "--delay", "20", "/");
  xdotool("key", "ctrl+a");
  xdotool("type", "--delay", "20", path);
  xdotool("key", "Return");
}

/** Opens the Data menu and picks the entry whose label starts with the text. */
export async function dataMenu(app: RunningApp, label: string, shot?: string): Promise<void> {
  await app.session.click(await app.session.find("[data-testid=titlebar-data]"));
  await waitFor(async () => app.session.execute<boolean>("return document.querySelectorAll('[role=option]').length > 0"));
  if (shot) await app.shot(shot);
  const index = await app.session.execute<number>(
    `return [...document.querySelectorAll('[role=option]')].findIndex((o) => (o.querySelector('.mv-dd-label')?.textContent ?? '').startsWith(arguments[0]))`,
    label,
  );
  expect(index).toBeGreaterThanOrEqual(0);
  await app.session.execute(`document.querySelectorAll('[role=option]')[arguments[0]].click()`, index);
}
