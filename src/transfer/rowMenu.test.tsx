import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setLocale } from "../i18n/store";
import { Sidebar } from "../sidebar/Sidebar";
import { hydrateExpansion, isExpanded } from "../tree/expansion";
import { clearSelection } from "../tree/selection";
import { createWorkspaceActions } from "../workspace/actions";
import { resetActiveIds } from "../workspace/activeIds";
import { ApiContext, type ApiValue } from "../connection/services";
import { createWorkspaceStore, type WorkspaceStore } from "../workspace/store";
import { WorkspaceStoreContext } from "../workspace/useWorkspace";
import { TransferProvider } from "./TransferContext";
import { HANG_MS } from "../testing/hang";

let store: WorkspaceStore;
let alerts: string[];
let transfer: { importFromDialog: ReturnType<typeof vi.fn>; importFromFile: ReturnType<typeof vi.fn>; exportNode: ReturnType<typeof vi.fn> };

const applied = (warnings: string[]) => ({ formatId: "curl", formatLabel: "cURL", scope: "request", nodes: [], nodeCount: 1, warnings, insertedIds: ["n1"], containerId: "f1" });

beforeEach(() => {
  store = createWorkspaceStore();
  store.replaceAll([
    {
      id: "p1",
      type: "project",
      name: "Shop",
      baseUrls: [{ id: "b1", name: "Default", value: "https://shop.test" }],
      children: [
        { id: "f1", type: "folder", name: "Users", children: [] },
        { id: "r1", type: "request", name: "Health", method: "GET", endpoint: "/health" },
      ],
    },
  ]);
  hydrateExpansion(["p1"]);
  clearSelection();
  resetActiveIds();
  alerts = [];
  transfer = { importFromDialog: vi.fn(), importFromFile: vi.fn(async () => applied([])), exportNode: vi.fn() };
});

afterEach(() => {
  cleanup();
  act(() => setLocale("en"));
  delete (window as { __MIREVOX__?: unknown }).__MIREVOX__;
  vi.restoreAllMocks();
});

function mount({ provider = true } = {}) {
  const actions = createWorkspaceActions({ store, sync: { persistStructure: vi.fn(), flushNow: vi.fn() }, canDuplicate: () => true });
  const api = { ...actions, ...transfer, store, connection: { mode: "local" } } as unknown as ApiValue;
  const sidebar = <Sidebar collapsed={false} onCollapse={() => {}} onExpand={() => {}} onOpenHistory={() => {}} onOpenVariables={() => {}} />;
  return render(
    <WorkspaceStoreContext.Provider value={store}>
      <ApiContext.Provider value={api}>
        {provider ? <TransferProvider alert={(text) => alerts.push(text)}>{sidebar}</TransferProvider> : sidebar}
      </ApiContext.Provider>
    </WorkspaceStoreContext.Provider>,
  );
}

const row = (id: string) => document.querySelector<HTMLElement>(`[data-tree-id="${id}"]`)!;

/** Slides the row's buttons out and opens its transfer menu; answers the entry labels. */
function openTransfer(id: string, aria: string): string[] {
  const dots = row(id).querySelector("[aria-label=Actions]");
  if (dots) act(() => fireEvent.click(dots));
  act(() => fireEvent.click(row(id).querySelector(`[aria-label='${aria}']`)!));
  return [...document.querySelectorAll(".mv-dd-menu [role=option] .mv-dd-label")].map((el) => el.textContent ?? "");
}

async function choose(label: string) {
  await act(async () => {
    fireEvent.click(screen.getByText(label));
    await new Promise((r) => setTimeout(r, 0));
  });
}

describe("row transfer menu", () => {
  it("stays hidden until the controller registers it; then lists copy, export and, on containers, import", () => {
    const first = mount({ provider: false });
    act(() => fireEvent.click(row("f1").querySelector("[aria-label=Actions]")!));
    expect(row("f1").querySelector("[aria-label='Import or export this folder']")).toBeNull();
    first.unmount();

    mount();
    act(() => fireEvent.click(row("f1").querySelector("[aria-label=Actions]")!));
    expect(row("f1").querySelector("[aria-label='Import or export this folder']")!.getAttribute("title")).toBe("Import into / export this folder");
    expect(openTransfer("f1", "Import or export this folder")).toEqual([
      "Copy as cURL",
      "Export as Mirevox",
      "Export as Postman",
      "Export as cURL",
      "Import into this folder…",
    ]);
    expect(screen.getByText("Any supported format — a project lands here as a folder")).toBeTruthy();
    act(() => fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" }));

    expect(openTransfer("r1", "Import or export this request")).toEqual(["Copy as cURL", "Export as Mirevox", "Export as Postman", "Export as cURL"]);
  });

  it("follows the language", () => {
    mount();
    act(() => setLocale("fr"));
    const labels = openTransfer("p1", "Importer ou exporter ce projet");
    expect(labels[0]).toBe("Copier au format cURL");
    expect(labels.at(-1)).toBe("Importer dans ce projet…");
  });
});

describe("import into a container", () => {
  beforeEach(() => {
    (window as { __MIREVOX__?: unknown }).__MIREVOX__ = { core: { invoke: vi.fn() } };
  });

  it("asks the controller for that folder, opens it and reports warnings; a cancel says nothing", async () => {
    transfer.importFromDialog.mockResolvedValueOnce(applied(["Ignored the -k flag."])).mockResolvedValueOnce(null);
    mount();
    openTransfer("f1", "Import or export this folder");
    await choose("Import into this folder…");
    expect(transfer.importFromDialog).toHaveBeenCalledWith({ targetId: "f1", into: true });
    expect(isExpanded("f1")).toBe(true);
    expect(isExpanded("p1")).toBe(true);
    expect(alerts).toEqual(["Imported 1 item from cURL.\n\nIgnored the -k flag."]);

    openTransfer("f1", "Import or export this folder");
    await choose("Import into this folder…");
    expect(transfer.importFromDialog).toHaveBeenCalledTimes(2);
    expect(alerts).toHaveLength(1);
  });

  it("shows a failure's message", async () => {
    transfer.importFromDialog.mockRejectedValueOnce(new Error("That file is not valid JSON."));
    mount();
    openTransfer("p1", "Import or export this project");
    await choose("Import into this project…");
    expect(alerts).toEqual(["That file is not valid JSON."]);
  });

  it("outside the shell the page's picker imports into the same folder", async () => {
    delete (window as { __MIREVOX__?: unknown }).__MIREVOX__;
    const click = vi.spyOn(HTMLInputElement.prototype, "click").mockImplementation(() => {});
    mount();
    openTransfer("f1", "Import or export this folder");
    await choose("Import into this folder…");
    expect(transfer.importFromDialog).not.toHaveBeenCalled();
    expect(click).toHaveBeenCalled();
    const file = new File(["curl https://x.test"], "x.sh");
    await act(async () => {
      fireEvent.change(screen.getByTestId("transfer-file-input"), { target: { files: [file] } });
      await new Promise((r) => setTimeout(r, 0));
    });
    expect(transfer.importFromFile).toHaveBeenCalledWith(file, { targetId: "f1", into: true });
  });
});

describe("copy and export", () => {
  it("copies a request as cURL with its project's base URL; without a clipboard says how to save instead", async () => {
    const writeText = vi.fn(async (_text: string) => {});
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    mount();
    openTransfer("r1", "Import or export this request");
    await choose("Copy as cURL");
    // The writers load on this first use.
    await vi.waitFor(() => expect(writeText).toHaveBeenCalledTimes(1), { timeout: HANG_MS });
    expect(writeText.mock.calls[0][0]).toMatch(/^curl https:\/\/shop\.test\/health/m);
    expect(alerts).toEqual([]);

    Object.defineProperty(navigator, "clipboard", { value: undefined, configurable: true });
    openTransfer("r1", "Import or export this request");
    await choose("Copy as cURL");
    expect(alerts).toEqual(['Could not reach the clipboard. Use "Export as…" to save it to a file instead.']);
  });

  it("exports through the controller and lists the writer's warnings once saved", async () => {
    transfer.exportNode.mockResolvedValueOnce({ saved: true, filename: "Users.json", warnings: ["a", "b"] });
    transfer.exportNode.mockResolvedValueOnce({ saved: false, filename: "Users.json", warnings: ["a"] });
    mount();
    openTransfer("f1", "Import or export this folder");
    await choose("Export as Postman");
    expect(transfer.exportNode).toHaveBeenCalledWith("f1", { formatId: "postman" });
    expect(alerts).toEqual(["a\nb"]);
    openTransfer("f1", "Import or export this folder");
    await choose("Export as Postman");
    expect(alerts).toHaveLength(1);
  });
});
