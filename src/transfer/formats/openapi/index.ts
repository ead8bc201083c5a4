// The OpenAPI descriptor: OpenAPI 3.x and Swagger 2.0, JSON or YAML, import only.
import { formatInfo } from "../../catalog";
import type { FormatDescriptor } from "../../registry";
import { detectOpenApi, readOpenApi } from "./read";

export const openapiFormat: FormatDescriptor = {
  ...formatInfo("openapi"),
  parser: "data",
  freshIds: true,
  detect: ({ doc }) => detectOpenApi(doc),
  read: ({ doc, budget, warn }) => readOpenApi(doc, budget, warn),
};
