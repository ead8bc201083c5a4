// Whether the Workspaces page is open and which workspace it shows (null: the open one).
import { useSyncExternalStore } from "react";

export interface WorkspacesPageState {
  readonly open: boolean;
  readonly selectedId: string | null;
}

let state: WorkspacesPageState = Object.freeze({ open: false, selectedId: null });
const listeners = new Set<() => void>();

function set(next: WorkspacesPageState): void {
  if (next.open === state.open && next.selectedId === state.selectedId) return;
  state = Object.freeze(next);
  for (const fn of [...listeners]) fn();
}

export function openWorkspacesPage(id?: string | null): void {
  set({ open: true, selectedId: id ?? null });
}

export function closeWorkspacesPage(): void {
  if (state.open) set({ open: false, selectedId: null });
}

export function selectWorkspaceOnPage(id: string | null): void {
  if (state.open) set({ open: true, selectedId: id });
}

export const getWorkspacesPage = (): WorkspacesPageState => state;

function subscribe(fn: () => void): () => void {
  listeners.add(fn);
  return () => {
    listeners.delete(fn);
  };
}

export function useWorkspacesPage(): WorkspacesPageState {
  return useSyncExternalStore(subscribe, getWorkspacesPage, getWorkspacesPage);
}
