// Serialising a whole-tree save of a 10,000-request workspace (target: ≤ 60 ms), and what
// a change-set save of one edited request takes from the store instead.
import { bench, describe } from "vitest";
import { createWorkspaceStore } from "../../src/workspace/store";
import { bigWorkspace } from "./fixture";

const store = createWorkspaceStore();
store.replaceAll(bigWorkspace());
const folder = store.getChildIds(store.getProjectIds()[0])[0];
store.update(store.getChildIds(folder)[1], { name: "held back" });

describe("whole-tree save (target: ≤ 60 ms)", () => {
  bench("serializeForSave(null)", () => {
    store.serializeForSave(null);
  });
  bench("serializeForSave([]) with one held-back edit (a structural save)", () => {
    store.serializeForSave([]);
  });
  bench("serializeForSave(null) + JSON text (what crossing the bridge adds)", () => {
    JSON.stringify(store.serializeForSave(null));
  });
  bench("captureBaselines from the written tree after a save of everything", () => {
    store.captureBaselines(null, store.serializeForSave(null));
  });
});

describe("change-set save of one edited request", () => {
  const edited = store.getChildIds(folder)[2];
  let n = 0;
  bench("edit, collectChanges([id]) + JSON text, captureBaselines, settleChanges", () => {
    store.update(edited, { body: `edit ${n++}` });
    const pending = store.collectChanges([edited]);
    JSON.stringify(pending.changes);
    store.captureBaselines([edited], pending.written);
    store.settleChanges(pending);
  });
});
