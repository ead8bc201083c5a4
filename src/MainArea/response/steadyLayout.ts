// The response editor lays itself out only when its box really changes size.

export interface BoxSize {
  width: number;
  height: number;
}

type Observe = (box: HTMLElement, seen: (size: BoxSize) => void) => () => void;

const resizeObserve: Observe = (box, seen) => {
  if (typeof ResizeObserver !== "function") return () => undefined;
  const observer = new ResizeObserver((entries) => {
    const rect = entries[entries.length - 1].contentRect;
    seen({ width: Math.round(rect.width), height: Math.round(rect.height) });
  });
  observer.observe(box);
  return () => observer.disconnect();
};

/**
 * Calls `layout` when `box` takes a new size, leaving out the sizes it has while hidden.
 *
 * The kept editor waits out each send unseen in a box of another size (the answer's rows are not
 * there yet); following it there and back lays the whole editor out twice per send, rebuilding its
 * lines and resizing its canvases, each of which WebKit allocates anew.
 */
export function followShownSize(box: HTMLElement, laidOut: BoxSize, layout: () => void, observe: Observe = resizeObserve): () => void {
  let last = laidOut;
  return observe(box, (size) => {
    if (size.width === 0 || size.height === 0 || box.closest("[hidden]")) return;
    if (size.width === last.width && size.height === last.height) return;
    last = size;
    layout();
  });
}
