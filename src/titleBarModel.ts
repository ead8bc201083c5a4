// What the title bar's connection button says, and in which colour.
import type { TranslateFn } from "./i18n/react";

export type ConnStatus = "idle" | "connecting" | "ok" | "error" | string | null | undefined;

export interface ConnectionInfo {
  mode?: string;
  label?: string;
  remoteUrl?: string;
}

export type ConnTone = "success" | "danger" | "warn" | "faint";

export function isLocal(connection: ConnectionInfo | null | undefined): boolean {
  return !connection || connection.mode !== "remote";
}

export function connectionLabel(status: ConnStatus, connection: ConnectionInfo | null | undefined, t: TranslateFn): string {
  switch (status) {
    case "connecting":
      return t("titlebar.db.connecting");
    case "ok":
      if (isLocal(connection)) return t("titlebar.db.local");
      return connection?.label || connection?.remoteUrl || t("titlebar.db.remote");
    case "error":
      return t("titlebar.db.error");
    default:
      return t("titlebar.db.idle");
  }
}

export function connectionTitle(status: ConnStatus, error: string | null | undefined, t: TranslateFn): string {
  return status === "error" ? t("titlebar.db.errorTitle", { error: error ?? "" }) : t("titlebar.db.title");
}

export function connectionTone(status: ConnStatus): ConnTone {
  if (status === "ok") return "success";
  if (status === "error") return "danger";
  if (status === "connecting") return "warn";
  return "faint";
}

export interface WorkspaceEntry {
  id: string;
  name?: string;
}

// The current workspace, else the first, else nothing.
export function workspaceValue(list: readonly WorkspaceEntry[], currentId: string | null | undefined): string {
  return currentId || list[0]?.id || "";
}
