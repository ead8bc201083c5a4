import { defineConfig } from "vitest/config";

// The end-to-end suite drives the real program; it needs a display and a built binary.
export default defineConfig({
  test: {
    include: ["e2e/**/*.e2e.ts"],
    environment: "node",
    // Tests wait for what the page does, never for a time; these bounds only stop a hang, and
    // sit past the waits inside a test (themselves bounds for a hang, see waitFor).
    testTimeout: 600_000,
    hookTimeout: 600_000,
    fileParallelism: false,
  },
});
