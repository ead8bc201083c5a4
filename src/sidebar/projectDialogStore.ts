// Whether the project dialog is open and on which project, so that any part of the
// interface can open it; the workspace panel renders the one dialog.
import { useSyncExternalStore } from "react";

export type ProjectDialogMode = "edit" | "create";

export interface ProjectDialogState {
  readonly open: boolean;
  readonly mode: ProjectDialogMode;
  readonly projectId: string | null;
}

const CLOSED: ProjectDialogState = Object.freeze({ open: false, mode: "edit", projectId: null });

let state: ProjectDialogState = CLOSED;
const listeners = new Set<() => void>();

function publish(next: ProjectDialogState): void {
  state = next;
  for (const fn of [...listeners]) {
    try {
      fn();
    } catch (err) {
      console.error("mirevox: project-dialog subscriber threw", err);
    }
  }
}

/** Opens the dialog; an edit without a project id is ignored. */
export function openProjectDialog(projectId: string | null | undefined, mode: ProjectDialogMode = "edit"): void {
  if (mode === "edit" && !projectId) return;
  publish(Object.freeze({ open: true, mode, projectId: mode === "create" ? null : (projectId ?? null) }));
}

export function openNewProjectDialog(): void {
  openProjectDialog(null, "create");
}

export function closeProjectDialog(): void {
  if (!state.open) return;
  publish(CLOSED);
}

export function getProjectDialog(): ProjectDialogState {
  return state;
}

export function subscribeProjectDialog(fn: () => void): () => void {
  listeners.add(fn);
  return () => {
    listeners.delete(fn);
  };
}

export function useProjectDialog(): ProjectDialogState {
  return useSyncExternalStore(subscribeProjectDialog, getProjectDialog, getProjectDialog);
}
