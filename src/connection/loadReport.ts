// What the native load had to put somewhere of its own so that it is not lost: nodes whose
// folder is missing, is a request or is inside itself come back at the top of their project,
// a list it could not read comes back as one disabled row named "unreadable", and project
// extras it could not read come back as one project variable named "unreadable". Each
// project carries its part under `recoveredOnLoad`; it is taken off before the tree is used,
// so it is said once and never saved.
import "./texts";
import { t } from "../i18n/t";

export const RECOVERED_KEY = "recoveredOnLoad";

export interface RecoveredItem {
  project: string;
  name: string;
  what: string;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function text(value: unknown): string {
  return typeof value === "string" ? value : value === undefined || value === null ? "" : String(value);
}

/** Takes the report off every project of a loaded tree (in place) and answers what it said. */
export function takeLoadReport(tree: readonly unknown[]): RecoveredItem[] {
  const out: RecoveredItem[] = [];
  for (const project of tree) {
    if (!isObject(project) || !(RECOVERED_KEY in project)) continue;
    const entries = project[RECOVERED_KEY];
    delete project[RECOVERED_KEY];
    if (!Array.isArray(entries)) continue;
    for (const entry of entries) {
      if (isObject(entry)) out.push({ project: text(project.name), name: text(entry.name), what: text(entry.what) });
    }
  }
  return out;
}

const LISTS = ["headers", "params", "formData"];

/** One message for the whole report, or "" when there is nothing to say. */
export function loadReportMessage(items: readonly RecoveredItem[]): string {
  const label = (item: RecoveredItem) => t("data.recovered.item", { name: item.name, project: item.project });
  const moved = items.filter((item) => item.what === "moved").map(label);
  const lists = items
    .filter((item) => LISTS.includes(item.what))
    .map((item) => t(`data.recovered.list.${item.what}`, { item: label(item) }));
  const extras = items
    .filter((item) => item.what === "extras")
    .map((item) => t("data.recovered.project", { project: item.project }));
  if (moved.length === 0 && lists.length === 0 && extras.length === 0) return "";
  const lines = [t("data.recovered.intro")];
  if (moved.length > 0) lines.push(t("data.recovered.moved", { items: moved.join(", ") }));
  if (lists.length > 0) lines.push(t("data.recovered.lists", { items: lists.join(", ") }));
  if (extras.length > 0) lines.push(t("data.recovered.extras", { items: extras.join(", ") }));
  lines.push(t("data.recovered.check"));
  return lines.join("\n\n");
}
