// Milliseconds since the page started loading: the page's high-resolution clock, or the
// wall clock where that is missing.
const wallStart = Date.now();

export function pageNow(): number {
  if (typeof performance !== "undefined" && typeof performance.now === "function") return performance.now();
  return Date.now() - wallStart;
}
