// What the title bar reads of the workspace services. One adapter, so the bar renders
// (idle, without a workspace group) where no services provider is mounted.
import type { ConnectionInfo, ConnStatus, WorkspaceEntry } from "./titleBarModel";

export interface FrameApi {
  connection: ConnectionInfo | null;
  connStatus: ConnStatus;
  connError: string | null;
  localWorkspaces: readonly WorkspaceEntry[];
  localWorkspaceId: string | null;
  switchLocalWorkspace: (id: string) => unknown;
  loadData: () => unknown;
  setShowDbManager: (open: boolean) => void;
  hasWorkspaceList: boolean;
}

export function useFrameApi(): FrameApi | null {
  return null;
}

