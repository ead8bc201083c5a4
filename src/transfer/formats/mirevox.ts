// The program's own lossless envelope around canonical nodes, and the older shapes it still reads.
import { SCHEMA_VERSION, normalizeNode, normalizeWorkspace, type WorkspaceNode } from "../../workspace/model";
import { emptyError, unrecognizedError } from "../errors";
import { LIMITS, normalizeScope, type Budget, type Scope } from "../limits";
import { tooDeepError, tooManyItemsError } from "../errors";
import { formatInfo } from "../catalog";
import type { FormatDescriptor } from "../registry";

export const FORMAT_TAG = `mirevox/v${SCHEMA_VERSION}`;
const LEGACY_TAGS = ["mirevox-workspace-v1", "kelvane-workspace-v1", "mirevox-export-v1"];
const NODE_TYPES = ["workspace", "project", "folder", "request", "collection"];

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function envelopeTag(value: unknown): "current" | "legacy" | null {
  if (!isObject(value) || typeof value.format !== "string" || !("data" in value)) return null;
  if (value.format === FORMAT_TAG) return "current";
  return LEGACY_TAGS.includes(value.format) ? "legacy" : null;
}

function isBareNode(value: unknown): boolean {
  return isObject(value) && typeof value.type === "string" && NODE_TYPES.includes(value.type);
}

export function detectMirevox(json: unknown): number {
  const tag = envelopeTag(json);
  if (tag === "current") return 1;
  if (tag === "legacy") return 0.9;
  if (isBareNode(json)) return 0.6;
  if (Array.isArray(json)) return 0.3;
  return 0;
}

function unwrap(json: unknown): { scope: Scope; data: unknown } {
  if (envelopeTag(json)) {
    const env = json as Record<string, unknown>;
    const data = env.data;
    if (Array.isArray(data)) return { scope: "workspace", data };
    const declared = env.scope ?? (isObject(data) ? data.type : undefined);
    return { scope: normalizeScope(declared, "project"), data };
  }
  if (Array.isArray(json)) return { scope: "workspace", data: json };
  if (isBareNode(json)) return { scope: normalizeScope((json as Record<string, unknown>).type, "folder"), data: json };
  throw unrecognizedError();
}

const CHILD_LISTS = new Set(["children", "collections", "folders", "requests"]);
// Any value nested deeper than a tree of the deepest allowed nodes could nest is refused
// too: a node's own keys are copied and saved whole, and the native save stops at 512.
const MAX_VALUE_DEPTH = 4 * LIMITS.MAX_DEPTH;

// Normalisation recurses, so the foreign shape is measured first, without recursion: a
// hostile file meets the limits instead of the call stack.
function precheck(data: unknown): void {
  // [value, depth of the value in the document, node depth when it is a tree node, else -1]
  const stack: [unknown, number, number][] = Array.isArray(data)
    ? data.map((d) => [d, 1, 0])
    : [[data, 0, 0]];
  let count = 0;
  while (stack.length > 0) {
    const [value, valueDepth, nodeDepth] = stack.pop()!;
    if (typeof value !== "object" || value === null) continue;
    if (valueDepth > MAX_VALUE_DEPTH) throw tooDeepError(LIMITS.MAX_DEPTH);
    if (Array.isArray(value)) {
      for (const item of value) stack.push([item, valueDepth + 1, -1]);
      continue;
    }
    if (nodeDepth >= 0) {
      count += 1;
      if (count > LIMITS.MAX_NODES) throw tooManyItemsError(LIMITS.MAX_NODES);
      if (nodeDepth > LIMITS.MAX_DEPTH) throw tooDeepError(LIMITS.MAX_DEPTH);
    }
    for (const key of Object.keys(value)) {
      const child = (value as Record<string, unknown>)[key];
      if (nodeDepth >= 0 && CHILD_LISTS.has(key) && Array.isArray(child)) {
        for (const item of child) stack.push([item, valueDepth + 2, nodeDepth + 1]);
      } else {
        stack.push([child, valueDepth + 1, -1]);
      }
    }
  }
}

function charge(roots: readonly WorkspaceNode[], budget: Budget): void {
  const stack: [WorkspaceNode, number][] = roots.map((r) => [r, 0]);
  while (stack.length > 0) {
    const [node, depth] = stack.pop()!;
    budget.node();
    budget.depth(depth);
    if (Array.isArray(node.children)) for (const child of node.children) stack.push([child, depth + 1]);
  }
}

export function readMirevox(json: unknown, budget: Budget): { scope: Scope; nodes: WorkspaceNode[] } {
  const { scope, data } = unwrap(json);
  precheck(data);
  if (scope === "workspace") {
    if (!Array.isArray(data)) throw emptyError();
    const projects = normalizeWorkspace(data);
    if (projects.length === 0) throw emptyError();
    charge(projects, budget);
    return { scope: "workspace", nodes: projects };
  }
  const node = normalizeNode(data, scope);
  if (!node) throw emptyError();
  charge([node], budget);
  return { scope: normalizeScope(node.type, scope), nodes: [node] };
}

export function writeMirevox(node: unknown, scope: Scope): { name?: string; data: unknown } {
  const envelope = { format: FORMAT_TAG, scope, exportedAt: new Date().toISOString(), data: node };
  const name = scope === "workspace" || !isObject(node) ? undefined : String(node.name ?? "");
  return { name, data: envelope };
}

export const mirevoxFormat: FormatDescriptor = {
  ...formatInfo("mirevox"),
  parser: "json",
  detect: ({ json }) => detectMirevox(json),
  read: ({ json, budget }) => readMirevox(json, budget),
  write: ({ node, scope }) => writeMirevox(node, scope),
};
