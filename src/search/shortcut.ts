// Ctrl or Cmd + F focuses the workspace filter, except inside the code editor, whose own
// find keeps it; with Shift it works from anywhere.
import { useEffect, useRef, type RefObject } from "react";

export interface ShortcutKey {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  target: EventTarget | null;
}

export function shortcutAction(e: ShortcutKey): boolean {
  if (e.key !== "f" && e.key !== "F") return false;
  if (e.ctrlKey === e.metaKey || e.altKey) return false;
  const el = e.target instanceof Element ? e.target : null;
  if (!e.shiftKey && el?.closest(".monaco-editor")) return false;
  return true;
}

export function useSearchShortcut(inputRef: RefObject<HTMLInputElement | null>, collapsed: boolean, onExpand: () => void): void {
  const latest = useRef({ collapsed, onExpand });
  latest.current = { collapsed, onExpand };
  useEffect(() => {
    const focus = () => {
      const input = inputRef.current;
      if (!input) return;
      input.focus();
      input.select();
    };
    const onKey = (event: KeyboardEvent) => {
      if (!shortcutAction(event)) return;
      event.preventDefault();
      if (latest.current.collapsed) {
        latest.current.onExpand();
        requestAnimationFrame(focus);
      } else focus();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [inputRef]);
}
