// The Postman descriptor: collections v2.0 and v2.1 in, v2.1 out.
import { formatInfo } from "../../catalog";
import type { FormatDescriptor } from "../../registry";
import { detectPostman, readPostman } from "./read";
import { writePostman } from "./write";

export const postmanFormat: FormatDescriptor = {
  ...formatInfo("postman"),
  parser: "json",
  freshIds: true,
  detect: ({ json }) => detectPostman(json),
  read: ({ json, budget, warn }) => readPostman(json, budget, warn),
  write: ({ node, scope, warn }) => writePostman(node, scope, warn),
};
