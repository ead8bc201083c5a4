// Keeps a usage index in step with the workspace store: a full rebuild when the whole tree is
// replaced, otherwise one coalesced pass per 200 ms that re-collects only the records the
// store replaced, so adding or removing a project costs that project, not the workspace.
import { startSpan } from "../perf";
import { runSliced, type SlicedWork } from "../slicedWork";
import type { NodeRecord, WorkspaceStore } from "../workspace/store";
import {
  collectBaseUrlRefs,
  collectRequestRefs,
  collectTokenRefs,
  collectVariableRefs,
  type UsageIndex,
} from "./usageIndex";

export const REFRESH_MS = 200;
export const GLOBAL_SOURCE = "scope:global";

export interface UsageUpkeep {
  /** Rebuilds now and follows the store from then on; answers the teardown. */
  start(): () => void;
  rebuild(): void;
  /** Called on every store mutation; at most one refresh runs per REFRESH_MS. */
  schedule(): void;
  setGlobals(list: unknown): void;
  /** Runs a pending refresh now. */
  flush(): void;
  dispose(): void;
}

export function createUsageUpkeep(deps: {
  store: WorkspaceStore;
  index: UsageIndex;
  getGlobals: () => unknown;
  onChange: () => void;
}): UsageUpkeep {
  const { store, index } = deps;
  const lastSeen = new Map<string, NodeRecord>();
  let timer: ReturnType<typeof setTimeout> | null = null;

  function setRequest(record: NodeRecord): void {
    index.setSource(record.id, collectRequestRefs(record));
    index.setSource(`vars:${record.id}`, collectVariableRefs(record.variables));
  }

  function setProject(record: NodeRecord): void {
    index.setSource(`vars:${record.id}`, collectVariableRefs(record.variables));
    index.setSource(`tokens:${record.id}`, collectTokenRefs(record.tokens));
    index.setSource(`urls:${record.id}`, collectBaseUrlRefs(record.baseUrls));
  }

  // Visits every project and request reachable from the projects, depth first; answers
  // how many it visited and whether `visit` changed anything.
  function walk(visit: (record: NodeRecord) => boolean): { visited: number; changed: boolean } {
    let visited = 0;
    let changed = false;
    const down = (ids: readonly string[]) => {
      for (const id of ids) {
        const record = store.getNode(id);
        if (!record) continue;
        if (record.type === "request" || record.type === "project") {
          visited += 1;
          if (visit(record)) changed = true;
        }
        if (record.type !== "request") down(store.getChildIds(id));
      }
    };
    down(store.getProjectIds());
    return { visited, changed };
  }

  function apply(record: NodeRecord): boolean {
    if (record.type === "request") setRequest(record);
    else if (record.type === "project") setProject(record);
    else return false;
    lastSeen.set(record.id, record);
    return true;
  }

  // A refresh's records still to collect: an import adds thousands, collected a turn at a time.
  let applying: SlicedWork | null = null;

  function stopTimer(): void {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  }

  function cancel(): void {
    stopTimer();
    applying?.cancel();
    applying = null;
  }

  function rebuild(): void {
    cancel();
    index.clear();
    lastSeen.clear();
    walk(apply);
    index.setSource(GLOBAL_SOURCE, collectVariableRefs(deps.getGlobals()));
    deps.onChange();
  }

  function refresh(): void {
    timer = null;
    // What the pass before has yet to collect is older than what this one finds.
    applying?.finish();
    const end = startSpan("usage: refresh");
    const stale: NodeRecord[] = [];
    let fresh = 0;
    const { visited } = walk((record) => {
      const seen = lastSeen.get(record.id);
      if (seen === record) return false;
      if (seen === undefined) fresh += 1;
      stale.push(record);
      return false;
    });
    let removed = false;
    // Every node visited is in lastSeen or new, so equal counts mean nothing went away; only a
    // removal pays for the second walk.
    if (visited !== lastSeen.size + fresh) {
      const reached = new Set<string>();
      walk((record) => {
        reached.add(record.id);
        return false;
      });
      for (const id of [...lastSeen.keys()]) {
        if (reached.has(id)) continue;
        lastSeen.delete(id);
        for (const source of [id, `vars:${id}`, `tokens:${id}`, `urls:${id}`]) index.removeSource(source);
        removed = true;
      }
    }
    end();
    let changed = false;
    const work = runSliced(
      stale,
      (record) => {
        if (apply(record)) changed = true;
      },
      () => {
        applying = null;
        if (changed || removed) deps.onChange();
      },
    );
    if (work.isRunning()) applying = work;
  }

  function schedule(): void {
    if (timer === null) timer = setTimeout(refresh, REFRESH_MS);
  }

  return {
    start() {
      rebuild();
      const offs = [store.subscribeReplace(rebuild), store.subscribeAny(schedule)];
      return () => {
        for (const off of offs) off();
        cancel();
      };
    },
    rebuild,
    schedule,
    setGlobals: (list) => {
      index.setSource(GLOBAL_SOURCE, collectVariableRefs(list));
      deps.onChange();
    },
    flush: () => {
      if (timer !== null) {
        stopTimer();
        refresh();
      }
      applying?.finish();
    },
    dispose: cancel,
  };
}
