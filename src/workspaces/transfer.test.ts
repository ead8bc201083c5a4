import { describe, expect, it, vi } from "vitest";
import "./texts";
import type { WorkspaceNode } from "../workspace/model";

const api = vi.hoisted(() => ({ getWorkspaceProjects: vi.fn(), saveInactiveWorkspaceProjects: vi.fn() }));
vi.mock("../connection/api", async (original) => ({ ...(await original<typeof import("../connection/api")>()), ...api }));
const files = vi.hoisted(() => ({ openImportFile: vi.fn() }));
vi.mock("../transfer/files", async (original) => ({ ...(await original<typeof import("../transfer/files")>()), ...files }));

const { importedName, projectsFromImport, registryTransfer } = await import("./transfer");

const node = (type: string, name: string) => ({ id: `${type}-${name}`, type, name, children: [] }) as unknown as WorkspaceNode;
const result = (scope: string, nodes: WorkspaceNode[]) => ({ formatId: "x", formatLabel: "Mirevox", scope, nodes, warnings: [], nodeCount: nodes.length }) as never;

describe("imports on the Workspaces page", () => {
  it("gathers loose folders and requests into one Imported project after the projects", () => {
    const out = projectsFromImport({ nodes: [node("request", "a"), node("project", "P"), node("folder", "f")] });
    expect(out.map((p) => [p.type, p.name])).toEqual([
      ["project", "P"],
      ["project", "Imported"],
    ]);
    expect((out[1].children ?? []).map((c) => c.name)).toEqual(["a", "f"]);
  });

  it.each([
    ["project", [node("project", "Shop")], [], "Shop"],
    ["workspace", [node("project", "Shop")], [], "Imported from Mirevox"],
    ["request", [node("request", "curl")], ["imported from mirevox"], "Imported from Mirevox 2"],
  ])("names a %s import", (scope, nodes, taken, name) => {
    expect(importedName(result(scope, nodes), taken)).toBe(name);
  });

  it("appends to another workspace on disk and never to the open one through it", async () => {
    files.openImportFile.mockResolvedValue({ status: "ok", text: "curl https://x.io/a" });
    api.getWorkspaceProjects.mockResolvedValue([node("project", "Old")]);
    const importFromText = vi.fn();
    await registryTransfer.importInto("w2", { id: "w1", importFromText });
    const [id, tree, openId] = api.saveInactiveWorkspaceProjects.mock.calls[0];
    expect([id, openId]).toEqual(["w2", "w1"]);
    expect(tree.map((p: WorkspaceNode) => p.name)).toEqual(["Old", "Imported"]);
    expect(importFromText).not.toHaveBeenCalled();

    importFromText.mockResolvedValue({ warnings: ["w"], nodeCount: 1 });
    await expect(registryTransfer.importInto("w1", { id: "w1", importFromText })).resolves.toEqual({ warnings: ["w"], nodeCount: 1 });
    expect(importFromText).toHaveBeenCalledWith("curl https://x.io/a");
  });
});
