// The search's lifecycle, owned by the workspace panel: the index follows the workspace,
// rebuilt on a whole replacement and refreshed at most every 200 ms otherwise.
import { useEffect } from "react";
import { measure } from "../perf";
import type { WorkspaceStore } from "../workspace/store";
import { createSearchIndex } from "./searchIndex";
import { configureSearch, resetSearch, runSearch } from "./searchStore";

export const REINDEX_DEBOUNCE_MS = 200;

/** Wires the search to a store; answers the teardown. Exposed for tests. */
export function startSearch(store: WorkspaceStore): () => void {
  const index = createSearchIndex();
  configureSearch({ index, tree: store });
  index.rebuild(store);
  runSearch(false);
  let timer: ReturnType<typeof setTimeout> | null = null;
  // A replace also fires the any-change channel; the rebuild makes the refresh a no-op.
  const offReplace = store.subscribeReplace(() => {
    index.rebuild(store);
    runSearch(false);
  });
  const offAny = store.subscribeAny(() => {
    if (timer !== null) return;
    timer = setTimeout(() => {
      timer = null;
      measure("search: refresh", () =>
        index.refresh(store, (changed) => {
          if (changed) measure("search: run", () => runSearch(false));
        }),
      );
    }, REINDEX_DEBOUNCE_MS);
  });
  return () => {
    offReplace();
    offAny();
    if (timer !== null) clearTimeout(timer);
    resetSearch();
    index.clear();
    configureSearch(null);
  };
}

export function useSearchLifecycle(store: WorkspaceStore): void {
  useEffect(() => startSearch(store), [store]);
}
