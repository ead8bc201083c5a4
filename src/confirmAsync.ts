// Every confirmation is awaited: inside the shell `window.confirm` returns a promise, and a
// caller that read it synchronously would take the promise object for "yes". A failing
// dialog rejects, so the caller decides what a broken dialog means.
export async function confirmAsync(message: string): Promise<boolean> {
  if (typeof window === "undefined" || typeof window.confirm !== "function") return false;
  const answer: unknown = await (window.confirm as (text: string) => unknown)(message);
  return answer === true;
}
