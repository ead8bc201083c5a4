// What a key pressed in the workspace tree does: the tree is one stop in the Tab order and
// the arrows move its cursor (the focused row) among the rows on screen.

export interface TreeNav {
  /** The rows on screen, top to bottom. */
  rows: readonly string[];
  isContainer(id: string): boolean;
  isOpen(id: string): boolean;
  parentOf(id: string): string | null;
}

export type TreeKeyAction =
  | { kind: "focus"; id: string }
  | { kind: "open"; id: string }
  | { kind: "close"; id: string }
  | { kind: "activate"; id: string }
  | { kind: "rename"; id: string }
  | { kind: "actions"; id: string };

export function treeKeyAction(key: string, shift: boolean, focusId: string | null, nav: TreeNav): TreeKeyAction | null {
  const { rows } = nav;
  if (rows.length === 0) return null;
  const at = focusId ? rows.indexOf(focusId) : -1;
  const first = rows[0];
  const last = rows[rows.length - 1];
  if (key === "Home") return { kind: "focus", id: first };
  if (key === "End") return { kind: "focus", id: last };
  // Without a cursor on screen, the first key puts one there.
  if (at < 0) {
    if (key === "ArrowUp") return { kind: "focus", id: last };
    return ["ArrowDown", "ArrowRight", "ArrowLeft", "Enter", "F2"].includes(key) ? { kind: "focus", id: first } : null;
  }
  const id = rows[at];
  switch (key) {
    case "ArrowDown":
      return { kind: "focus", id: rows[Math.min(at + 1, rows.length - 1)] };
    case "ArrowUp":
      return { kind: "focus", id: rows[Math.max(at - 1, 0)] };
    case "ArrowRight": {
      if (!nav.isContainer(id)) return null;
      if (!nav.isOpen(id)) return { kind: "open", id };
      const next = rows[at + 1];
      return next && nav.parentOf(next) === id ? { kind: "focus", id: next } : null;
    }
    case "ArrowLeft": {
      if (nav.isContainer(id) && nav.isOpen(id)) return { kind: "close", id };
      const parent = nav.parentOf(id);
      return parent && rows.includes(parent) ? { kind: "focus", id: parent } : null;
    }
    case "Enter":
      return { kind: "activate", id };
    case "F2":
      return { kind: "rename", id };
    case "ContextMenu":
      return { kind: "actions", id };
    case "F10":
      return shift ? { kind: "actions", id } : null;
    default:
      return null;
  }
}
