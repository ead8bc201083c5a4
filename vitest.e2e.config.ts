import { defineConfig } from "vitest/config";

// The end-to-end suite drives the real program; it needs a display and a built binary.
export default defineConfig({
  test: {
    include: ["e2e/**/*.e2e.ts"],
    environment: "node",
    // Tests wait for what the page does, never for a time; these bounds only stop a hang, and
    // sit well past what a machine many times busier than an idle one takes.
    testTimeout: 180000,
    hookTimeout: 180000,
    fileParallelism: false,
  },
});
