import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installFakeShell, type FakeShell } from "../testing/fakeShell";
import { deleteWorkspace, saveInactiveWorkspaceProjects, updateWorkspace } from "./api";
import { getWorkspaceList, setWorkspaceList } from "./listStore";

let shell: FakeShell;
beforeEach(() => {
  shell = installFakeShell();
});
afterEach(() => shell.uninstall());

describe("workspace list and commands", () => {
  it("publishes frozen copies and drops entries without an id", () => {
    setWorkspaceList([{ id: "ws-a", name: "A" }, { name: "no id" }, { id: "" }, null]);
    const list = getWorkspaceList();
    expect(list.map((w) => w.id)).toEqual(["ws-a"]);
    expect(Object.isFrozen(list) && Object.isFrozen(list[0])).toBe(true);
    setWorkspaceList("nope");
    expect(getWorkspaceList()).toEqual([]);
  });

  it("refuses to write the open workspace without sending anything", async () => {
    await expect(saveInactiveWorkspaceProjects("ws-a", [], "ws-a")).rejects.toThrow(
      "Refusing to write the open workspace outside the store.",
    );
    await expect(saveInactiveWorkspaceProjects("", [], "ws-a")).rejects.toThrow();
    expect(shell.calls).toHaveLength(0);
  });

  it("sends only the fields given and turns rejections into errors with the native text", async () => {
    shell.on("local_workspace_update", (args) => ({ id: args.workspaceId, name: "kept" }));
    await updateWorkspace("ws-a", { description: "d" });
    expect(shell.calls[0].args).toEqual({ workspaceId: "ws-a", description: "d" });
    shell.on("local_workspace_delete", () => Promise.reject("Cannot delete the last workspace"));
    await expect(deleteWorkspace("ws-a")).rejects.toThrow("Cannot delete the last workspace");
  });
});
