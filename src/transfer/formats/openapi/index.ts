// The OpenAPI descriptor: OpenAPI 3.x and Swagger 2.0, JSON or YAML, import only.
import type { FormatDescriptor } from "../../registry";
import { detectOpenApi, readOpenApi } from "./read";

export const openapiFormat: FormatDescriptor = {
  id: "openapi",
  label: "OpenAPI",
  descriptionKey: "transfer.formats.openapi",
  extensions: [".yaml", ".yml", ".json"],
  parser: "data",
  freshIds: true,
  clipboard: false,
  detect: ({ doc }) => detectOpenApi(doc),
  read: ({ doc, budget, warn }) => readOpenApi(doc, budget, warn),
};
