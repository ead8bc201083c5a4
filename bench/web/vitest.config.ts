import { defineConfig } from "vitest/config";

// Benchmarks of the web side's workspace core; run with `npm run bench:web`.
export default defineConfig({
  test: {
    root: new URL("../..", import.meta.url).pathname,
    environment: "node",
    benchmark: { include: ["bench/web/**/*.bench.ts"] },
  },
});
