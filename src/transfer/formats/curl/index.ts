// The cURL descriptor: commands in, runnable commands out, also onto the clipboard.
import { formatInfo } from "../../catalog";
import type { FormatDescriptor } from "../../registry";
import { detectCurl, readCurl } from "./read";
import { writeCurl } from "./write";

export const curlFormat: FormatDescriptor = {
  ...formatInfo("curl"),
  parser: "text",
  freshIds: true,
  detect: ({ text }) => detectCurl(text),
  read: ({ text, budget, warn }) => readCurl(text, budget, warn),
  write: ({ node, scope, project, warn }) => writeCurl(node, scope, (project as Record<string, unknown>) ?? null, warn),
};
