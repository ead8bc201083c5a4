// The workspace services as every screen sees them: one value, `ApiContext`, that
// ApiProvider (the composition root) builds and provides. The shape lives here, below the
// screens, so that a screen reads the services without importing the root.
import { createContext, useContext } from "react";
import type { WorkspaceSync } from "../persistence/sync";
import type { WorkspaceActions } from "../workspace/actions";
import type { ActiveIdsPatch } from "../workspace/activeIds";
import type { WorkspaceNode } from "../workspace/model";
import type { NodeRecord, SaveScope, WorkspaceStore } from "../workspace/store";
import type { WorkspaceRecord } from "./listStore";
import type { HostEntry } from "./hosts";
import type { Connection } from "./model";
import type { ConnStatus, LoadOptions } from "./workspaces";

export interface ConnectionTestResult {
  ok: boolean;
  message?: string;
  error?: string;
}

/**
 * Import and export services of the value. The transfer screen declares the members (it
 * adds them to this interface where it makes them, in transfer/useWorkspaceImport) and the
 * root wires them in (`setTransferServices`); until then each refuses.
 */
export interface TransferServices {}

/** What the import and export services are made from. */
export interface TransferServicesContext {
  store: WorkspaceStore;
  actions: WorkspaceActions;
  saveWorkspace: (scope?: SaveScope) => Promise<boolean>;
  sync: Pick<WorkspaceSync, "flushNow" | "persistStructure">;
}

export interface ApiValue extends WorkspaceActions, TransferServices {
  store: WorkspaceStore;
  setActiveIds: (patch: ActiveIdsPatch) => void;
  saveWorkspace: (scope?: SaveScope) => Promise<boolean>;
  saveRequest: (id?: string | null) => Promise<boolean>;
  saveRequests: (ids: readonly string[]) => Promise<boolean>;
  isRequestDirty: (id: string) => boolean;
  hasAnyDirtyRequest: () => boolean;
  getNode: (id: string | null | undefined) => NodeRecord | undefined;
  getActiveProject: () => NodeRecord | undefined;
  getActiveRequest: () => NodeRecord | null;
  getProjects: () => WorkspaceNode[];
  connection: Connection;
  connStatus: ConnStatus;
  connError: string;
  applyConnection: (conn: Partial<Connection>) => Promise<boolean>;
  testConnection: (conn: Connection) => Promise<ConnectionTestResult>;
  loadData: (conn?: Connection, options?: LoadOptions) => Promise<boolean>;
  localWorkspaces: readonly WorkspaceRecord[];
  localWorkspaceId: string;
  switchLocalWorkspace: (id: string) => Promise<boolean>;
  createLocalWorkspace: (name?: string) => Promise<WorkspaceRecord>;
  renameLocalWorkspace: (id: string, name: string) => Promise<void>;
  deleteLocalWorkspaceById: (id: string) => Promise<void>;
  showDbManager: boolean;
  setShowDbManager: (open: boolean) => void;
  hosts: HostEntry[];
  saveHosts: (hosts: HostEntry[]) => void;
}

export const ApiContext = createContext<ApiValue | null>(null);

export function useApi(): ApiValue {
  const value = useContext(ApiContext);
  if (!value) throw new Error("useApi must be used inside <ApiProvider>");
  return value;
}

/** The edit actions alone; their identities hold for the life of the provider. */
export function useWorkspaceActions(): WorkspaceActions {
  return useApi();
}
