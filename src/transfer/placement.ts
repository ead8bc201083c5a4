// Where imported nodes land: appended as projects, or inside a chosen container, where a
// project becomes a folder and loses what only a project can hold.
import { hasProjectSettings, toFolder, type WorkspaceNode } from "../workspace/model";
import type { ImportResult } from "./pipeline";
import { collectWarnings, named, type Warn, type WarningItem } from "./warnings";

export const PLACEMENT = { ROOT: "root", CHILD: "child" } as const;
export type Placement = (typeof PLACEMENT)[keyof typeof PLACEMENT];

export interface ImportPlan {
  placement: Placement;
  nodes: WorkspaceNode[];
  warnings: string[];
  warningItems: WarningItem[];
}

function nameOf(node: WorkspaceNode): string {
  return typeof node.name === "string" ? node.name : String(node.name ?? "");
}

function demote(node: WorkspaceNode, warn: Warn): WorkspaceNode {
  if (node.type !== "project") return node;
  const subject = nameOf(node);
  const item = String(node.id ?? "");
  if (hasProjectSettings(node)) {
    warn(`${named(subject)} was imported as a folder, so its base URL and auth were not kept — the destination project's settings apply.`, { kind: "demoted-settings", subject, item });
  }
  // A folder keeps no variables either: the save would drop them without a word.
  const variables = Array.isArray(node.variables) ? node.variables.filter((v) => v && typeof v === "object") : [];
  if (variables.length > 0) {
    const n = variables.length;
    warn(`${named(subject)} was imported as a folder, so its ${n} project variable${n === 1 ? " was" : "s were"} not kept.`, { kind: "demoted-variables", subject, item, detail: `${n} variable${n === 1 ? "" : "s"}` });
  }
  const folder = toFolder(node);
  delete folder.variables;
  return folder;
}

export function planImport(
  result: Pick<ImportResult, "scope" | "nodes" | "warnings"> & { warningItems?: WarningItem[] },
  options: { into?: boolean } = {},
): ImportPlan {
  const { list: warnings, items: warningItems, warn } = collectWarnings(result);
  if ((result.scope === "workspace" || result.scope === "project") && !options.into) {
    return { placement: PLACEMENT.ROOT, nodes: result.nodes, warnings, warningItems };
  }
  return { placement: PLACEMENT.CHILD, nodes: result.nodes.map((n) => demote(n, warn)), warnings, warningItems };
}
