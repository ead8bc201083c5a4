// The environment and credential a project's tab brings when it becomes active. There is one
// selection for the whole application; remembering it per project means coming back to a
// project restores what was picked there instead of silently falling back to its first
// environment (which may be production) without a credential.
import type { NodeRecord } from "../workspace/store";

export type EnvSelectionMemory = Map<string, { urlId: string | null; tokenId: string | null }>;

interface Ids {
  project: string | null;
  urlId: string | null;
  tokenId: string | null;
}

function idsOf(list: unknown): string[] {
  if (!Array.isArray(list)) return [];
  return list.map((x) => (x && typeof x === "object" ? (x as { id?: unknown }).id : undefined)).filter((id): id is string => typeof id === "string");
}

/** Records the selection of the project being left and answers the one of the project entered. */
export function envSelectionOnProjectChange(current: Ids, next: NodeRecord | undefined, memory: EnvSelectionMemory): { urlId: string | null; tokenId: string | null } {
  if (current.project) memory.set(current.project, { urlId: current.urlId, tokenId: current.tokenId });
  const envs = idsOf(next?.baseUrls);
  const tokens = idsOf(next?.tokens);
  const first = { urlId: envs[0] ?? null, tokenId: null };
  const kept = next ? memory.get(next.id) : undefined;
  if (!kept) return first;
  return {
    urlId: kept.urlId !== null && envs.includes(kept.urlId) ? kept.urlId : first.urlId,
    tokenId: kept.tokenId !== null && tokens.includes(kept.tokenId) ? kept.tokenId : null,
  };
}
