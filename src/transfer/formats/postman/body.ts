// Postman bodies to the request's own body structures, and back.
import { fileSource, isObject, text } from "./shared";
import { importId } from "../../ids";

const RAW_MIME: Record<string, string> = {
  javascript: "application/javascript",
  xml: "application/xml",
  html: "text/html",
  text: "text/plain",
};

/** `contentType` is the request's own Content-Type header, which is what Postman sends. */
export function postmanBodyToRequest(body: unknown, contentType = ""): Record<string, unknown> {
  // Postman sends no body at all while it is turned off.
  if (!isObject(body) || body.disabled === true) return { bodyType: "json", body: "" };
  const mode = text(body.mode).toLowerCase();
  const rows = (list: unknown) => (Array.isArray(list) ? list.filter(isObject) : []);
  switch (mode) {
    case "raw": {
      const options = isObject(body.options) && isObject(body.options.raw) ? body.options.raw : {};
      const language = text(options.language).toLowerCase();
      if (language === "json") return { bodyType: "json", body: text(body.raw) };
      // No language (every v2.0 file): Postman sends text, labelled by the request's own header.
      if (language === "") {
        if (contentType.toLowerCase().includes("json")) return { bodyType: "json", body: text(body.raw) };
        return { bodyType: "raw", body: text(body.raw), rawMime: contentType.split(";")[0].trim() || "text/plain" };
      }
      return { bodyType: "raw", body: text(body.raw), rawMime: RAW_MIME[language] ?? "text/plain" };
    }
    case "urlencoded":
      return {
        bodyType: "x-www-form-urlencoded",
        body: "",
        urlEncodedFields: rows(body.urlencoded).map((r) => ({
          id: importId("r"),
          key: text(r.key),
          value: text(r.value),
          enabled: r.disabled !== true,
        })),
      };
    case "formdata":
      return {
        bodyType: "form-data",
        body: "",
        formData: rows(body.formdata).map((r) => {
          const enabled = r.disabled !== true;
          if (text(r.type) === "file") {
            const src = fileSource(r.src);
            return {
              id: importId("r"),
              key: text(r.key),
              value: "",
              partType: "file",
              fileName: src.split(/[\\/]/).pop() ?? "",
              fileMime: text(r.contentType),
              fileData: "",
              enabled,
            };
          }
          return { id: importId("r"), key: text(r.key), value: text(r.value), partType: "text", enabled };
        }),
      };
    case "graphql": {
      const g = isObject(body.graphql) ? body.graphql : {};
      let variables = "{}";
      if (typeof g.variables === "string") variables = g.variables.trim() === "" ? "{}" : g.variables;
      else if (isObject(g.variables)) variables = JSON.stringify(g.variables, null, 2);
      return {
        bodyType: "graphql",
        body: "",
        graphQlQuery: text(g.query),
        graphQlVariables: variables,
        graphQlOperationName: text(g.operationName),
      };
    }
    case "file":
      return { bodyType: "raw", body: "", rawMime: "application/octet-stream" };
    default:
      return { bodyType: "json", body: "" };
  }
}

const LANGUAGE: Record<string, string> = {
  "application/json": "json",
  "application/javascript": "javascript",
  "application/xml": "xml",
  "text/xml": "xml",
  "text/html": "html",
  "text/plain": "text",
};

type Row = Record<string, unknown>;
const listOf = (value: unknown): Row[] => (Array.isArray(value) ? value.filter(isObject) : []);
const off = (row: Row) => (row.enabled === false ? { disabled: true } : {});

export function requestToPostmanBody(req: Record<string, unknown>): Record<string, unknown> | null {
  const type = text(req.bodyType) || "json";
  if (type === "x-www-form-urlencoded") {
    const rows = listOf(req.urlEncodedFields).filter((r) => text(r.key) !== "" || text(r.value) !== "");
    if (rows.length === 0) return null;
    return {
      mode: "urlencoded",
      urlencoded: rows.map((r) => ({ key: text(r.key), value: text(r.value), type: "text", ...off(r) })),
    };
  }
  if (type === "form-data") {
    const rows = listOf(req.formData).filter((r) => text(r.key) !== "");
    if (rows.length === 0) return null;
    return {
      mode: "formdata",
      formdata: rows.map((r) =>
        r.partType === "file"
          ? { key: text(r.key), type: "file", src: text(r.fileName), ...(text(r.fileMime) ? { contentType: text(r.fileMime) } : {}), ...off(r) }
          : { key: text(r.key), value: text(r.value), type: "text", ...off(r) },
      ),
    };
  }
  if (type === "graphql") {
    const query = text(req.graphQlQuery);
    if (query === "") return null;
    const operationName = text(req.graphQlOperationName);
    return {
      mode: "graphql",
      graphql: {
        query,
        variables: text(req.graphQlVariables) || "{}",
        ...(operationName.trim() ? { operationName } : {}),
      },
    };
  }
  const raw = text(req.body);
  if (raw === "") return null;
  const language = type === "json" ? "json" : (LANGUAGE[text(req.rawMime).toLowerCase()] ?? "text");
  return { mode: "raw", raw, options: { raw: { language } } };
}
