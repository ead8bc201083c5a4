// A one-shot signal asking the workspace panel to show a node: it clears the filter, opens
// the node's ancestors, selects it and scrolls its row into view. It holds no state, so
// asking twice for the same node acts twice.
const listeners = new Set<(id: string) => void>();

export function requestReveal(id: string | null | undefined): void {
  if (!id) return;
  for (const fn of [...listeners]) {
    try {
      fn(id);
    } catch (err) {
      console.error("mirevox: reveal listener threw", err);
    }
  }
}

export function subscribeReveal(fn: (id: string) => void): () => void {
  listeners.add(fn);
  return () => {
    listeners.delete(fn);
  };
}
