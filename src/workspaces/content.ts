// Pure rules of the workspace manager: unique names and counting a saved tree.

/** The base trimmed ("Untitled" when empty), else the first of "base 2", "base 3", … not taken. */
export function uniqueName(base: string, taken: readonly string[]): string {
  const name = base.trim() || "Untitled";
  const used = new Set(taken.map((n) => String(n ?? "").trim().toLowerCase()));
  if (!used.has(name.toLowerCase())) return name;
  for (let n = 2; ; n += 1) {
    const candidate = `${name} ${n}`;
    if (!used.has(candidate.toLowerCase())) return candidate;
  }
}

export interface TreeCounts {
  folders: number;
  requests: number;
}

/** Iterative, so a deep tree cannot overflow the stack. */
export function countTree(project: unknown): TreeCounts {
  const counts = { folders: 0, requests: 0 };
  const root = project as { children?: unknown };
  const stack: unknown[] = Array.isArray(root?.children) ? [...root.children] : [];
  while (stack.length > 0) {
    const node = stack.pop() as { type?: unknown; children?: unknown } | null;
    if (!node || typeof node !== "object") continue;
    if (node.type === "request") counts.requests += 1;
    else if (node.type === "folder" || Array.isArray(node.children)) counts.folders += 1;
    if (Array.isArray(node.children)) stack.push(...node.children);
  }
  return counts;
}
