import { defineConfig } from "vitest/config";

// The import benchmark drives the real program; run with
//   MIREVOX_BIN=$PWD/native/out/release/mirevox bash scripts/with-display.sh \
//     npx vitest run --config bench/transfer/vitest.config.ts
// and the saves of a flat project against one in folders, alone, with the native steps:
//   MIREVOX_TIMINGS=1 MIREVOX_BIN=... bash scripts/with-display.sh \
//     npx vitest run --config bench/transfer/vitest.config.ts -t "flat project"
export default defineConfig({
  test: {
    root: new URL("../..", import.meta.url).pathname,
    include: ["bench/transfer/run.ts"],
    environment: "node",
    testTimeout: 600000,
    hookTimeout: 60000,
  },
});
