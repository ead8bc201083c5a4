import { afterEach, describe, expect, it } from "vitest";
import { loadHosts } from "./hosts";
import { migrateConn, workspacesListUrl } from "./model";
import { fletchPost } from "./transport";
import { installFakeShell } from "../testing/fakeShell";

afterEach(() => localStorage.clear());

describe("connection record", () => {
  it.each<[unknown, Record<string, unknown>]>([
    [null, { mode: "local", label: "Local", remoteBackend: "rest" }],
    [[1], { mode: "local" }],
    [{ mode: "cloud", label: "Mine", extra: 1 }, { mode: "local", label: "Mine", extra: 1 }],
    [{ mode: "remote", remoteBackend: "graphql" }, { mode: "remote", remoteBackend: "rest" }],
    [{ mode: "remote", remoteBackend: "php" }, { mode: "remote", remoteBackend: "php" }],
  ])("migrates %j", (stored, expected) => {
    expect(migrateConn(stored)).toMatchObject(expected);
  });

  it("knows which connections have a workspace list", () => {
    expect(workspacesListUrl(migrateConn(null))).toBe("/api/local/workspaces");
    expect(workspacesListUrl(migrateConn({ mode: "remote", remoteBackend: "php" }))).toBe("/api/remote/workspaces");
    expect(workspacesListUrl(migrateConn({ mode: "remote" }))).toBeNull();
  });

  it("reads saved hosts with a normalised backend", () => {
    localStorage.setItem("mirevox.hosts", JSON.stringify([{ url: "a", backend: "php" }, { url: "b", backend: "x" }, 3]));
    expect(loadHosts()).toEqual([
      { url: "a", backend: "php" },
      { url: "b", backend: "rest" },
    ]);
    localStorage.setItem("mirevox.hosts", '{"a":1}');
    expect(loadHosts()).toEqual([]);
  });

  it("hands a refused save to the save path as status 400 with the native text", async () => {
    const shell = installFakeShell();
    shell.on("local_data_save", () => Promise.reject("Invalid workspace or payload"));
    const res = await fletchPost(migrateConn(null), { localWorkspaceId: "" }, []);
    expect(res.status).toBe(400);
    expect(await res.json()).toEqual({ error: "Invalid workspace or payload" });
    expect(shell.calls[0].args.workspaceId).toBeNull();
    shell.uninstall();
  });
});
