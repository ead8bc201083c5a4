// The published list of workspaces: a frozen list of frozen records, replaced whole.
import { useSyncExternalStore } from "react";

export interface WorkspaceRecord {
  readonly id: string;
  readonly name?: string;
  readonly sortIndex?: number;
  readonly description?: string;
  readonly createdAt?: number;
  readonly updatedAt?: number;
  readonly [key: string]: unknown;
}

const EMPTY: readonly WorkspaceRecord[] = Object.freeze([]);
let list: readonly WorkspaceRecord[] = EMPTY;
const listeners = new Set<() => void>();

export function getWorkspaceList(): readonly WorkspaceRecord[] {
  return list;
}

export function setWorkspaceList(value: unknown): void {
  if (!Array.isArray(value)) {
    list = EMPTY;
  } else {
    list = Object.freeze(
      value
        .filter((w) => w && typeof w === "object" && typeof w.id === "string" && w.id !== "")
        .map((w) => Object.freeze({ ...w }) as WorkspaceRecord),
    );
  }
  for (const fn of [...listeners]) {
    try {
      fn();
    } catch (err) {
      console.error("mirevox: workspace-list subscriber threw", err);
    }
  }
}

export function subscribeWorkspaceList(fn: () => void): () => void {
  listeners.add(fn);
  return () => {
    listeners.delete(fn);
  };
}

export function useWorkspaceList(): readonly WorkspaceRecord[] {
  return useSyncExternalStore(subscribeWorkspaceList, getWorkspaceList, getWorkspaceList);
}
