// One ranking for the picker and the code-editor suggestions, so a query never ranks twice.
import type { Variable } from "./model";

const SCOPE_RANK: Record<string, number> = { request: 0, project: 1, global: 2 };

export function rankVariables<V extends Pick<Variable, "name" | "scope">>(
  variables: readonly V[],
  query: string,
  contextField: string | null | undefined,
  tagsOf: ((name: string) => readonly string[]) | null | undefined,
): V[] {
  const q = (query ?? "").trim().toLowerCase();
  const scored: { v: V; score: number }[] = [];
  for (const v of variables) {
    if (!v || !v.name) continue;
    const lower = v.name.toLowerCase();
    if (q && !lower.includes(q)) continue;
    const tags = tagsOf ? tagsOf(v.name) : [];
    let score = SCOPE_RANK[v.scope] ?? 3;
    if (q && lower.startsWith(q)) score -= 40;
    if (contextField && tags.includes(contextField)) score -= 20;
    if (tags.length > 0) score -= 5;
    scored.push({ v, score });
  }
  scored.sort((a, b) => a.score - b.score || a.v.name.localeCompare(b.v.name));
  return scored.map((s) => s.v);
}
