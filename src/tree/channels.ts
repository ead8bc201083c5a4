// Listener channels keyed by name: one per row (`row:<id>`) and one for every change, so a
// store can wake exactly the rows whose answer flipped.
export interface Channels {
  on(key: string, fn: () => void): () => void;
  wake(key: string): void;
  wakeRow(id: string): void;
  wakeAll(): void;
  /** Wakes every row channel that has a listener. */
  wakeEveryRow(): void;
}

export const ALL = "all";

export function createChannels(label: string): Channels {
  const map = new Map<string, Set<() => void>>();

  function wake(key: string): void {
    const set = map.get(key);
    if (!set) return;
    for (const fn of [...set]) {
      try {
        fn();
      } catch (err) {
        console.error(`mirevox: ${label} subscriber threw`, err);
      }
    }
  }

  return {
    on(key, fn) {
      let set = map.get(key);
      if (!set) {
        set = new Set();
        map.set(key, set);
      }
      set.add(fn);
      return () => {
        const s = map.get(key);
        if (!s) return;
        s.delete(fn);
        if (s.size === 0) map.delete(key);
      };
    },
    wake,
    wakeRow: (id) => wake(`row:${id}`),
    wakeAll: () => wake(ALL),
    wakeEveryRow() {
      for (const key of [...map.keys()]) if (key.startsWith("row:")) wake(key);
    },
  };
}
