// The settings page's decisions, apart from React.
import { STARTUP_LAST_USED } from "../appSettings";
import type { BuildInfo } from "../buildInfo";
import { PRODUCT_NAME, TERMS_VERSION } from "../product";

/** Whether a row shows for the query: its label, plain hint and search words hold it. */
export function rowMatches(query: string, label: string, hint: unknown, keywords: string | undefined): boolean {
  const q = query.trim().toLowerCase();
  if (!q) return true;
  const plainHint = typeof hint === "string" ? hint : "";
  return [label, plainHint, keywords ?? ""].join(" ").toLowerCase().includes(q);
}

export interface NumberRule {
  min: number;
  max: number;
  /** What an empty or unreadable entry stores; null leaves the stored value alone. */
  empty: number | null;
  /** Zero is ignored rather than clamped (the panel width). */
  ignoreZero?: boolean;
}

/** The value a typed number commits to, or null when the entry changes nothing. */
export function commitNumber(raw: string, rule: NumberRule): number | null {
  const text = raw.trim();
  const n = text === "" ? NaN : Number(text);
  if (!Number.isFinite(n)) return rule.empty;
  const rounded = Math.round(n);
  if (rule.ignoreZero && rounded === 0) return null;
  return Math.min(rule.max, Math.max(rule.min, rounded));
}

export const DIAGNOSTICS_SHELL = "GTK · WebKitGTK";

/** The text pasted into a problem report: build facts only, always in English. */
export function diagnosticsText(info: BuildInfo): string {
  return [
    `${PRODUCT_NAME} ${info.version}`,
    `Commit: ${info.commit}`,
    `Built: ${info.buildDate}`,
    `Platform: ${info.platform} ${info.arch}`,
    `Webview: ${info.webview}`,
    `Runtime: ${info.desktop ? `desktop (${DIAGNOSTICS_SHELL})` : "browser"}`,
    `Terms: v${TERMS_VERSION}`,
  ].join("\n");
}

/** The folder of a file path: everything before the last separator of either kind. */
export function folderOf(path: string): string {
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return cut >= 1 ? path.slice(0, cut) : path;
}

/** "not recorded" stands in for an empty or "unknown" fact. */
export function factOrNone(value: string | undefined, none: string): string {
  return !value || value === "unknown" ? none : value;
}

/** Writes text to the clipboard and answers whether the write landed. */
export async function copyText(text: string): Promise<boolean> {
  try {
    if (typeof navigator === "undefined" || !navigator.clipboard?.writeText) return false;
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    return false;
  }
}

export function isPinned(startup: unknown): startup is string {
  return typeof startup === "string" && startup !== "" && startup !== STARTUP_LAST_USED;
}

/** What "A specific one" stores: the open workspace, else the first listed; null changes nothing. */
export function pinTarget(openId: string, listed: readonly { id: string }[]): string | null {
  if (openId) return openId;
  return listed[0]?.id ?? null;
}

export const NODE_TRIPWIRE = 2000;

interface CountStore {
  getProjectIds(): readonly string[];
  getChildIds(id: string): readonly string[];
}

/** Projects, folders and requests: each project and everything beneath it. */
export function countNodes(store: CountStore): number {
  let count = 0;
  const stack = [...store.getProjectIds()];
  while (stack.length) {
    const id = stack.pop()!;
    count += 1;
    for (const child of store.getChildIds(id)) stack.push(child);
  }
  return count;
}

export interface StrandedGlobal {
  name: string;
  value: string;
}

/** The mirror's named entries that the open workspace's globals lack. */
export function strandedGlobals(mirror: unknown, globals: readonly { name?: unknown }[]): StrandedGlobal[] {
  if (!Array.isArray(mirror)) return [];
  const have = new Set(globals.map((g) => String(g.name ?? "")));
  const out: StrandedGlobal[] = [];
  const seen = new Set<string>();
  for (const item of mirror) {
    if (!item || typeof item !== "object") continue;
    const rec = item as { name?: unknown; value?: unknown };
    const name = typeof rec.name === "string" ? rec.name : rec.name == null ? "" : String(rec.name);
    if (!name || have.has(name) || seen.has(name)) continue;
    seen.add(name);
    out.push({ name, value: rec.value == null ? "" : String(rec.value) });
  }
  return out;
}
