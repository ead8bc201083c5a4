import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setAppSetting } from "../appSettings";
import { addEscapeLayer } from "../escapeLayers";
import { perfConsole } from "../perf";
import { LAYER } from "../layers";
import { getQuery, isSearching, setQuery } from "../search/searchStore";
import { cancelDrag } from "../tree/dragSession";
import { hydrateExpansion, isExpanded } from "../tree/expansion";
import { clearSelection, getSelection, selectOnly, setSelection } from "../tree/selection";
import { createWorkspaceActions } from "../workspace/actions";
import { getActiveIds, resetActiveIds } from "../workspace/activeIds";
import { ApiContext, type ApiValue } from "../connection/services";
import { createWorkspaceStore, type WorkspaceStore } from "../workspace/store";
import { WorkspaceStoreContext } from "../workspace/useWorkspace";
import { closeProjectDialog, getProjectDialog, openNewProjectDialog, openProjectDialog } from "./projectDialogStore";
import { setActiveIds } from "../workspace/activeIds";
import { requestReveal } from "./revealStore";
import { Sidebar } from "./Sidebar";

let store: WorkspaceStore;
let persist: ReturnType<typeof vi.fn<() => void>>;
const onExpand = vi.fn();

function seed(extra: unknown[] = []) {
  store.replaceAll([
    {
      id: "p1",
      type: "project",
      name: "Shop",
      children: [
        { id: "f1", type: "folder", name: "Users", children: [{ id: "f2", type: "folder", name: "Deep", children: [{ id: "r1", type: "request", name: "List users", method: "GET", endpoint: "/users" }] }] },
        { id: "r2", type: "request", name: "Health", method: "GET", endpoint: "/health" },
        { id: "f3", type: "folder", name: "Empty", children: [] },
      ],
    },
    { id: "p2", type: "project", name: "Other", children: [] },
    ...extra,
  ]);
}

function mount() {
  persist = vi.fn<() => void>();
  const actions = createWorkspaceActions({ store, sync: { persistStructure: persist, flushNow: vi.fn() }, canDuplicate: () => true });
  const api = { ...actions, store, connection: { mode: "local" } } as unknown as ApiValue;
  return render(
    <WorkspaceStoreContext.Provider value={store}>
      <ApiContext.Provider value={api}>
        <Sidebar collapsed={false} onCollapse={() => {}} onExpand={onExpand} onOpenHistory={() => {}} onOpenVariables={() => {}} />
      </ApiContext.Provider>
    </WorkspaceStoreContext.Provider>,
  );
}

const row = (id: string) => document.querySelector<HTMLElement>(`[data-tree-id="${id}"]`);
const click = (id: string, init: MouseEventInit = {}) =>
  act(() => {
    fireEvent.pointerDown(row(id)!, { button: 0, ...init });
    fireEvent.click(row(id)!, init);
  });
const rafs = async (n = 2) => {
  for (let i = 0; i < n; i += 1) await act(() => new Promise((r) => requestAnimationFrame(() => r(null))));
};

beforeEach(() => {
  store = createWorkspaceStore();
  seed();
  clearSelection();
  hydrateExpansion([]);
  resetActiveIds();
  setAppSetting("confirmDelete", true);
});
afterEach(() => {
  cleanup();
  cancelDrag();
  closeProjectDialog();
});

describe("tree rows", () => {
  it("a request click selects and activates it; a project click toggles it and makes it active; a folder click does not", async () => {
    mount();
    click("p1");
    expect(getActiveIds().project).toBe("p1");
    expect(row("p1")!.dataset.treeExpanded).toBe("true");
    expect(row("r2")).not.toBeNull();
    click("r2");
    expect(getActiveIds()).toMatchObject({ request: "r2", focusId: "r2", project: "p1" });
    expect(row("r2")!.className).toContain("selected");
    click("f1");
    expect(isExpanded("f1")).toBe(true);
    expect(getActiveIds().project).toBe("p1");
    expect(row("r2")!.dataset.treeContainer).toBe("false");
    click("f3");
    expect(screen.getByText("Empty — use + to add a folder or request")).toBeTruthy();
  });

  it("walks the rows again when the tree's shape changes, not when a field of a row does", () => {
    hydrateExpansion(["p1"]);
    mount();
    const walks = () => perfConsole.summary().find((r) => r.label === "tree: flatten")?.n ?? 0;
    perfConsole.on();
    try {
      act(() => void store.update("r2", { endpoint: "/health/x", name: "Health check" }));
      expect(walks()).toBe(0);
      expect(row("r2")!.textContent).toContain("Health check");
      act(() => void store.addChild("p1", "request", { id: "r9", name: "New" }));
      expect(walks()).toBeGreaterThan(0);
      expect(row("r9")).not.toBeNull();
    } finally {
      perfConsole.off();
    }
  });

  it("Shift and Ctrl clicks build selections over the rows on screen", () => {
    hydrateExpansion(["p1"]);
    mount();
    click("f1");
    click("f3", { shiftKey: true });
    expect(getSelection()).toEqual(["f1", "f2", "r2", "f3"]);
    click("r2", { ctrlKey: true });
    expect(getSelection()).toEqual(["f1", "f2", "f3"]);
    expect(screen.getByTestId("selection-count").textContent).toBe("3 selected");
  });

  it("a new folder opens its container and renames; Escape keeps the default, Enter stores even an empty name", () => {
    mount();
    act(() => fireEvent.click(row("p2")!.querySelector("[aria-label=Actions]")!));
    expect(row("p2")!.querySelector("[aria-label='Add folder or request']")).not.toBeNull();
    expect(row("p2")!.querySelector("[aria-label='Project environment — base URLs, credentials, name']")).not.toBeNull();
    act(() => fireEvent.click(row("p2")!.querySelector("[aria-label='Add folder or request']")!));
    act(() => fireEvent.click(screen.getByText("Folder")));
    const added = store.getChildIds("p2")[0];
    expect(isExpanded("p2")).toBe(true);
    expect(getSelection()).toEqual([added]);
    const input = row(added)!.querySelector("input")!;
    expect(input.value).toBe("New Folder");
    act(() => fireEvent.keyDown(input, { key: "Escape" }));
    expect(store.getNode(added)!.name).toBe("New Folder");
    act(() => fireEvent.click(row(added)!.querySelector("[aria-label=Actions]")!));
    act(() => fireEvent.click(row(added)!.querySelector("[aria-label=Rename]")!));
    const again = row(added)!.querySelector("input")!;
    act(() => fireEvent.change(again, { target: { value: "" } }));
    act(() => fireEvent.keyDown(again, { key: "Enter" }));
    expect(store.getNode(added)!.name).toBe("");
    expect(persist).toHaveBeenCalled();
  });

  it("a request added to a long open folder is scrolled into view with its rename field focused at once", async () => {
    const many = Array.from({ length: 80 }, (_, i) => ({ id: `m${i}`, type: "request", name: `R ${i}`, method: "GET" }));
    hydrateExpansion(["long"]);
    // Loaded once the panel is up, as a workspace is: the list then follows the area's scroll.
    store.replaceAll([]);
    mount();
    act(() => seed([{ id: "long", type: "project", name: "Long", children: many }]));
    // The tree area scrolls as a browser would: the offset sticks and a scroll event follows.
    const area = screen.getByTestId("tree-area");
    let top = 0;
    Object.defineProperty(area, "scrollTop", {
      configurable: true,
      get: () => top,
      set: (value: number) => {
        top = value;
        area.dispatchEvent(new Event("scroll"));
      },
    });
    area.scrollTo = ((options: ScrollToOptions) => {
      area.scrollTop = options.top ?? top;
    }) as typeof area.scrollTo;
    act(() => fireEvent.click(row("long")!.querySelector("[aria-label=Actions]")!));
    act(() => fireEvent.click(row("long")!.querySelector("[aria-label='Add folder or request']")!));
    act(() => fireEvent.click(screen.getByText("Request")));
    const added = store.getChildIds("long").at(-1)!;
    await rafs(2);
    const input = row(added)?.querySelector("input");
    expect(input?.value).toBe("New Request");
    expect(document.activeElement).toBe(input);
    expect(top).toBeGreaterThan(0);
  });

  it("renders only the rows in view of a long folder", () => {
    const many = Array.from({ length: 3000 }, (_, i) => ({ id: `m${i}`, type: "request", name: `R ${i}`, method: "GET" }));
    seed([{ id: "big", type: "project", name: "Big", children: many }]);
    hydrateExpansion(["big"]);
    mount();
    const rows = document.querySelectorAll("[data-tree-id]").length;
    expect(rows).toBeGreaterThan(10);
    expect(rows).toBeLessThan(80);
    expect((document.querySelector(".tree-spacer") as HTMLElement).style.height).toBe(`${(3 + 3000) * 28}px`);
  });
});

describe("delete", () => {
  it("asks first, showing Untitled and the warning for an empty folder; with the setting off deletes at once", () => {
    store.update("f3", { name: "" });
    hydrateExpansion(["p1"]);
    mount();
    setSelection(["f3", "r2"]);
    act(() => fireEvent.click(row("f3")!.querySelector("[aria-label=Actions]")!));
    act(() => fireEvent.click(row("f3")!.querySelector("[aria-label=Delete]")!));
    const dialog = screen.getByTestId("delete-dialog");
    expect(dialog.textContent).toContain("Delete folder?");
    expect(dialog.textContent).toContain("\u201CUntitled\u201D");
    expect(dialog.textContent).toContain("Every folder and request inside will be removed permanently.");
    act(() => fireEvent.click(screen.getByText("Delete", { selector: "button" })));
    expect(store.hasNode("f3")).toBe(false);
    expect(getSelection()).toEqual(["r2"]);
    expect(screen.queryByTestId("selection-count")).toBeNull();

    setAppSetting("confirmDelete", false);
    act(() => fireEvent.click(row("r2")!.querySelector("[aria-label=Actions]")!));
    act(() => fireEvent.click(row("r2")!.querySelector("[aria-label=Delete]")!));
    expect(screen.queryByTestId("delete-dialog")).toBeNull();
    expect(store.hasNode("r2")).toBe(false);
  });
});

describe("keyboard", () => {
  it("the tree is one Tab stop whose arrows, Enter, F2 and Shift+F10 act on its cursor row", async () => {
    mount();
    const tree = screen.getByRole("tree", { name: "Workspace tree" });
    expect(tree.tabIndex).toBe(0);
    expect([...tree.querySelectorAll<HTMLElement>("button")].every((b) => b.tabIndex === -1)).toBe(true);
    tree.focus();
    const press = (key: string, init: KeyboardEventInit = {}) => act(() => void fireEvent.keyDown(document.activeElement!, { key, ...init }));
    press("ArrowDown");
    expect(getSelection()).toEqual(["p1"]);
    expect(tree.getAttribute("aria-activedescendant")).toBe(row("p1")!.id);
    press("ArrowRight");
    expect(isExpanded("p1")).toBe(true);
    press("ArrowRight");
    press("ArrowDown");
    expect(getActiveIds().focusId).toBe("r2");
    press("Enter");
    expect(getActiveIds().request).toBe("r2");

    press("F2");
    const input = row("r2")!.querySelector("input")!;
    expect(document.activeElement).toBe(input);
    act(() => fireEvent.keyDown(input, { key: "Escape" }));
    expect(document.activeElement).toBe(tree);

    press("F10", { shiftKey: true });
    await rafs(1);
    expect(document.activeElement).toBe(row("r2")!.querySelector("[aria-label=Rename]"));
    act(() => fireEvent.keyDown(document.activeElement!, { key: "Escape" }));
    expect(row("r2")!.querySelector(".row-actions-list")).toBeNull();
    expect(document.activeElement).toBe(tree);
    expect(getSelection()).toEqual(["r2"]);
    press("ArrowLeft");
    expect(getActiveIds().focusId).toBe("p1");
  });

  it("Enter in the filter opens the first match without an arrow first", () => {
    mount();
    const box = screen.getByLabelText("Filter the workspace tree");
    act(() => void fireEvent.change(box, { target: { value: "health" } }));
    act(() => void fireEvent.keyDown(box, { key: "Enter" }));
    expect(getSelection()).toEqual(["r2"]);
    expect(getActiveIds().request).toBe("r2");
  });
});

describe("panel", () => {
  it("Escape clears a running search first and keeps the selection; then clears the selection", () => {
    mount();
    selectOnly("p1");
    act(() => setQuery("x"));
    act(() => fireEvent.keyDown(window, { key: "Escape" }));
    expect(getSelection()).toEqual([]);
    selectOnly("p1");
    act(() => setQuery("users"));
    act(() => fireEvent.keyDown(window, { key: "Escape" }));
    expect(isSearching()).toBe(false);
    expect(getSelection()).toEqual(["p1"]);
  });

  it("one Escape closes one layer: a page above, then the row's action list, keep the filter and the selection", () => {
    hydrateExpansion(["p1"]);
    mount();
    selectOnly("r2");
    // A page opened after the panel mounted, as the variables page or settings are.
    const closePage = vi.fn();
    const removePage = addEscapeLayer(LAYER.page, closePage);
    act(() => setQuery("health"));
    act(() => fireEvent.keyDown(window, { key: "Escape" }));
    expect(closePage).toHaveBeenCalledTimes(1);
    expect(getQuery()).toBe("health");
    removePage();
    act(() => setQuery(""));

    act(() => fireEvent.click(row("r2")!.querySelector<HTMLElement>(".row-dots")!));
    expect(row("r2")!.querySelector(".row-actions-list")).not.toBeNull();
    act(() => fireEvent.keyDown(window, { key: "Escape" }));
    expect(row("r2")!.querySelector(".row-actions-list")).toBeNull();
    expect(getSelection()).toEqual(["r2"]);
    act(() => fireEvent.keyDown(window, { key: "Escape" }));
    expect(getSelection()).toEqual([]);
  });

  it("clearing the filter gives back exactly the user's open rows", () => {
    hydrateExpansion(["p2"]);
    mount();
    act(() => setQuery("list"));
    expect(row("r1")).not.toBeNull();
    expect(row("p2")).toBeNull();
    click("f2"); // held open by the search only: the click shuts it
    expect(row("r1")).toBeNull();
    click("f1"); // shut (search's), then opened by the user: that one survives
    click("f1");
    expect(isExpanded("f1")).toBe(true);
    act(() => setQuery(""));
    expect(row("p1")!.dataset.treeExpanded).toBe("false");
    expect(row("p2")!.dataset.treeExpanded).toBe("true");
    expect(row("f1")).toBeNull();
    click("p1");
    expect(row("f1")!.dataset.treeExpanded).toBe("true");
    expect(row("f2")!.dataset.treeExpanded).toBe("false");
  });

  it("the panel's filtering class and its no-match note follow the filter", () => {
    hydrateExpansion(["p1"]);
    mount();
    const panel = screen.getByTestId("sidebar");
    const note = () => panel.querySelector(".sb-tree > .sb-note");
    const cases: Array<[string, boolean, boolean]> = [
      ["zzz", true, true],
      ["health", true, false],
      ["h", false, false],
      ["", false, false],
    ];
    for (const [query, filtering, noMatch] of cases) {
      act(() => setQuery(query));
      expect([panel.classList.contains("is-filtering"), note() !== null], query).toEqual([filtering, noMatch]);
    }
  });

  it("the three dots open and shut the list of the node their row's place shows now", () => {
    hydrateExpansion(["p1"]);
    mount();
    const place = row("f1")!;
    act(() => setQuery("health"));
    expect(row("r2")).toBe(place);
    const dots = () => place.querySelector<HTMLElement>(".row-dots")!;
    act(() => fireEvent.click(dots()));
    expect(place.querySelector(".row-actions-list [aria-label]")).not.toBeNull();
    expect(dots().getAttribute("aria-expanded")).toBe("true");
    act(() => fireEvent.click(dots()));
    expect(place.querySelector(".row-actions-list")).toBeNull();
    expect(dots().getAttribute("aria-expanded")).toBe("false");
  });

  it("reveal clears the filter, opens the panel and the ancestors, selects and activates", async () => {
    mount();
    act(() => setQuery("health"));
    act(() => requestReveal("r1"));
    expect(getQuery()).toBe("");
    expect(onExpand).toHaveBeenCalled();
    expect(["p1", "f1", "f2"].every(isExpanded)).toBe(true);
    expect(getSelection()).toEqual(["r1"]);
    expect(getActiveIds()).toMatchObject({ request: "r1", project: "p1", focusId: "r1" });
    await rafs();
    expect(row("r1")).not.toBeNull();
  });
});

describe("project dialog", () => {
  beforeEach(() => {
    store.update("p1", { baseUrls: [{ id: "a1", name: "A", value: "https://a" }], tokens: [] });
    store.update("p2", { baseUrls: [{ id: "b1", name: "", value: "https://b" }], tokens: [{ id: "bt", name: "B auth", authType: "basic" }] });
    setActiveIds({ project: "p1", urlId: "a1", tokenId: null });
  });

  it("shows the one active pair; a choice for another project makes that project active", () => {
    mount();
    act(() => openProjectDialog("p2"));
    const dialog = screen.getByTestId("project-dialog");
    const urlRadio = screen.getByLabelText("Use this base URL by default") as HTMLInputElement;
    expect(urlRadio.checked).toBe(false);
    expect((screen.getByLabelText("Send no project auth") as HTMLInputElement).checked).toBe(true);
    act(() => fireEvent.click(urlRadio));
    expect(getActiveIds()).toMatchObject({ project: "p2", urlId: "b1", tokenId: null });
    act(() => fireEvent.click(screen.getByLabelText("Use B auth by default")));
    expect(getActiveIds().tokenId).toBe("bt");
    expect(dialog.textContent).toContain("Password");
  });

  it("edit fields write on blur; Escape puts the stored value back and closes", () => {
    mount();
    act(() => openProjectDialog("p1"));
    const name = screen.getByTestId("pd-name") as HTMLInputElement;
    act(() => fireEvent.focus(name));
    act(() => fireEvent.change(name, { target: { value: "Shop 2" } }));
    expect(store.getNode("p1")!.name).toBe("Shop");
    act(() => fireEvent.blur(name));
    expect(store.getNode("p1")!.name).toBe("Shop 2");
    act(() => fireEvent.focus(name));
    act(() => fireEvent.change(name, { target: { value: "Nope" } }));
    act(() => fireEvent.keyDown(name, { key: "Escape" }));
    act(() => fireEvent.blur(name));
    act(() => fireEvent.keyDown(window, { key: "Escape" }));
    expect(store.getNode("p1")!.name).toBe("Shop 2");
    expect(getProjectDialog().open).toBe(false);
  });

  it("a press on the backdrop commits the field being typed in before it closes", () => {
    mount();
    act(() => openProjectDialog("p1"));
    const value = screen.getByDisplayValue("https://a") as HTMLInputElement;
    act(() => value.focus());
    act(() => fireEvent.change(value, { target: { value: "https://a/v9" } }));
    act(() => fireEvent.mouseDown(document.querySelector(".sb-backdrop")!));
    expect(getProjectDialog().open).toBe(false);
    expect((store.getNode("p1")!.baseUrls as { value: string }[])[0].value).toBe("https://a/v9");
  });

  it("New project opens with an empty name after Cancel and after a create", () => {
    mount();
    const name = () => screen.getByTestId("pd-name") as HTMLInputElement;
    const create = () => screen.getByTestId("pd-create") as HTMLButtonElement;
    act(() => openNewProjectDialog());
    act(() => fireEvent.change(name(), { target: { value: "Alpha" } }));
    act(() => fireEvent.click(screen.getByText("Cancel")));
    act(() => openNewProjectDialog());
    expect(name().value).toBe("");
    expect(create().disabled).toBe(true);

    act(() => fireEvent.change(name(), { target: { value: "Beta" } }));
    act(() => fireEvent.keyDown(name(), { key: "Enter" }));
    expect(getProjectDialog().open).toBe(false);
    const projects = store.getProjectIds().length;
    act(() => openNewProjectDialog());
    expect(name().value).toBe("");
    expect(create().disabled).toBe(true);
    act(() => fireEvent.keyDown(name(), { key: "Enter" }));
    expect(store.getProjectIds()).toHaveLength(projects);
    act(() => fireEvent.change(name(), { target: { value: "Gamma" } }));
    expect(create().disabled).toBe(false);
  });
});
