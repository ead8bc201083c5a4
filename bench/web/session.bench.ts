// Collecting the session document with 20 open tabs and 5 dirty requests (one with a 1 MB
// body): bounded by tabs, drafts and dirty requests, so the same at 500 and 10,000 requests.
import { bench, describe } from "vitest";
import { collect } from "../../src/session/snapshot";
import { hydrateSession } from "../../src/session/store";
import { createWorkspaceStore, type WorkspaceStore } from "../../src/workspace/store";
import { bigWorkspace } from "./fixture";

type Tree = { children?: Tree[]; id: string };

function workspace(perFolder: number): unknown[] {
  const tree = bigWorkspace() as Tree[];
  for (const project of tree) for (const folder of project.children ?? []) folder.children = (folder.children ?? []).slice(0, perFolder);
  return tree;
}

function prepared(perFolder: number): WorkspaceStore {
  const store = createWorkspaceStore();
  store.replaceAll(workspace(perFolder));
  const requests: string[] = [];
  for (const p of store.getProjectIds()) for (const f of store.getChildIds(p)) requests.push(...store.getChildIds(f));
  const open = requests.filter((_, i) => i % 7 === 0).slice(0, 20);
  hydrateSession({
    openTabs: open.map((id) => ({ id, requestId: id, projectId: store.getProjectIdOf(id), name: "", method: "GET" })),
    activeTabId: open[0],
    tabUi: Object.fromEntries(open.map((id) => [id, { subTab: "body" }])),
    responseMeta: Object.fromEntries(open.map((id) => [id, { status: 200, elapsed: 10, headers: [["content-type", "application/json"]] }])),
  });
  store.update(open[0], { body: "x".repeat(1024 * 1024) });
  for (const id of open.slice(1, 5)) store.update(id, { name: `edited ${id}` });
  const size = JSON.stringify(collect(store)).length;
  console.log(`${requests.length} requests: session document ${(size / 1024).toFixed(0)} KiB`);
  return store;
}

const small = prepared(5);
const big = prepared(100);

describe("collect with 20 tabs and 5 dirty requests (one 1 MB body)", () => {
  bench("500-request workspace", () => {
    collect(small);
  });
  bench("10,000-request workspace", () => {
    collect(big);
  });
  bench("10,000-request workspace + JSON text", () => {
    JSON.stringify(collect(big));
  });
});
