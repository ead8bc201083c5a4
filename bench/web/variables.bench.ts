// Variables at send time and the usage index after a keystroke.
// Targets: buildScopeMap + interpolateRequest + interpolateAuth of 100 references ≤ 1 ms;
// the ten-fold chain bounded; one index refresh after a keystroke in 10,000 requests.
import { bench, describe } from "vitest";
import { buildScopeMap, interpolateAuth, interpolateRequest } from "../../src/variables/resolve";
import { interpolate } from "../../src/variables/syntax";
import { createUsageIndex } from "../../src/variables/usageIndex";
import { createUsageUpkeep } from "../../src/variables/usageUpkeep";
import { createWorkspaceStore } from "../../src/workspace/store";
import { bigWorkspace } from "./fixture";

const vars = (prefix: string, n: number) => Array.from({ length: n }, (_, i) => ({ id: `${prefix}${i}`, name: `${prefix}${i}`, value: `value-${prefix}-${i}` }));
const globals = vars("g", 500);
const project = { variables: vars("p", 100) };
const request = {
  variables: vars("r", 20),
  endpoint: "https://{{g1}}/{{p2}}/{{r3}}",
  body: Array.from({ length: 60 }, (_, i) => `"k${i}": "{{g${i * 7}}}"`).join(",\n"),
  headers: Array.from({ length: 20 }, (_, i) => ({ key: `X-${i}`, value: `{{p${i}}}` })),
  params: Array.from({ length: 17 }, (_, i) => ({ key: `q${i}`, value: `{{r${i}}}` })),
};
const auth = { authType: "bearer", value: "{{g499}}", username: "{{p99}}" };

describe("send-time expansion: 500 global, 100 project, 20 request variables, 100 references (target: ≤ 1 ms)", () => {
  bench("buildScopeMap + interpolateRequest + interpolateAuth", () => {
    const map = buildScopeMap(globals, project, request);
    interpolateRequest(request, map);
    interpolateAuth(auth, map);
  });
});

const chain = new Map<string, string>();
for (let i = 1; i < 10; i += 1) chain.set(`a${i}`, `{{a${i + 1}}}`.repeat(10));
chain.set("a10", "0123456789");

describe("ten-fold chain (10^10 characters unbounded)", () => {
  bench("interpolate('{{a1}}'), bounded", () => {
    interpolate("{{a1}}", (n) => chain.get(n) ?? null);
  });
});

const store = createWorkspaceStore();
store.replaceAll(bigWorkspace());
const index = createUsageIndex();
const upkeep = createUsageUpkeep({ store, index, getGlobals: () => globals, onChange: () => {} });
upkeep.rebuild();
const id = store.getChildIds(store.getChildIds(store.getProjectIds()[0])[0])[0];
const original = String(store.getNode(id)!.body);
let n = 0;

describe("usage index refresh after one keystroke in a 10,000-request workspace", () => {
  bench("store.update + one refresh pass", () => {
    n += 1;
    store.update(id, { body: `${original}{{v${n % 50}}}` });
    upkeep.schedule();
    upkeep.flush();
  });
  bench("full rebuild (workspace load)", () => {
    upkeep.rebuild();
  });
});
