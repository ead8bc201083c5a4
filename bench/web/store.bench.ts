// The workspace core on a 10,000-request workspace (about 10 MB): the load into the store,
// the serialisation of a whole-tree save, and the dirty check of one keystroke on a 100 KB body.
import { bench, describe } from "vitest";
import { createWorkspaceStore } from "../../src/workspace/store";
import { BIG_BODY_CHARS, bigWorkspace } from "./fixture";

const text = JSON.stringify(bigWorkspace());
console.log(`workspace text: ${(text.length / 1048576).toFixed(1)} MiB, 10,000 requests`);

describe("load (target: ≤ 250 ms)", () => {
  bench("JSON.parse alone (reference: what the bridge already spends)", () => {
    JSON.parse(text);
  });
  bench(
    "parse + normalise + replaceAll with baselines",
    () => {
      createWorkspaceStore().replaceAll(JSON.parse(text));
    },
    { time: 5000, warmupIterations: 3 },
  );
});

describe("whole-tree save (target: ≤ 60 ms)", () => {
  const store = createWorkspaceStore();
  store.replaceAll(JSON.parse(text));
  const second = store.getChildIds(store.getChildIds(store.getProjectIds()[0])[0])[1];
  store.update(second, { name: "held back" });

  bench("serializeForSave(null)", () => {
    store.serializeForSave(null);
  });
  bench("serializeForSave([]) with one held-back edit", () => {
    store.serializeForSave([]);
  });
  bench("serializeForSave(null) + JSON text for the bridge", () => {
    JSON.stringify(store.serializeForSave(null));
  });
  bench(
    "re-baseline after a whole-tree save (captureBaselines from the written tree)",
    () => {
      store.captureBaselines(null, store.serializeForSave(null));
    },
    { time: 2000 },
  );
});

describe(`dirty check of one keystroke on a ${BIG_BODY_CHARS / 1024} KB body (target: ≤ 1 ms)`, () => {
  const store = createWorkspaceStore();
  store.replaceAll(JSON.parse(text));
  const id = store.getChildIds(store.getChildIds(store.getProjectIds()[0])[0])[0];
  const original = String(store.getNode(id)!.body);
  let n = 0;
  bench("store.update(body + one character)", () => {
    n += 1;
    store.update(id, { body: original + String.fromCharCode(97 + (n % 26)) });
  });
});
