// The JSON validity pill's verdict. A small text is judged as it renders; a large one only
// once it has rested, so a paste or a keystroke in a body of megabytes does not parse it all
// on the way to the screen.
import { useEffect, useMemo, useState } from "react";
import { jsonProblem } from "./jsonProblem";

/** From this size a text is judged after it rests rather than on every change. */
export const JUDGE_LATER_CHARS = 64 * 1024;
export const JUDGE_REST_MS = 300;

/** Undefined when there is nothing to judge (blank), or while a large text waits to be judged. */
export function judgeJson(text: string): string | null | undefined {
  return text.trim() ? jsonProblem(text) : undefined;
}

export function useJsonVerdict(text: string): string | null | undefined {
  const later = text.length >= JUDGE_LATER_CHARS;
  const now = useMemo(() => (later ? undefined : judgeJson(text)), [text, later]);
  const [judged, setJudged] = useState<{ text: string; problem: string | null | undefined } | null>(null);
  useEffect(() => {
    if (!later) return;
    const timer = setTimeout(() => setJudged({ text, problem: judgeJson(text) }), JUDGE_REST_MS);
    return () => clearTimeout(timer);
  }, [text, later]);
  if (!later) return now;
  return judged !== null && judged.text === text ? judged.problem : undefined;
}
