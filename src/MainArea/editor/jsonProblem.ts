/** Null when the text is blank or parses as JSON, else the parser's message without its prefix. */
export function jsonProblem(text: unknown): string | null {
  const s = typeof text === "string" ? text : "";
  if (!s.trim()) return null;
  try {
    JSON.parse(s);
    return null;
  } catch (err) {
    const message = err instanceof Error ? err.message : String(err);
    return message.replace(/^JSON\.parse:\s*/, "");
  }
}
