// How a new model crosses to the editor's workers. The editor sends a model it starts syncing
// as the array of its lines, and copying an array of a hundred thousand strings to a worker
// held the page for 60-100 ms; one string of the same text is a plain copy of its characters.
// A long model goes as one text, split again in the worker before the editor's own handler.

/** From this many lines a new model goes to a worker as one text. */
export const WHOLE_TEXT_LINES = 10_000;

const NEW_MODEL = "$acceptNewModel";

interface NewModel {
  lines?: string[];
  joinedLines?: string;
}

function newModelOf(message: unknown): NewModel | null {
  if (!message || typeof message !== "object") return null;
  const { method, args } = message as { method?: unknown; args?: unknown };
  if (method !== NEW_MODEL || !Array.isArray(args)) return null;
  const model: unknown = args[0];
  return model && typeof model === "object" ? (model as NewModel) : null;
}

/** The message to post in place of `message` (itself unless it starts a long model's sync). */
export function packNewModel(message: unknown, minLines = WHOLE_TEXT_LINES): unknown {
  const model = newModelOf(message);
  if (!model || !Array.isArray(model.lines) || model.lines.length < minLines) return message;
  const { lines, ...rest } = model;
  // A model's lines hold no line breaks, so a line feed between them splits back exactly.
  const args = [{ ...rest, joinedLines: lines.join("\n") }, ...(message as { args: unknown[] }).args.slice(1)];
  return { ...(message as object), args };
}

/** In the worker: gives a packed new model its lines again, in place. */
export function unpackNewModel(message: unknown): void {
  const model = newModelOf(message);
  if (!model || typeof model.joinedLines !== "string") return;
  model.lines = model.joinedLines.split("\n");
  delete model.joinedLines;
}
