// Scopes, limits and the per-import budget.
import { tooDeepError, tooLargeTextError, tooManyItemsError } from "./errors";

export const SCOPE = {
  WORKSPACE: "workspace",
  PROJECT: "project",
  FOLDER: "folder",
  REQUEST: "request",
} as const;

export type Scope = (typeof SCOPE)[keyof typeof SCOPE];
export const SCOPES: readonly Scope[] = ["workspace", "project", "folder", "request"];

export function isScope(value: unknown): value is Scope {
  return typeof value === "string" && (SCOPES as readonly string[]).includes(value);
}

/** The English label used in messages. */
export function scopeLabel(scope: unknown): string {
  return isScope(scope) ? scope : "item";
}

export function scopeOfNode(node: unknown): Scope | undefined {
  if (!node || typeof node !== "object" || Array.isArray(node)) return undefined;
  const type = (node as { type?: unknown }).type;
  return type === "project" || type === "folder" || type === "request" ? type : undefined;
}

export function normalizeScope(value: unknown, fallback: Scope = "folder"): Scope {
  if (isScope(value)) return value;
  if (value === "collection") return "folder";
  return fallback;
}

export const LIMITS = {
  MAX_TEXT_BYTES: 64 * 1024 * 1024,
  MAX_NODES: 50_000,
  MAX_DEPTH: 128,
} as const;

export interface Budget {
  node(): void;
  depth(d: number): void;
  count(): number;
}

export function createBudget(): Budget {
  let nodes = 0;
  return {
    node() {
      nodes += 1;
      if (nodes > LIMITS.MAX_NODES) throw tooManyItemsError(LIMITS.MAX_NODES);
    },
    depth(d: number) {
      if (d > LIMITS.MAX_DEPTH) throw tooDeepError(LIMITS.MAX_DEPTH);
    },
    count: () => nodes,
  };
}

export function checkTextSize(text: string): void {
  if (text.length > LIMITS.MAX_TEXT_BYTES) throw tooLargeTextError(Math.round(LIMITS.MAX_TEXT_BYTES / (1024 * 1024)));
}
