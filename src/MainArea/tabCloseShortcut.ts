// Ctrl+W (Cmd+W on macOS) closes the active request tab; every other chord is left alone.
export const ACTION_NONE = null;
export const ACTION_CLOSE_ACTIVE_TAB = "close-active-tab" as const;
export type TabCloseAction = typeof ACTION_NONE | typeof ACTION_CLOSE_ACTIVE_TAB;

export interface ShortcutKey {
  key?: string;
  ctrlKey?: boolean;
  metaKey?: boolean;
  shiftKey?: boolean;
  altKey?: boolean;
}

export function tabCloseShortcutAction(event: ShortcutKey | null | undefined, context: { hasActiveTab?: boolean } = {}): TabCloseAction {
  if (!event || typeof event.key !== "string" || event.key.toLowerCase() !== "w") return ACTION_NONE;
  if (!!event.ctrlKey === !!event.metaKey) return ACTION_NONE;
  if (event.altKey || event.shiftKey) return ACTION_NONE;
  if (!context.hasActiveTab) return ACTION_NONE;
  return ACTION_CLOSE_ACTIVE_TAB;
}
