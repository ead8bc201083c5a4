// The dirty check of one keystroke on a request with a 100 KB body, in a 10,000-request
// workspace. Target: ≤ 1 ms.
import { bench, describe } from "vitest";
import { createWorkspaceStore } from "../../src/workspace/store";
import { BIG_BODY_CHARS, bigWorkspace } from "./fixture";

const store = createWorkspaceStore();
store.replaceAll(bigWorkspace());
const id = store.getChildIds(store.getChildIds(store.getProjectIds()[0])[0])[0];
const original = String(store.getNode(id)!.body);
let n = 0;

describe(`dirty check of one keystroke on a ${BIG_BODY_CHARS / 1024} KB body (target: ≤ 1 ms)`, () => {
  bench("store.update(body + one character)", () => {
    n += 1;
    store.update(id, { body: original + String.fromCharCode(97 + (n % 26)) });
  });
});
