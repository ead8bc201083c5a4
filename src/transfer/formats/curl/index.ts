// The cURL descriptor: commands in, runnable commands out, also onto the clipboard.
import type { FormatDescriptor } from "../../registry";
import { detectCurl, readCurl } from "./read";
import { writeCurl } from "./write";

export const curlFormat: FormatDescriptor = {
  id: "curl",
  label: "cURL",
  descriptionKey: "transfer.formats.curl",
  extensions: [".sh", ".curl", ".txt"],
  parser: "text",
  exportScopes: ["workspace", "project", "folder", "request"],
  freshIds: true,
  clipboard: true,
  detect: ({ text }) => detectCurl(text),
  read: ({ text, budget, warn }) => readCurl(text, budget, warn),
  write: ({ node, scope, project, warn }) => writeCurl(node, scope, (project as Record<string, unknown>) ?? null, warn),
};
