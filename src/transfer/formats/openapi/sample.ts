// Example values from schemas: the author's own words first, plain placeholders after.
// Sampling is bounded in depth, width, text and steps: recursive schemas and shared YAML
// nodes multiply, and a small document can describe an enormous value. Never by the clock:
// the same document must import the same way on a slow machine.
import { isObject, type Resolver } from "./refs";

export const MAX_DEPTH = 8;
export const MAX_PROPERTIES = 60;
export const MAX_ARRAY_ITEMS = 1;
/** Most text one sampled value may reach. */
export const MAX_SAMPLE_CHARS = 256 * 1024;
/** Most steps (schemas visited, entries written) one sampled value may take. */
export const MAX_SAMPLE_STEPS = 100_000;
/** Deepest an author's example is copied. */
const MAX_EXAMPLE_DEPTH = 64;

export interface SampleLimits {
  chars: number;
  /** Set when the value was cut short. */
  truncated: boolean;
  steps: number;
}

export function createSampleLimits(): SampleLimits {
  return { chars: 0, truncated: false, steps: 0 };
}

/** Counts one step; false once the value has taken all it may. */
function step(limits: SampleLimits): boolean {
  limits.steps += 1;
  if (limits.steps > MAX_SAMPLE_STEPS) limits.truncated = true;
  return !limits.truncated;
}

/** Charges the text of one entry at a nesting depth (its indented line); false once the value must stop growing. */
function charge(limits: SampleLimits, chars: number, depth = 0): boolean {
  if (limits.truncated) return false;
  limits.chars += chars + 2 * depth + 1;
  if (limits.chars > MAX_SAMPLE_CHARS) limits.truncated = true;
  return step(limits);
}

function scalarCost(value: unknown): number {
  return typeof value === "string" ? value.length + 2 : 6;
}

/** A copy of an author's value, within the limits (YAML aliases share nodes; copying expands them). */
export function boundedCopy(value: unknown, limits: SampleLimits, depth = 0): unknown {
  if (typeof value !== "object" || value === null) {
    return charge(limits, scalarCost(value), depth) ? value : undefined;
  }
  if (depth > MAX_EXAMPLE_DEPTH) {
    limits.truncated = true;
    return undefined;
  }
  if (Array.isArray(value)) {
    const out: unknown[] = [];
    if (!charge(limits, 2, depth)) return out;
    for (const item of value) {
      const copy = boundedCopy(item, limits, depth + 1);
      if (limits.truncated) break;
      out.push(copy ?? null);
    }
    return out;
  }
  const out: Record<string, unknown> = {};
  if (!charge(limits, 2, depth)) return out;
  for (const key of Object.keys(value)) {
    if (!charge(limits, key.length + 3, depth)) break;
    const copy = boundedCopy((value as Record<string, unknown>)[key], limits, depth + 1);
    if (limits.truncated) break;
    out[key] = copy;
  }
  return out;
}

function typeOf(schema: Record<string, unknown>): string | undefined {
  const t = schema.type;
  if (Array.isArray(t)) return t.find((x) => x !== "null") as string | undefined;
  if (typeof t === "string") return t;
  if (isObject(schema.properties) || schema.additionalProperties !== undefined) return "object";
  if (schema.items !== undefined) return "array";
  return undefined;
}

export function sampleFromSchema(
  input: unknown,
  resolver: Resolver,
  limits: SampleLimits,
  depth = 0,
  chain: readonly string[] = [],
): unknown {
  if (limits.truncated || !step(limits)) return undefined;
  const r = resolver.resolve(input, chain);
  const schema = r.value;
  if (!isObject(schema) || depth > MAX_DEPTH) return undefined;
  if (schema.example !== undefined) return boundedCopy(schema.example, limits);
  if (isObject(schema.examples)) {
    const first = Object.keys(schema.examples)[0];
    if (first !== undefined) {
      const entry = resolver.resolve(schema.examples[first], r.chain).value;
      if (isObject(entry) && "value" in entry) return boundedCopy(entry.value, limits);
      if (entry !== undefined && entry !== null && entry !== "") return boundedCopy(entry, limits);
    }
  }
  if (schema.default !== undefined) return boundedCopy(schema.default, limits);
  if (Array.isArray(schema.enum) && schema.enum.length > 0) return boundedCopy(schema.enum[0], limits);
  if (Array.isArray(schema.allOf)) {
    const merged: Record<string, unknown> = {};
    for (const part of schema.allOf) {
      const s = sampleFromSchema(part, resolver, limits, depth + 1, r.chain);
      if (isObject(s)) Object.assign(merged, s);
    }
    return merged;
  }
  for (const key of ["oneOf", "anyOf"]) {
    const branches = schema[key];
    if (Array.isArray(branches) && branches.length > 0) return sampleFromSchema(branches[0], resolver, limits, depth + 1, r.chain);
  }
  const type = typeOf(schema);
  if (type === "object") {
    const out: Record<string, unknown> = {};
    if (!charge(limits, 2, depth)) return out;
    const props = isObject(schema.properties) ? schema.properties : {};
    for (const key of Object.keys(props).slice(0, MAX_PROPERTIES)) {
      if (!charge(limits, key.length + 3, depth)) break;
      const value = sampleFromSchema(props[key], resolver, limits, depth + 1, r.chain);
      out[key] = value === undefined ? null : value;
    }
    return out;
  }
  if (type === "array") {
    if (!charge(limits, 2, depth)) return [];
    const item = sampleFromSchema(schema.items, resolver, limits, depth + 1, r.chain);
    return item === undefined ? [] : [item].slice(0, MAX_ARRAY_ITEMS);
  }
  let value: unknown;
  if (type === "integer" || type === "number") value = 0;
  else if (type === "boolean") value = false;
  else if (type === "null") value = null;
  else if (type === "string" || type === undefined) {
    const format = typeof schema.format === "string" ? schema.format : "";
    value =
      format === "date-time"
        ? "1970-01-01T00:00:00Z"
        : format === "date"
          ? "1970-01-01"
          : format === "uuid"
            ? "00000000-0000-0000-0000-000000000000"
            : format === "byte" || format === "binary"
              ? ""
              : "string";
  } else return undefined;
  return charge(limits, scalarCost(value), depth) ? value : undefined;
}
