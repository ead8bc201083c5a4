import { act, cleanup, render } from "@testing-library/react";
import { memo } from "react";
import { afterEach, expect, it, vi } from "vitest";
import { ApiContext, type ApiValue } from "../connection/services";
import { clearQuery, setQuery } from "../search/searchStore";
import { hydrateExpansion } from "../tree/expansion";
import { createWorkspaceActions } from "../workspace/actions";
import { createWorkspaceStore } from "../workspace/store";
import { WorkspaceStoreContext } from "../workspace/useWorkspace";
import type { RowActionsProps } from "./RowActions";
import { Sidebar } from "./Sidebar";

// Each row's toolbar as it was last rendered, and how often it was.
const toolbars = new Map<string, { props: RowActionsProps; renders: number }>();
vi.mock("./RowActions", () => ({
  RowActions: memo(function RowActions(props: RowActionsProps) {
    const seen = toolbars.get(props.nodeId);
    toolbars.set(props.nodeId, { props, renders: (seen?.renders ?? 0) + 1 });
    return null;
  }),
}));

afterEach(() => {
  act(() => clearQuery());
  cleanup();
  toolbars.clear();
});

it("a row that only moves leaves its action toolbar alone, whose handlers still act on the row as it is now", () => {
  const store = createWorkspaceStore();
  const requests = Array.from({ length: 12 }, (_, i) => ({ id: `r${i}`, type: "request", name: i % 2 ? `Odd ${i}` : `Even ${i}`, method: "GET" }));
  store.replaceAll([{ id: "p1", type: "project", name: "Shop", children: requests }]);
  hydrateExpansion(["p1"]);
  const actions = createWorkspaceActions({ store, sync: { persistStructure: () => {}, flushNow: vi.fn() }, canDuplicate: () => true });
  const api = { ...actions, store, connection: { mode: "local" } } as unknown as ApiValue;
  render(
    <WorkspaceStoreContext.Provider value={store}>
      <ApiContext.Provider value={api}>
        <Sidebar collapsed={false} onCollapse={() => {}} onExpand={() => {}} onOpenHistory={() => {}} onOpenVariables={() => {}} />
      </ApiContext.Provider>
    </WorkspaceStoreContext.Provider>,
  );
  const row = (id: string) => document.querySelector<HTMLElement>(`[data-tree-id="${id}"]`);
  const before = toolbars.get("r11")!.renders;
  const top = row("r11")!.style.transform;

  // Filtering to the odd rows moves r11 up; its toolbar is not drawn again.
  act(() => setQuery("odd"));
  expect(row("r0")).toBeNull();
  expect(row("r11")!.style.transform).not.toBe(top);
  expect(toolbars.get("r11")!.renders).toBe(before);

  // Renamed elsewhere, then renamed from the toolbar: the field starts from the new name.
  act(() => store.update("r11", { name: "Odd eleven" }));
  act(() => toolbars.get("r11")!.props.onRename());
  expect(row("r11")!.querySelector("input")!.value).toBe("Odd eleven");
});
