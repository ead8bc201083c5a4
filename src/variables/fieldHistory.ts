// A field's own undo history: plain data, replaced on every change.

export const HISTORY_LIMIT = 100;
export const COALESCE_MS = 600;
export const KIND_TYPE = "type";

export interface HistoryEntry {
  value: string;
  caret: number;
}

export interface History {
  past: readonly HistoryEntry[];
  present: HistoryEntry;
  future: readonly HistoryEntry[];
  lastKind: string | null;
  lastAt: number;
}

export function createHistory(value?: string | null, caret?: number): History {
  const text = value ?? "";
  return { past: [], present: { value: text, caret: caret ?? text.length }, future: [], lastKind: null, lastAt: 0 };
}

export function record(history: History, entry: Partial<HistoryEntry>, kind = "edit", now: number = Date.now()): History {
  const next: HistoryEntry = { value: entry.value ?? "", caret: entry.caret ?? 0 };
  if (next.value === history.present.value) return { ...history, present: next };
  const coalesce = kind === KIND_TYPE && history.lastKind === KIND_TYPE && now - history.lastAt <= COALESCE_MS;
  return {
    past: coalesce ? history.past : [...history.past, history.present].slice(-HISTORY_LIMIT),
    present: next,
    future: [],
    lastKind: kind,
    lastAt: now,
  };
}

export function undo(history: History): History | null {
  if (history.past.length === 0) return null;
  return {
    past: history.past.slice(0, -1),
    present: history.past[history.past.length - 1],
    future: [history.present, ...history.future].slice(0, HISTORY_LIMIT),
    lastKind: null,
    lastAt: 0,
  };
}

export function redo(history: History): History | null {
  if (history.future.length === 0) return null;
  return {
    past: [...history.past, history.present].slice(-HISTORY_LIMIT),
    present: history.future[0],
    future: history.future.slice(1),
    lastKind: null,
    lastAt: 0,
  };
}

interface KeyLike {
  key: string;
  ctrlKey?: boolean;
  metaKey?: boolean;
  altKey?: boolean;
  shiftKey?: boolean;
}

const oneOfCtrlMeta = (e: KeyLike) => !!e.ctrlKey !== !!e.metaKey;

export function isUndoKey(e: KeyLike): boolean {
  return oneOfCtrlMeta(e) && !e.altKey && !e.shiftKey && e.key.toLowerCase() === "z";
}

export function isRedoKey(e: KeyLike): boolean {
  if (!oneOfCtrlMeta(e) || e.altKey) return false;
  const key = e.key.toLowerCase();
  return (key === "z" && !!e.shiftKey) || (key === "y" && !e.shiftKey);
}
