import { defineConfig } from "vitest/config";

// The end-to-end suite drives the real program; it needs a display and a built binary.
export default defineConfig({
  test: {
    include: ["e2e/**/*.e2e.ts"],
    environment: "node",
    testTimeout: 60000,
    hookTimeout: 60000,
    fileParallelism: false,
  },
});
