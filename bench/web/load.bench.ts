// Loading a 10,000-request workspace (about 10 MB) into the store: parse, normalise, and
// replaceAll with baselines. Target on the development machine: ≤ 250 ms.
import { bench, describe } from "vitest";
import { createWorkspaceStore } from "../../src/workspace/store";
import { bigWorkspace } from "./fixture";

const text = JSON.stringify(bigWorkspace());
console.log(`workspace text: ${(text.length / 1048576).toFixed(1)} MiB, 10,000 requests`);

describe("load (target: ≤ 250 ms)", () => {
  bench("JSON.parse alone (reference: what the bridge spends anyway)", () => {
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
