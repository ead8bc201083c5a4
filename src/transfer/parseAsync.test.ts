import { afterEach, describe, expect, it, vi } from "vitest";

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
  vi.resetModules();
});

const bigCurl = `curl https://x.io/a -H 'X-Pad: ${"p".repeat(70 * 1024)}'`;

describe("parse off the page", () => {
  it("falls back to the page when the worker never starts", async () => {
    vi.useFakeTimers();
    const terminate = vi.fn();
    vi.stubGlobal(
      "Worker",
      class {
        onmessage = null;
        onerror = null;
        postMessage() {}
        terminate = terminate;
      },
    );
    const { parseImportAsync } = await import("./parseAsync");
    const pending = parseImportAsync(bigCurl);
    await vi.advanceTimersByTimeAsync(5000);
    const result = await pending;
    expect(result.formatId).toBe("curl");
    expect(terminate).toHaveBeenCalled();
  });

  it("gives a worker's error back as the same transfer error", async () => {
    vi.stubGlobal(
      "Worker",
      class {
        onmessage: ((e: MessageEvent) => void) | null = null;
        onerror = null;
        postMessage(data: { id: number }) {
          queueMicrotask(() =>
            this.onmessage?.({ data: { id: data.id, ok: false, error: { code: "unrecognized", message: "x", details: { key: "transfer.errors.unrecognized" } } } } as MessageEvent),
          );
        }
        terminate() {}
      },
    );
    const { parseImportAsync } = await import("./parseAsync");
    await expect(parseImportAsync(" ".repeat(70 * 1024))).rejects.toMatchObject({
      code: "unrecognized",
      message: "Unrecognized file. Expected a Mirevox export or a Postman collection.",
    });
  });
});
