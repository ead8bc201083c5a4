// Export and import on the Workspaces page, through the import and export registry. Other
// workspaces are read and written on disk; the open one goes through its own importer.
import { t } from "../i18n/t";
import { createProject, type WorkspaceNode } from "../workspace/model";
import { warningLines } from "../transfer/alerts";
import { parseImportAsync } from "../transfer/parseAsync";
import { listExportFormats } from "../transfer/catalog";
import { openImportFile, saveExport } from "../transfer/files";
import type { ImportResult, WarningItem } from "../transfer/pipeline";
import { createWorkspaceWithContent, getWorkspaceProjects, saveInactiveWorkspaceProjects } from "../connection/api";
import { holdingClose } from "../shutdown";
import { uniqueName } from "./content";
import type { WorkspaceRecord } from "../connection/listStore";

/** Export and the two imports, through the import and export registry; replaceable in tests. */
export interface WorkspaceTransfer {
  exportTo(workspace: WorkspaceRecord, formatId: string): Promise<{ saved: boolean; filename?: string; warnings?: string[] }>;
  importAsNew(taken: readonly string[]): Promise<{ row: WorkspaceRecord; warnings: string[]; nodeCount: number } | null>;
  importInto(
    workspaceId: string,
    open: { id: string; importFromText: (text: string) => Promise<{ warnings: string[]; warningItems?: WarningItem[]; nodeCount: number }> },
  ): Promise<{ warnings: string[]; nodeCount: number } | null>;
  formats(): { id: string; label: string; description?: string }[];
}

/** Projects stay projects; every other node goes, in order, into one new "Imported" project. */
export function projectsFromImport(result: Pick<ImportResult, "nodes">): WorkspaceNode[] {
  const projects = result.nodes.filter((n) => n.type === "project");
  const rest = result.nodes.filter((n) => n.type !== "project");
  if (rest.length > 0) projects.push(createProject({ name: t("workspaces.names.importedProject"), children: rest }));
  return projects;
}

async function pickAndParse(): Promise<ImportResult | null> {
  const file = await openImportFile();
  if (file.status === "cancelled") return null;
  return parseImportAsync(file.text);
}

export function importedName(result: ImportResult, taken: readonly string[]): string {
  const projects = result.nodes.filter((n) => n.type === "project" && typeof n.name === "string" && n.name.trim());
  const base =
    result.scope !== "workspace" && projects.length === 1 ? String(projects[0].name) : t("workspaces.names.imported", { format: result.formatLabel });
  return uniqueName(base, taken);
}

export const registryTransfer: WorkspaceTransfer = {
  formats: () => listExportFormats("workspace").map((f) => ({ id: f.id, label: f.label, description: t(f.descriptionKey) })),
  async exportTo(workspace, formatId) {
    const projects = await getWorkspaceProjects(workspace.id);
    const out = await saveExport(projects, { formatId, scope: "workspace", name: workspace.name || "workspace" });
    return { ...out, warnings: warningLines(out.warnings, out.warningItems) };
  },
  async importAsNew(taken) {
    const result = await pickAndParse();
    if (!result) return null;
    const row = await holdingClose(() => createWorkspaceWithContent(importedName(result, taken), "", projectsFromImport(result), []));
    return { row, warnings: warningLines(result.warnings, result.warningItems), nodeCount: result.nodeCount };
  },
  async importInto(workspaceId, open) {
    if (workspaceId === open.id) {
      const file = await openImportFile();
      if (file.status === "cancelled") return null;
      const applied = await open.importFromText(file.text);
      return { warnings: warningLines(applied.warnings, applied.warningItems), nodeCount: applied.nodeCount };
    }
    const result = await pickAndParse();
    if (!result) return null;
    await holdingClose(async () => {
      const tree = await getWorkspaceProjects(workspaceId);
      await saveInactiveWorkspaceProjects(workspaceId, [...tree, ...projectsFromImport(result)], open.id);
    });
    return { warnings: warningLines(result.warnings, result.warningItems), nodeCount: result.nodeCount };
  },
};
