import { describe, expect, it, vi } from "vitest";

const shell = vi.hoisted(() => ({ answer: null as string | null, calls: [] as unknown[] }));
vi.mock("../desktopBackend", async (original) => ({
  ...(await original<typeof import("../desktopBackend")>()),
  desktopInvoke: vi.fn(async (cmd: string, args: unknown) => {
    shell.calls.push([cmd, args]);
    return shell.answer;
  }),
}));

import { openImport } from "./files";

describe("openImport", () => {
  it("asks for a file with the readable extensions and parses the chosen one", async () => {
    shell.answer = "curl https://x.test/a";
    const result = await openImport();
    expect(shell.calls[0]).toEqual(["open_json_import", { extensions: ["json", "yaml", "yml", "sh", "curl", "txt"] }]);
    expect(result).toMatchObject({ formatId: "curl" });
  });

  it("answers cancelled when no file is chosen", async () => {
    shell.answer = null;
    expect(await openImport({ formatId: "postman" })).toEqual({ status: "cancelled" });
  });
});
