// Services the workspace panel gives its rows; one object for the panel's life.
import { createContext, useContext } from "react";
import type { ApiValue } from "../connection/services";

export interface SidebarServices {
  /** The latest workspace services. */
  api(): ApiValue;
  visibleRows(): string[];
  openFilePicker(targetId: string): void;
  requestDelete(id: string): void;
  reportImport(result: unknown): void;
  /** Brings a row just added into view, so it mounts and opens its rename field at once. */
  showNewRow(id: string): void;
}

const NONE: SidebarServices = {
  api: () => {
    throw new Error("no workspace panel");
  },
  visibleRows: () => [],
  openFilePicker: () => {},
  requestDelete: () => {},
  reportImport: () => {},
  showNewRow: () => {},
};

export const SidebarContext = createContext<SidebarServices>(NONE);

export function useSidebarServices(): SidebarServices {
  return useContext(SidebarContext);
}
