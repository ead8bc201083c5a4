// The documents of one import: each parser kind runs at most once, and only when asked.
import { JSON_SCHEMA, load } from "js-yaml";

export const PARSER = { JSON: "json", TEXT: "text", DATA: "data" } as const;
export type ParserKind = (typeof PARSER)[keyof typeof PARSER];

export interface Documents {
  text: string;
  json(): unknown;
  data(): unknown;
  get(kind: string): unknown;
  /** The JSON parser's message when the text was plainly meant as JSON and does not parse. */
  jsonError(): string | null;
  /** The YAML parser's reason when YAML ran and failed. */
  yamlError(): string | null;
}

function isMapOrSequence(value: unknown): boolean {
  return typeof value === "object" && value !== null;
}

function yamlReason(err: unknown): string {
  const e = err as { reason?: unknown; mark?: { line?: unknown; column?: unknown }; message?: unknown };
  const reason = typeof e?.reason === "string" && e.reason ? e.reason : typeof e?.message === "string" ? e.message : "invalid YAML";
  const line = typeof e?.mark?.line === "number" ? e.mark.line + 1 : null;
  const column = typeof e?.mark?.column === "number" ? e.mark.column + 1 : null;
  return line !== null ? `${reason} at line ${line}, column ${column}` : reason;
}

export function createDocuments(raw: string): Documents {
  const text = raw.charCodeAt(0) === 0xfeff ? raw.slice(1) : raw;
  let jsonDone = false;
  let jsonValue: unknown = null;
  let jsonMessage: string | null = null;
  let dataDone = false;
  let dataValue: unknown = null;
  let yamlMessage: string | null = null;

  function json(): unknown {
    if (!jsonDone) {
      jsonDone = true;
      try {
        jsonValue = JSON.parse(text);
      } catch (err) {
        jsonValue = null;
        jsonMessage = err instanceof Error && err.message ? err.message : "invalid JSON";
      }
    }
    return jsonValue;
  }

  function data(): unknown {
    if (!dataDone) {
      dataDone = true;
      const fromJson = json();
      if (fromJson !== null) {
        dataValue = fromJson;
      } else {
        try {
          const parsed = load(text, { schema: JSON_SCHEMA });
          // YAML reads nearly any prose as a scalar: only a map or a sequence is a document.
          dataValue = isMapOrSequence(parsed) ? parsed : null;
        } catch (err) {
          dataValue = null;
          yamlMessage = yamlReason(err);
        }
      }
    }
    return dataValue;
  }

  return {
    text,
    json,
    data,
    get(kind) {
      if (kind === PARSER.TEXT) return text;
      if (kind === PARSER.DATA) return data();
      return json();
    },
    jsonError() {
      if (!/^\s*[[{]/.test(text)) return null;
      json();
      return jsonMessage;
    },
    yamlError: () => yamlMessage,
  };
}
