// The worker's answer as many short JSON texts instead of one long one, so that the page can
// turn it back into objects a few at a time, letting frames paint in between.
import type { WorkspaceNode } from "../workspace/model";

/** A node whose text is longer than this goes as its own head and its children, each apart: a few
 * milliseconds of parsing each, and few enough strings that the message itself stays short. */
const PIECE_CHARS = 256 * 1024;
/** The page's time per turn before it lets a frame paint. */
const TURN_MS = 8;

/**
 * `head` is the answer with no nodes; `pieces` the nodes in pre-order, and `shape[i]` says
 * what `pieces[i]` is: -1 a whole node, n ≥ 0 a node whose `children` are the next n subtrees.
 */
export interface AnswerPieces<T> {
  head: string;
  pieces: string[];
  shape: number[];
  /** Only carries the type along. */
  readonly __of?: T;
}

// Stands for a node's children in its head's text, so that each child is made into text once:
// a large node's own text is never made only to learn that it is too long.
const CHILDREN_MARK = "\u0000children\u0000";
const MARK_TEXT = JSON.stringify(CHILDREN_MARK);

/** A node as one text, or (too long for one) its head and its children apart. */
type Cut = string | { head: string; children: Cut[] };

const isLeaf = (child: unknown) =>
  child === null || typeof child !== "object" || !Array.isArray((child as WorkspaceNode).children) || (child as WorkspaceNode).children!.length === 0;

function cut(node: WorkspaceNode): Cut {
  const children = node.children;
  if (!Array.isArray(children) || children.length === 0) return JSON.stringify(node);
  // A folder of requests that its first one says is short enough is written in one call, not
  // request by request. Should it still be too long, its requests are written again, each apart.
  if (children.every(isLeaf) && (JSON.stringify(children[0]) ?? "").length * children.length <= PIECE_CHARS) {
    const whole = JSON.stringify(node);
    if (whole.length <= PIECE_CHARS) return whole;
  }
  const parts = children.map(cutChild);
  const marked = JSON.stringify({ ...node, children: CHILDREN_MARK });
  const at = marked.indexOf(MARK_TEXT);
  // A value holding the mark's own text: the plain way.
  if (at < 0 || marked.indexOf(MARK_TEXT, at + 1) >= 0) return cutPlainly(node);
  const before = marked.slice(0, at);
  const after = marked.slice(at + MARK_TEXT.length);
  if (parts.every((p) => typeof p === "string")) {
    let length = before.length + after.length + parts.length + 1;
    for (const p of parts) length += (p as string).length;
    if (length <= PIECE_CHARS) return `${before}[${parts.join(",")}]${after}`;
  }
  return { head: `${before}[]${after}`, children: parts };
}

function cutPlainly(node: WorkspaceNode): Cut {
  const whole = JSON.stringify(node);
  const children = node.children!;
  if (whole.length <= PIECE_CHARS) return whole;
  return { head: JSON.stringify({ ...node, children: [] }), children: children.map(cutChild) };
}

// As an array's item: what is not a node is its own text.
function cutChild(child: unknown): Cut {
  return child !== null && typeof child === "object" ? cut(child as WorkspaceNode) : (JSON.stringify(child) ?? "null");
}

export function splitAnswer<T extends { nodes: WorkspaceNode[] }>(answer: T): AnswerPieces<T> {
  const pieces: string[] = [];
  const shape: number[] = [];
  const add = (part: Cut) => {
    if (typeof part === "string") {
      pieces.push(part);
      shape.push(-1);
      return;
    }
    // An empty list in the head keeps `children` where it stood among the node's keys.
    pieces.push(part.head);
    shape.push(part.children.length);
    for (const child of part.children) add(child);
  };
  for (const node of answer.nodes) add(cut(node));
  return { head: JSON.stringify({ ...answer, nodes: [] }), pieces, shape };
}

const nextTurn = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/** Rebuilds what `splitAnswer` took apart, yielding to the page every few milliseconds. */
export async function joinAnswer<T extends { nodes: WorkspaceNode[] }>(answer: AnswerPieces<T>): Promise<T> {
  const result = JSON.parse(answer.head) as T;
  const open: { node: WorkspaceNode; left: number }[] = [];
  let turn = performance.now();
  for (let i = 0; i < answer.pieces.length; i++) {
    if (performance.now() - turn > TURN_MS) {
      await nextTurn();
      turn = performance.now();
    }
    const node = JSON.parse(answer.pieces[i]) as WorkspaceNode;
    const parent = open.at(-1);
    if (parent) {
      parent.node.children!.push(node);
      parent.left--;
    } else {
      result.nodes.push(node);
    }
    if (answer.shape[i] > 0) open.push({ node, left: answer.shape[i] });
    while (open.length > 0 && open.at(-1)!.left === 0) open.pop();
  }
  if (open.length > 0) throw new Error("The import's answer arrived incomplete.");
  return result;
}
