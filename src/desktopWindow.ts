// The one wrapper over the shell's window interface. Every operation resolves the current
// window at call time and does nothing outside the shell, so the frame renders in a browser.

import { getShellApi, type ShellWindow } from "./desktopBackend";

type Unlisten = () => void;

export interface CloseRequestedEvent {
  preventDefault(): void;
}

function currentWindow(): ShellWindow | undefined {
  const section = getShellApi()?.window;
  if (!section || typeof section.getCurrentWindow !== "function") return undefined;
  return section.getCurrentWindow();
}

export function isDesktopWindow(): boolean {
  return typeof getShellApi()?.window?.getCurrentWindow === "function";
}

function fail(operation: string, error: unknown): void {
  console.error(`[desktopWindow] ${operation} failed`, error);
}

async function run(operation: string, call: (win: ShellWindow) => unknown): Promise<void> {
  try {
    const win = currentWindow();
    if (!win) return;
    await call(win);
  } catch (error) {
    fail(operation, error);
  }
}

export function minimizeWindow(): Promise<void> {
  return run("minimize", (win) => win.minimize());
}

export function toggleMaximizeWindow(): Promise<void> {
  return run("toggleMaximize", (win) => win.toggleMaximize());
}

// A close request: the close guard holds it back and finishes it.
export function closeWindow(): Promise<void> {
  return run("close", (win) => win.close());
}

// Closes without a close request; only the close guard calls it.
export function destroyWindow(): Promise<void> {
  return run("destroy", (win) => win.destroy());
}

export function startWindowDragging(): Promise<void> {
  return run("startDragging", (win) => win.startDragging?.());
}

export async function isMaximized(): Promise<boolean> {
  try {
    const win = currentWindow();
    if (!win) return false;
    return (await win.isMaximized()) === true;
  } catch (error) {
    fail("isMaximized", error);
    return false;
  }
}

// The shell subscribes asynchronously; the unsubscribe handed out at once cancels a
// subscription that has not completed yet as soon as it does.
function subscribe(
  operation: string,
  attach: (win: ShellWindow) => Promise<Unlisten> | Unlisten,
): () => void {
  let win: ShellWindow | undefined;
  try {
    win = currentWindow();
  } catch (error) {
    fail(operation, error);
    return () => {};
  }
  if (!win) return () => {};
  let cancelled = false;
  let unlisten: Unlisten | undefined;
  const target = win;
  void (async () => {
    try {
      const fn = await attach(target);
      if (cancelled) {
        if (typeof fn === "function") fn();
      } else if (typeof fn === "function") {
        unlisten = fn;
      }
    } catch (error) {
      fail(operation, error);
    }
  })();
  return () => {
    if (cancelled) return;
    cancelled = true;
    if (unlisten) {
      const fn = unlisten;
      unlisten = undefined;
      try {
        fn();
      } catch (error) {
        fail(operation, error);
      }
    }
  };
}

export function onWindowResized(handler: () => void): () => void {
  return subscribe("onResized", (win) => win.onResized(handler));
}

export function onCloseRequested(handler: (event: CloseRequestedEvent) => void | Promise<void>): () => void {
  return subscribe("onCloseRequested", (win) => win.onCloseRequested(handler));
}
