// A large body's text taken into the code editor's text buffer a slice per task. The
// editor's own model building makes several passes over the whole text in one task (line
// starts, character classes): for tens of megabytes that holds the page for 100-200 ms.

/** The editor library's text buffer builder, as its loaded modules lay it out. */
export interface TextBufferBuilder {
  acceptChunk(chunk: string): void;
  finish(normalizeEol?: boolean): unknown;
  BOM: string;
  chunks: { buffer: string; lineStarts: ArrayLike<number> }[];
}

// The builder holds back a slice's last carriage return (a line feed may follow) and a half
// surrogate pair, and joins them to the next slice in a new string.
const heldBack = (c: number) => c === 13 || (c >= 0xd800 && c <= 0xdbff);

/** Where each slice ends, about `sliceChars` apart. */
export function sliceEnds(text: string, sliceChars: number): number[] {
  const ends: number[] = [];
  for (let start = 0; text.length - start > sliceChars; start = ends.at(-1)!) {
    let cut = start + sliceChars;
    while (cut > start + 1 && heldBack(text.charCodeAt(cut - 1))) cut--;
    ends.push(heldBack(text.charCodeAt(cut - 1)) ? start + sliceChars : cut);
  }
  ends.push(text.length);
  return ends;
}

/**
 * One buffer for the whole text, with the line starts the slices found: a long line spread
 * over several buffers is joined into a new string whenever the editor reads it, and kept.
 * False when the builder did not keep one buffer per slice in order, as this expects.
 */
function mergeSlices(builder: TextBufferBuilder, text: string, slices: number): boolean {
  const chunks = builder.chunks;
  const whole = builder.BOM ? text.slice(builder.BOM.length) : text;
  if (!Array.isArray(chunks) || chunks.length !== slices) return false;
  let lines = 0;
  let length = 0;
  for (const chunk of chunks) {
    if (typeof chunk?.buffer !== "string" || !chunk.lineStarts) return false;
    lines += chunk.lineStarts.length - 1;
    length += chunk.buffer.length;
  }
  if (length !== whole.length) return false;
  const starts = new Uint32Array(lines + 1);
  let at = 1;
  let offset = 0;
  for (const chunk of chunks) {
    for (let i = 1; i < chunk.lineStarts.length; i++) starts[at++] = chunk.lineStarts[i] + offset;
    offset += chunk.buffer.length;
  }
  chunks[0].buffer = whole;
  chunks[0].lineStarts = starts;
  chunks.length = 1;
  return true;
}

export interface SliceOptions {
  sliceChars?: number;
  /** How long one task may take slices for. */
  budgetMs?: number;
  later?: (cb: () => void) => void;
  /** What the first slice waits for: the frame of the render that asked, whose paint it would add to. */
  frame?: (cb: () => void) => void;
}

/**
 * Feeds `text` to `builder` over several tasks, then hands `done` what the editor's model is
 * created from: the builder's finished factory, or the text itself when the builder was not
 * as expected. Returns a stop for a viewer gone meanwhile.
 */
export function buildInSlices(text: string, builder: TextBufferBuilder, done: (source: unknown) => void, options: SliceOptions = {}): () => void {
  const { sliceChars = 1048576, budgetMs = 12, later = (cb) => void setTimeout(cb, 0), frame = (cb) => void requestAnimationFrame(() => cb()) } = options;
  const ends = sliceEnds(text, sliceChars);
  let next = 0;
  let stopped = false;
  const turn = () => {
    if (stopped) return;
    const started = performance.now();
    do {
      builder.acceptChunk(text.slice(next === 0 ? 0 : ends[next - 1], ends[next]));
      next++;
    } while (next < ends.length && performance.now() - started < budgetMs);
    if (next < ends.length) {
      later(turn);
      return;
    }
    done(mergeSlices(builder, text, ends.length) ? builder.finish() : text);
  };
  frame(() => later(turn));
  return () => {
    stopped = true;
  };
}

/** The editor library's limits that its models fix when made and that edits never revisit. */
const LONG_LINE_CHARS = 10000;
const MAX_TOKENIZED_LINES = 300_000;

/**
 * Where a text can be cut for a model made of its first part that takes the rest as edits at
 * its end: each cut a line feed about `sliceChars` after the last, the first part holding one.
 * Null when the model made so could differ from one made of the whole text: a carriage return
 * (the first part's line ends decide how inserted ones are written), wrapping forced by long
 * lines, or more lines than the library colours.
 */
export function appendCuts(text: string, sliceChars: number): number[] | null {
  if (text.includes("\r")) return null;
  const cuts: number[] = [];
  let lines = 1;
  let longChars = 0;
  let shortChars = 0;
  let headDominated = false;
  let start = 0;
  let next = sliceChars;
  for (let end = text.indexOf("\n"); ; end = text.indexOf("\n", start)) {
    const length = (end < 0 ? text.length : end) - start;
    if (length >= LONG_LINE_CHARS) longChars += length;
    else shortChars += length;
    if (end < 0) break;
    // The first part ends at a line feed after its own.
    if (end >= next && end < text.length - 1 && lines > 1) {
      if (cuts.length === 0) headDominated = longChars > shortChars;
      cuts.push(end);
      next = end + sliceChars;
    }
    lines++;
    start = end + 1;
  }
  if (cuts.length === 0 || headDominated || longChars > shortChars || lines > MAX_TOKENIZED_LINES) return null;
  return cuts;
}

/** The part of the editor's model that appending uses. */
export interface GrowingModel {
  getLineCount(): number;
  getLineMaxColumn(line: number): number;
  applyEdits(edits: { range: { startLineNumber: number; startColumn: number; endLineNumber: number; endColumn: number }; text: string }[]): unknown;
}

/**
 * Appends the text after the first cut to `model`, which holds the part before it, a slice per
 * task: the editor lays out the lines a model brings all at once, and for 150,000 lines that
 * holds the page for 100 ms or more. `done` follows the last slice (`complete`), or a slice that
 * finds `stale()`. Returns a stop.
 */
export function appendInSlices(model: GrowingModel, text: string, cuts: number[], done: (complete: boolean) => void, options: SliceOptions & { stale?: () => boolean } = {}): () => void {
  const { budgetMs = 12, later = (cb) => void setTimeout(cb, 0), stale = () => false } = options;
  let next = 0;
  let stopped = false;
  const turn = () => {
    if (stopped) return;
    const started = performance.now();
    while (next < cuts.length && !stale()) {
      const line = model.getLineCount();
      const column = model.getLineMaxColumn(line);
      model.applyEdits([{ range: { startLineNumber: line, startColumn: column, endLineNumber: line, endColumn: column }, text: text.slice(cuts[next], cuts[next + 1]) }]);
      next++;
      if (performance.now() - started >= budgetMs) break;
    }
    if (next === cuts.length) done(true);
    else if (stale()) done(false);
    else later(turn);
  };
  later(turn);
  return () => {
    stopped = true;
  };
}
