// Pieces of large texts that outlive the moment, and what the engine remembers of texts.
//
// The engine's substrings (a slice, a trim) share their whole string's storage, so a short
// piece kept or handed on keeps a large body alive. And the engine remembers the text of the
// last successful regular-expression match (for the old RegExp.input and RegExp.lastMatch)
// until another match succeeds.

/** `text` in storage of its own, however it was made. */
export function ownCopy(text: string): string {
  if (text.length < 2) return text;
  // A join of one piece may hand the piece back: two make a new string.
  const half = text.length >> 1;
  return [text.slice(0, half), text.slice(half)].join("");
}

const anyText = /(?:)/;

/**
 * Has the engine remember a short text of its own as the last match, letting go of whatever
 * text matched last (a large body the page no longer shows).
 */
export function forgetLastMatch(): void {
  anyText.test("");
}
