// Whether a string is still reachable on the heap, decided on a heap snapshot (which
// collects first): exact and free of timing.
import { getHeapSnapshot } from "node:v8";

// The test page's own caches, which a browser does not have: the selector engine keeps the
// last matches, and the style sheet list keeps sheets of removed style elements.
const PAGE_CACHES = new Set(["#domSelector", "_styleSheets"]);

/**
 * Whether a string containing `needle` is reachable from the heap's roots other than through
 * weak links or the test page's caches. The needle is kept as bytes, off the heap, so the
 * search never finds itself; a snapshot (taken after a full collection) names a string by
 * its first 1 KiB.
 */
export async function heapRetains(needle: Buffer): Promise<boolean> {
  const parts: Buffer[] = [];
  for await (const chunk of getHeapSnapshot()) parts.push(chunk as Buffer);
  const snap = JSON.parse(Buffer.concat(parts).toString("utf8")) as {
    snapshot: { meta: { node_fields: string[]; edge_fields: string[]; node_types: [string[]]; edge_types: [string[]] } };
    nodes: number[];
    edges: number[];
    strings: string[];
  };
  const { meta } = snap.snapshot;
  const nodeWidth = meta.node_fields.length;
  const edgeWidth = meta.edge_fields.length;
  const [nodeName, nodeType, edgeCount] = ["name", "type", "edge_count"].map((f) => meta.node_fields.indexOf(f));
  const [edgeType, edgeName, edgeTo] = ["type", "name_or_index", "to_node"].map((f) => meta.edge_fields.indexOf(f));
  const weak = meta.edge_types[0].indexOf("weak");
  const named = new Set(["context", "property", "internal", "shortcut"].map((f) => meta.edge_types[0].indexOf(f)));
  const text = needle.toString();
  const count = snap.nodes.length / nodeWidth;
  const firstEdge = new Uint32Array(count + 1);
  for (let i = 0; i < count; i += 1) firstEdge[i + 1] = firstEdge[i] + snap.nodes[i * nodeWidth + edgeCount] * edgeWidth;
  const seen = new Uint8Array(count);
  const queue = [0];
  seen[0] = 1;
  while (queue.length > 0) {
    const node = queue.pop()!;
    if (meta.node_types[0][snap.nodes[node * nodeWidth + nodeType]].includes("string") && snap.strings[snap.nodes[node * nodeWidth + nodeName]].includes(text)) return true;
    for (let e = firstEdge[node]; e < firstEdge[node + 1]; e += edgeWidth) {
      const type = snap.edges[e + edgeType];
      if (type === weak || (named.has(type) && PAGE_CACHES.has(snap.strings[snap.edges[e + edgeName]]))) continue;
      const to = snap.edges[e + edgeTo] / nodeWidth;
      if (!seen[to]) {
        seen[to] = 1;
        queue.push(to);
      }
    }
  }
  return false;
}
