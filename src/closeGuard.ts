// The page owns the window's close: the undecorated window is destroyed without unload
// events, so pending writes get their chance here and only the guard takes the window down.
import { confirmAsync } from "./confirmAsync";
import { destroyWindow, isDesktopWindow, onCloseRequested } from "./desktopWindow";
import { flushForShutdown, shouldWarnOnClose, SHUTDOWN_DEADLINE_MS } from "./shutdown";
import type { CloseRequestedEvent } from "./desktopWindow";

export const CLOSE_WARNING = "Some work has not been saved and closing now will lose it. Close anyway?";

let installed = false;
let closing = false;

export async function runCloseSequence(event: CloseRequestedEvent): Promise<void> {
  // Every request is held back, a repeated one too; a second request while the first
  // is flushing is swallowed so two sequences never race to destroy the window.
  event.preventDefault();
  if (closing) return;
  closing = true;
  try {
    await flushForShutdown(SHUTDOWN_DEADLINE_MS);
    if (shouldWarnOnClose()) {
      const accepted = await confirmAsync(CLOSE_WARNING);
      if (!accepted) {
        closing = false;
        return;
      }
    }
  } catch (error) {
    console.error("[closeGuard] shutdown failed; closing anyway", error);
  }
  await destroyWindow();
}

export function installCloseGuard(): () => void {
  if (installed) return () => {};
  if (!isDesktopWindow()) return () => {};
  installed = true;
  const unsubscribe = onCloseRequested((event) => runCloseSequence(event));
  return () => {
    unsubscribe();
    installed = false;
    closing = false;
  };
}
