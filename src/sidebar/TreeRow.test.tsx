import { act, cleanup, render } from "@testing-library/react";
import { memo } from "react";
import { afterEach, expect, it, vi } from "vitest";
import { ApiContext, type ApiValue } from "../connection/services";
import { clearQuery, setQuery } from "../search/searchStore";
import { hydrateExpansion } from "../tree/expansion";
import { clearSelection, selectOnly } from "../tree/selection";
import { getActiveIds, resetActiveIds, setActiveIds } from "../workspace/activeIds";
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
  act(() => {
    clearQuery();
    clearSelection();
    resetActiveIds();
  });
  cleanup();
  toolbars.clear();
});

function mountShop() {
  const store = createWorkspaceStore();
  const requests = Array.from({ length: 12 }, (_, i) => ({ id: `r${i}`, type: "request", name: i % 2 ? `Odd ${i}` : `Even ${i}`, method: "GET", endpoint: `/r/${i}` }));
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
  return store;
}

const row = (id: string) => document.querySelector<HTMLElement>(`[data-tree-id="${id}"]`);

it("a row's place that shows another node after the filter updates in place and acts on the node it shows now", () => {
  const store = mountShop();
  // r0 is being renamed when the filter moves r1 into its place.
  act(() => toolbars.get("r0")!.props.onRename());
  expect(row("r0")!.querySelector("input")).not.toBeNull();
  const place = row("r0")!;
  const top = place.style.transform;

  act(() => setQuery("odd"));
  expect(row("r0")).toBeNull();
  expect(row("r1")).toBe(place);
  expect(place.style.transform).toBe(top);
  expect(place.querySelector("input")).toBeNull();
  expect(place.textContent).toContain("Odd 1");
  expect(toolbars.get("r1")!.props.nodeId).toBe("r1");

  // Renamed elsewhere, then renamed from the toolbar: the field starts from the new name.
  act(() => store.update("r11", { name: "Odd eleven" }));
  act(() => toolbars.get("r11")!.props.onRename());
  expect(row("r11")!.querySelector("input")!.value).toBe("Odd eleven");

  // Back to the full list: r0's place is r0's again, not in rename, and a click opens r0.
  act(() => clearQuery());
  expect(row("r0")!.querySelector("input")).toBeNull();
  act(() => row("r0")!.click());
  expect(getActiveIds().request).toBe("r0");
});

it("a row's place listens to the node it shows now, and only to what the row shows", () => {
  const store = mountShop();
  const place = row("r0")!;
  act(() => setQuery("odd"));
  expect(row("r1")).toBe(place);

  // The node it shows now reaches it; the one it showed before no longer does.
  act(() => selectOnly("r1"));
  expect(place.classList.contains("selected")).toBe(true);
  act(() => setActiveIds({ request: "r1", focusId: "r1" }));
  expect(place.classList.contains("active")).toBe(true);
  expect(place.classList.contains("kb-cursor")).toBe(true);
  act(() => selectOnly("r0"));
  expect(place.classList.contains("selected")).toBe(false);

  // An edit of a field the row does not show leaves it alone; a rename repaints it.
  const renders = toolbars.get("r1")!.renders;
  act(() => store.update("r1", { endpoint: "/elsewhere" }));
  expect(toolbars.get("r1")!.renders).toBe(renders);
  act(() => store.update("r1", { name: "Odd one" }));
  expect(place.textContent).toContain("Odd one");
});
