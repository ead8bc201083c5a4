// The whole-body re-indenters. Nothing here reaches the settings or the page, so the pretty
// worker can run it too.
import { indentJson } from "./jsonIndent";

export type PrettyKind = "json" | "xml" | null;

const CLOSING_TAG = /^<\/[\w:-]+>$/;
const CLOSES_AT_END = /<\/[\w:-]+>$/;

export function formatXmlLightweight(input: string): string {
  try {
    const text = input.trim();
    if (!text.startsWith("<")) return input;
    const lines = text
      .replace(/>\s*</g, ">\n<")
      .split("\n")
      .map((l) => l.trim())
      .filter(Boolean);
    let depth = 0;
    const out: string[] = [];
    for (const line of lines) {
      if (CLOSING_TAG.test(line)) {
        depth = Math.max(0, depth - 1);
        out.push("  ".repeat(depth) + line);
        continue;
      }
      out.push("  ".repeat(depth) + line);
      const declaration = line.startsWith("<?") || line.startsWith("<!--") || line.startsWith("<![");
      if (declaration || line.endsWith("/>")) continue;
      if (line.startsWith("<") && CLOSES_AT_END.test(line)) continue;
      if (line.startsWith("<") && !line.startsWith("</")) depth += 1;
    }
    return out.join("\n");
  } catch {
    return input;
  }
}

/** The body laid out for reading; a body that does not parse as its kind comes back as it is. */
export function prettyText(body: string, kind: PrettyKind): string {
  if (kind === "json") return indentJson(body) ?? body;
  if (kind === "xml") return formatXmlLightweight(body);
  return body;
}
