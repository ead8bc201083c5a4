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
