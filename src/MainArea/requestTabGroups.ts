// Grouping and colouring of the open tabs, shared by the tab bar and the open-requests drawer.
import { t } from "../i18n/t";
import type { TabRecord } from "../session/store";
import type { NodeRecord } from "../workspace/store";
import "./tabsTexts";

export { methodColor, METHOD_COLORS } from "../methodColors";

export interface TabGroup {
  readonly projectId: string | null;
  readonly tabs: TabRecord[];
}

/** One group per project, ordered by each project's first tab; tabs keep their order. */
export function groupTabsByProject(tabs: readonly TabRecord[]): TabGroup[] {
  const groups = new Map<string | null, TabGroup>();
  for (const tab of tabs) {
    const key = tab.projectId ?? null;
    let group = groups.get(key);
    if (!group) {
      group = { projectId: key, tabs: [] };
      groups.set(key, group);
    }
    group.tabs.push(tab);
  }
  return [...groups.values()];
}

/** A stable colour per project id: a 31-multiplier hash of its UTF-16 units picks the hue. */
export function projectAccent(projectId: string | null | undefined): string {
  const id = projectId ?? "";
  let h = 0;
  for (let i = 0; i < id.length; i++) h = (Math.imul(h, 31) + id.charCodeAt(i)) >>> 0;
  return `hsl(${h % 360}, 38%, 52%)`;
}

export function projectLabel(getNode: (id: string | null | undefined) => NodeRecord | undefined, projectId: string | null | undefined): string {
  const node = projectId ? getNode(projectId) : undefined;
  const name = typeof node?.name === "string" ? node.name.trim() : "";
  return name || t("main.drawer.unknownProject");
}

/** The group head's tooltip. */
export function groupHeadTitle(label: string, count: number, folded: boolean): string {
  return t(folded ? "main.drawer.groupHeadFolded" : "main.drawer.groupHeadOpen", { label, count });
}

/**
 * The active tab after `closedId` leaves `tabs` (the list before the close): unchanged when
 * another tab was active; else the tab now at the closed one's place, the new last one, or none.
 */
export function activeAfterClose(tabs: readonly TabRecord[], activeId: string | null, closedId: string): string | null {
  if (activeId !== closedId) return activeId;
  const index = tabs.findIndex((t) => t.id === closedId);
  const rest = tabs.filter((t) => t.id !== closedId);
  if (rest.length === 0) return null;
  return rest[Math.min(Math.max(index, 0), rest.length - 1)].id;
}
