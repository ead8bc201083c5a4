import { beforeEach, describe, expect, it, vi } from "vitest";
import "./texts";
import { countTree, uniqueName } from "./content";

const api = vi.hoisted(() => ({
  createWorkspace: vi.fn(),
  createWorkspaceWithContent: vi.fn(),
  getWorkspaceProjects: vi.fn(),
  getWorkspaceGlobals: vi.fn(),
}));
vi.mock("../connection/api", async (original) => ({ ...(await original<typeof import("../connection/api")>()), ...api }));

const { createOperationGate, createWorkspaceOps } = await import("./manager");

describe("uniqueName", () => {
  it.each([
    ["Default", ["default "], "Default 2"],
    ["Default", ["default ", "Default 2"], "Default 3"],
    ["  ", [], "Untitled"],
    ["API (copy)", ["API", "API (copy)"], "API (copy) 2"],
    ["Fresh", ["API"], "Fresh"],
  ])("%j with %j gives %j", (base, taken, expected) => {
    expect(uniqueName(base, taken)).toBe(expected);
  });
});

it("counts folders and requests of a saved project at any depth", () => {
  const deep = { type: "folder", children: [{ type: "request" }, { type: "folder", children: [{ type: "request" }] }] };
  expect(countTree({ children: [deep, { type: "request" }, { type: "other", children: [] }] })).toEqual({ folders: 3, requests: 3 });
});

describe("workspace operations", () => {
  let list: { id: string; name: string }[];
  let refresh: ReturnType<typeof vi.fn<() => Promise<unknown>>>;
  const ops = () =>
    createWorkspaceOps({
      workspaces: () => list,
      activeId: () => "w1",
      switchTo: vi.fn(async () => true),
      deleteWorkspace: vi.fn(async () => undefined),
      importIntoOpen: vi.fn(),
      refresh,
      gate: createOperationGate(),
    });

  beforeEach(() => {
    list = [{ id: "w1", name: "API" }, { id: "w2", name: "API (copy)" }];
    refresh = vi.fn(async () => undefined);
    api.getWorkspaceProjects.mockResolvedValue([{ id: "p1", type: "project", name: "P", children: [{ id: "r1", type: "request", name: "R" }] }]);
    api.getWorkspaceGlobals.mockResolvedValue([{ key: "host", value: "x" }]);
    api.createWorkspaceWithContent.mockImplementation(async (name: string) => ({ id: "w3", name }));
    api.createWorkspace.mockImplementation(async (name: string) => ({ id: "w4", name }));
  });

  it("duplicates once for two quick clicks, under a unique name with fresh ids and the same globals", async () => {
    const o = ops();
    const [first, second] = await Promise.all([o.duplicate("w1"), o.duplicate("w1")]);
    expect(first).toEqual({ id: "w3", name: "API (copy) 2" });
    expect(second).toBeUndefined();
    expect(api.createWorkspaceWithContent).toHaveBeenCalledTimes(1);
    const [, , projects, globals] = api.createWorkspaceWithContent.mock.calls[0];
    expect(projects[0].id).not.toBe("p1");
    expect(projects[0].children[0].id).not.toBe("r1");
    expect(globals).toEqual([{ key: "host", value: "x" }]);
  });

  it("answers the new workspace when only the refresh after the write fails", async () => {
    refresh.mockRejectedValue(new Error("list down"));
    vi.spyOn(console, "warn").mockImplementation(() => {});
    await expect(ops().create({ name: "" })).resolves.toEqual({ id: "w4", name: "New workspace" });
  });

  it("lets a failed write reach the caller and frees the gate", async () => {
    api.createWorkspace.mockRejectedValueOnce(new Error("Invalid workspace payload"));
    const o = ops();
    await expect(o.create({ name: "x" })).rejects.toThrow("Invalid workspace payload");
    await expect(o.create({ name: "x" })).resolves.toMatchObject({ name: "x" });
  });
});
