import { useEffect } from "react";
import { ACTION_CLOSE_ACTIVE_TAB, tabCloseShortcutAction } from "./tabCloseShortcut";

// Capture phase: the code editor and text fields stop key events on their way up.
export function useTabCloseShortcut(activeTabId: string | null, close: (tabId: string) => void): void {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (tabCloseShortcutAction(event, { hasActiveTab: !!activeTabId }) !== ACTION_CLOSE_ACTIVE_TAB || !activeTabId) return;
      event.preventDefault();
      close(activeTabId);
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [activeTabId, close]);
}
