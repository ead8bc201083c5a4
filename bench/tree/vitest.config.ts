import { defineConfig } from "vitest/config";

// The workspace panel in the real program; run with
//   MIREVOX_BIN=$PWD/native/out/release/mirevox bash scripts/with-display.sh \
//     npx vitest run --config bench/tree/vitest.config.ts
export default defineConfig({
  test: {
    root: new URL("../..", import.meta.url).pathname,
    include: ["bench/tree/**/*.run.ts"],
    environment: "node",
    testTimeout: 600000,
    hookTimeout: 120000,
    fileParallelism: false,
  },
});
