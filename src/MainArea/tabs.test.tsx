import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { initAppearance, setAppSetting } from "../appSettings";
import { appendRequestHistoryEntry, clearRequestHistory } from "../requestHistoryStorage";
import { getActiveTabId, getTabs, resetSession } from "../session/store";
import { subscribeReveal } from "../sidebar/revealStore";
import { deferred, installFakeShell, type FakeShell } from "../testing/fakeShell";
import { ApiContext, type ApiValue } from "../connection/services";
import { getActiveIds, resetActiveIds, setActiveIds, subscribeActiveIds } from "../workspace/activeIds";
import { createWorkspaceStore } from "../workspace/store";
import { WorkspaceStoreContext } from "../workspace/useWorkspace";
import { MainArea } from "./index";
import "../messages";

let shell: FakeShell;
beforeEach(() => {
  localStorage.clear();
  setAppSetting("plainEditor", true);
  shell = installFakeShell();
  shell.on("local_history_append", () => null);
  shell.on("local_history_clear", () => null);
});
afterEach(async () => {
  cleanup();
  await clearRequestHistory();
  shell.uninstall();
  resetSession();
  resetActiveIds();
  localStorage.clear();
  initAppearance();
});

function mount() {
  const store = createWorkspaceStore();
  store.replaceAll([
    {
      id: "pj-1",
      type: "project",
      name: "Shop",
      baseUrls: [{ id: "bu-1", name: "Local", value: "http://127.0.0.1:9" }],
      children: [
        { id: "rq-1", type: "request", name: "One", method: "GET", endpoint: "/1" },
        {
          id: "fd-1",
          type: "folder",
          name: "Orders",
          children: [
            { id: "rq-2", type: "request", name: "Two", method: "POST", endpoint: "/2" },
            { id: "rq-3", type: "request", name: "Three", method: "PUT", endpoint: "/3" },
          ],
        },
      ],
    },
    { id: "pj-2", type: "project", name: " ", children: [{ id: "rq-4", type: "request", name: "Four", method: "DELETE", endpoint: "/4" }] },
  ]);
  const dirty = new Set<string>();
  const api = {
    store,
    setActiveIds,
    updateNode: vi.fn((id: string, patch: Record<string, unknown>) => store.update(id, patch)),
    getNode: (id: string) => store.getNode(id),
    isRequestDirty: (id: string) => dirty.has(id),
    saveRequest: vi.fn(async (_id: string) => true),
    saveRequests: vi.fn(async (_ids: readonly string[]) => true),
    saveDraft: async () => null,
    revertRequestToSaved: vi.fn((id: string) => dirty.delete(id)),
    discardDraft: vi.fn(),
    duplicateEditedRequestAsNew: vi.fn(async (id: string) => {
      const copyId = store.duplicate(id);
      dirty.delete(id);
      return copyId ? store.getNode(copyId)! : false;
    }),
  };
  render(
    <WorkspaceStoreContext.Provider value={store}>
      <ApiContext.Provider value={api as unknown as ApiValue}>
        <MainArea />
      </ApiContext.Provider>
    </WorkspaceStoreContext.Provider>,
  );
  const open = (...ids: string[]) => {
    for (const id of ids) act(() => setActiveIds({ request: id }));
  };
  return { store, api, dirty, open };
}

const tabIds = () => getTabs().map((t) => t.id);
const tabEl = (id: string) => document.querySelector<HTMLElement>(`[data-tab-id="${id}"][role="tab"]`)!;
const closeBtn = (id: string) => within(tabEl(id)).getByTestId("tab-close");

describe("tab bar", () => {
  it("groups by project with labels, counts and tooltips; the dot marks unsaved edits", () => {
    const { dirty, open } = mount();
    dirty.add("rq-2");
    open("rq-1", "rq-4", "rq-2");
    const heads = screen.getAllByTestId("tab-group-head");
    expect(heads.map((h) => h.getAttribute("title"))).toEqual(["Shop · 2 tabs — click to collapse", "Unknown project · 1 tab — click to collapse"]);
    expect(within(tabEl("rq-2")).getByTestId("tab-dirty").getAttribute("aria-label")).toBe("Unsaved edits");
    expect(closeBtn("rq-2").getAttribute("title")).toBe("Close tab — it has unsaved edits");
    expect(closeBtn("rq-1").getAttribute("aria-label")).toBe("Close One");
    fireEvent.click(heads[0]);
    expect(screen.getAllByTestId("tab-group")[0].getAttribute("data-folded")).toBe("true");
    expect(heads[0].getAttribute("title")).toBe("Shop · 2 tabs — click to expand");
  });

  it("closes by ×, activating the next tab, and the last close leaves the empty text", () => {
    const { open } = mount();
    open("rq-1", "rq-2", "rq-3", "rq-4", "rq-2");
    fireEvent.click(closeBtn("rq-2"));
    expect(tabIds()).toEqual(["rq-1", "rq-3", "rq-4"]);
    expect(getActiveTabId()).toBe("rq-3");
    expect(getActiveIds().request).toBe("rq-3");
    fireEvent.click(closeBtn("rq-1"));
    expect(getActiveTabId()).toBe("rq-3");
    fireEvent.click(closeBtn("rq-3"));
    fireEvent.click(closeBtn("rq-4"));
    expect(getActiveTabId()).toBeNull();
    expect(getActiveIds().request).toBeNull();
    expect(screen.getByTestId("main-empty").textContent).toBe("Select a request from the sidebar to start");
  });

  it("middle click closes through the guard; a right click does nothing", () => {
    const { dirty, open } = mount();
    open("rq-1", "rq-2");
    dirty.add("rq-2");
    fireEvent(tabEl("rq-1"), new MouseEvent("auxclick", { bubbles: true, button: 2 }));
    expect(tabIds()).toEqual(["rq-1", "rq-2"]);
    fireEvent(tabEl("rq-2"), new MouseEvent("auxclick", { bubbles: true, button: 1 }));
    expect(screen.getByTestId("unsaved-dialog").textContent).toContain("“Two” has edits that aren’t saved to your workspace database yet.");
    expect(tabIds()).toEqual(["rq-1", "rq-2"]);
    fireEvent(tabEl("rq-1"), new MouseEvent("auxclick", { bubbles: true, button: 1 }));
    expect(tabIds()).toEqual(["rq-2"]);
  });

  it("Ctrl+W closes in the capture phase, past a field that stops the key; other chords are left alone", () => {
    const { open } = mount();
    open("rq-1", "rq-2");
    const field = screen.getByTestId("endpoint");
    field.addEventListener("keydown", (e) => e.stopPropagation());
    for (const chord of [{ shiftKey: true }, { altKey: true }, { metaKey: true }]) {
      const ev = new KeyboardEvent("keydown", { key: "w", ctrlKey: true, bubbles: true, cancelable: true, ...chord });
      field.dispatchEvent(ev);
      expect(ev.defaultPrevented).toBe(false);
    }
    expect(tabIds()).toEqual(["rq-1", "rq-2"]);
    const ev = new KeyboardEvent("keydown", { key: "W", ctrlKey: true, bubbles: true, cancelable: true });
    act(() => {
      screen.getByTestId("endpoint").dispatchEvent(ev);
    });
    expect(ev.defaultPrevented).toBe(true);
    expect(tabIds()).toEqual(["rq-1"]);
    act(() => {
      window.dispatchEvent(new KeyboardEvent("keydown", { key: "w", ctrlKey: true, cancelable: true }));
    });
    const none = new KeyboardEvent("keydown", { key: "w", ctrlKey: true, cancelable: true });
    window.dispatchEvent(none);
    expect(none.defaultPrevented).toBe(false);
  });

  it("cancels the running send of a tab it closes", async () => {
    const { open } = mount();
    open("rq-1");
    shell.on("proxy_request_stream", () => deferred().promise);
    shell.on("proxy_cancel_stream", () => null);
    fireEvent.click(screen.getByTestId("send-button"));
    expect(screen.getByTestId("request-pane").hasAttribute("data-sending")).toBe(true);
    const runId = shell.callsOf("proxy_request_stream")[0].args.runId;
    fireEvent.click(closeBtn("rq-1"));
    await act(async () => {});
    expect(shell.callsOf("proxy_cancel_stream").map((c) => c.args.runId)).toEqual([runId]);
  });

  it("another project's tab brings its own environment; coming back restores the one picked there", () => {
    const { store, open } = mount();
    open("rq-1");
    expect(getActiveIds()).toMatchObject({ project: "pj-1", urlId: "bu-1", tokenId: null });
    act(() => setActiveIds({ urlId: "bu-1", tokenId: "tok-x" }));
    open("rq-4");
    const firstOfTwo = (store.getNode("pj-2")?.baseUrls as { id: string }[] | undefined)?.[0]?.id ?? null;
    expect(getActiveIds()).toMatchObject({ project: "pj-2", urlId: firstOfTwo, tokenId: null });
    open("rq-1");
    // tok-x is not one of the project's credentials, so it is not brought back.
    expect(getActiveIds()).toMatchObject({ project: "pj-1", urlId: "bu-1", tokenId: null });
  });
});

describe("tabs and the tree", () => {
  it("deleting a project or a request closes its tabs; the active ids never name what is gone", () => {
    const { store, open } = mount();
    open("rq-1", "rq-4", "rq-2");
    act(() => {
      store.remove("pj-1");
    });
    expect(tabIds()).toEqual(["rq-4"]);
    expect(getActiveTabId()).toBe("rq-4");
    expect(getActiveIds()).toMatchObject({ project: "pj-2", request: "rq-4" });
    expect(screen.getAllByTestId("tab-group")).toHaveLength(1);
    act(() => {
      store.remove("rq-4");
    });
    expect(tabIds()).toEqual([]);
    expect(getActiveIds().request).toBeNull();
    expect(screen.getByTestId("main-empty")).toBeTruthy();
  });

  it("a draft sits under the project it was opened in, moves to the one it is saved into, and its copy never leaves the app without a project", async () => {
    const { store, dirty, open } = mount();
    open("rq-1");
    let draft = "";
    act(() => {
      draft = store.createDraft({ name: "Scratch", method: "GET" });
    });
    open(draft);
    const projectOf = (id: string) => getTabs().find((x) => x.id === id)?.projectId;
    expect(projectOf(draft)).toBe("pj-1");
    expect(getActiveIds().project).toBe("pj-1");
    expect(screen.getAllByTestId("tab-group-head").map((h) => h.getAttribute("title"))).toEqual(["Shop · 2 tabs — click to collapse"]);

    act(() => {
      store.promoteDraft(draft, "pj-2");
    });
    expect(projectOf(draft)).toBe("pj-2");

    const projects: (string | null)[] = [];
    const off = subscribeActiveIds(() => projects.push(getActiveIds().project));
    dirty.add(draft);
    fireEvent.click(closeBtn(draft));
    await act(async () => {
      fireEvent.click(screen.getByTestId("unsaved-duplicate"));
    });
    off();
    const copy = getActiveTabId()!;
    expect(copy).not.toBe(draft);
    expect(projectOf(copy)).toBe("pj-2");
    expect(projects).not.toContain(null);
    expect(getActiveIds().project).toBe("pj-2");
  });
});

describe("unsaved-edits dialog", () => {
  it("Cancel and the backdrop keep everything; Discard reverts and closes", () => {
    const { api, dirty, open } = mount();
    open("rq-1", "rq-2");
    dirty.add("rq-2");
    fireEvent.click(closeBtn("rq-2"));
    fireEvent.click(screen.getByTestId("unsaved-cancel"));
    expect(screen.queryByTestId("unsaved-dialog")).toBeNull();
    fireEvent.click(closeBtn("rq-2"));
    fireEvent.click(screen.getByTestId("unsaved-dialog-backdrop"));
    expect(tabIds()).toEqual(["rq-1", "rq-2"]);
    fireEvent.click(closeBtn("rq-2"));
    fireEvent.click(screen.getByTestId("unsaved-discard"));
    expect(api.revertRequestToSaved).toHaveBeenCalledWith("rq-2");
    expect(tabIds()).toEqual(["rq-1"]);
    expect(screen.queryByTestId("unsaved-dialog")).toBeNull();
  });

  it("Save shows Saving… with every button disabled; a failed save keeps the dialog and the tab", async () => {
    const { api, dirty, open } = mount();
    open("rq-1", "rq-2");
    dirty.add("rq-2");
    const answer = deferred<boolean>();
    api.saveRequest.mockImplementationOnce(() => answer.promise);
    fireEvent.click(closeBtn("rq-2"));
    fireEvent.click(screen.getByTestId("unsaved-save"));
    const buttons = within(screen.getByTestId("unsaved-dialog")).getAllByRole("button");
    expect(buttons.every((b) => (b as HTMLButtonElement).disabled)).toBe(true);
    expect(screen.getByTestId("unsaved-save").textContent).toBe("Saving…");
    await act(async () => answer.resolve(false));
    expect(screen.getByTestId("unsaved-dialog")).toBeTruthy();
    expect(tabIds()).toEqual(["rq-1", "rq-2"]);
    expect(dirty.has("rq-2")).toBe(true);
    fireEvent.click(screen.getByTestId("unsaved-save"));
    await act(async () => {});
    expect(api.saveRequest).toHaveBeenLastCalledWith("rq-2");
    expect(tabIds()).toEqual(["rq-1"]);
    expect(screen.queryByTestId("unsaved-dialog")).toBeNull();
  });

  it("Duplicate opens the copy's tab in the same group and closes the old one", async () => {
    const { store, dirty, open } = mount();
    open("rq-1", "rq-2");
    dirty.add("rq-2");
    fireEvent.click(closeBtn("rq-2"));
    await act(async () => {
      fireEvent.click(screen.getByTestId("unsaved-duplicate"));
    });
    const ids = tabIds();
    expect(ids).toHaveLength(2);
    expect(ids[0]).toBe("rq-1");
    const copy = getTabs()[1];
    expect(copy.id).not.toBe("rq-2");
    expect(copy.projectId).toBe("pj-1");
    expect(store.getParentId(copy.id)).toBe("fd-1");
    expect(getActiveTabId()).toBe(copy.id);
    expect(getActiveIds()).toMatchObject({ request: copy.id, focusId: copy.id, project: "pj-1" });
  });
});

describe("open-requests drawer", () => {
  it("Close all arms first, then closes the saved shown tabs and keeps the unsaved ones", () => {
    const { dirty, open } = mount();
    open("rq-1", "rq-2", "rq-3", "rq-4");
    dirty.add("rq-3");
    fireEvent.click(screen.getByTestId("open-requests-button"));
    const group = screen.getAllByTestId("open-requests-group")[0];
    const closeAll = within(group).getByTestId("open-requests-close-all");
    expect(closeAll.textContent).toBe("Close all");
    expect(closeAll.getAttribute("title")).toBe("Close 2 saved requests. The 1 with unsaved edits stay open.");
    expect(within(group).getByTestId("open-requests-save-all").textContent).toBe("Save all 1");
    fireEvent.click(closeAll);
    expect(closeAll.textContent).toBe("Close 2 · keep 1 unsaved?");
    expect(tabIds()).toHaveLength(4);
    fireEvent.click(closeAll);
    expect(tabIds()).toEqual(["rq-3", "rq-4"]);
  });

  it("a row needs two clicks; Save all writes only that project's unsaved requests", async () => {
    const { api, dirty, open } = mount();
    open("rq-1", "rq-2", "rq-4");
    dirty.add("rq-2");
    fireEvent.click(screen.getByTestId("open-requests-button"));
    const row = () => document.querySelector<HTMLElement>('[data-testid="open-requests-row"][data-tab-id="rq-1"]')!;
    fireEvent.click(within(row()).getByTestId("open-requests-row-close"));
    expect(within(row()).getByTestId("open-requests-row-close").getAttribute("title")).toBe("Click again to close this tab");
    fireEvent.click(within(row()).getByTestId("open-requests-row-close"));
    expect(tabIds()).toEqual(["rq-2", "rq-4"]);
    await act(async () => {
      fireEvent.click(screen.getAllByTestId("open-requests-save-all")[0]);
    });
    expect(api.saveRequests).toHaveBeenCalledWith(["rq-2"]);
  });

  it("Save all keeps one busy state per group: another group's save neither frees nor ends this one", async () => {
    const { api, dirty, open } = mount();
    open("rq-1", "rq-4");
    dirty.add("rq-1");
    dirty.add("rq-4");
    const saves = [deferred<boolean>(), deferred<boolean>()];
    api.saveRequests.mockImplementationOnce(() => saves[0].promise).mockImplementationOnce(() => saves[1].promise);
    fireEvent.click(screen.getByTestId("open-requests-button"));
    const button = (project: string) => document.querySelector<HTMLButtonElement>(`[data-testid="open-requests-group"][data-project-id="${project}"] [data-testid="open-requests-save-all"]`)!;
    fireEvent.click(button("pj-1"));
    fireEvent.click(button("pj-2"));
    expect([button("pj-1").textContent, button("pj-1").disabled]).toEqual(["Saving…", true]);
    expect([button("pj-2").textContent, button("pj-2").disabled]).toEqual(["Saving…", true]);
    await act(async () => saves[0].resolve(true));
    expect(button("pj-1").textContent).toBe("Save all 1");
    expect([button("pj-2").textContent, button("pj-2").disabled]).toEqual(["Saving…", true]);
    await act(async () => saves[1].resolve(true));
    expect(button("pj-2").disabled).toBe(false);
  });
});

describe("crumbs", () => {
  it("show the trail, rename in place, and ignore blank or unchanged names", () => {
    const { api, store, open } = mount();
    open("rq-2");
    expect(screen.getAllByTestId("crumb").map((c) => c.textContent)).toEqual(["Shop", "Orders"]);
    const rename = (text: string, key = "Enter") => {
      fireEvent.click(screen.getByTestId("crumb-name"));
      const input = screen.getByTestId("crumb-input");
      fireEvent.change(input, { target: { value: text } });
      fireEvent.keyDown(input, { key });
    };
    rename("   ");
    rename("Two");
    rename("Changed", "Escape");
    expect(api.updateNode).not.toHaveBeenCalled();
    expect(screen.getByTestId("crumb-name").textContent).toBe("Two");
    rename("  Renamed ");
    expect(store.getNode("rq-2")?.name).toBe("Renamed");
    expect(screen.getByTestId("crumb-name").textContent).toBe("Renamed");
  });

  it("locate reveals the row in the tree and unfolds the tab's group", () => {
    const { open } = mount();
    open("rq-1");
    const revealed: string[] = [];
    const off = subscribeReveal((id) => revealed.push(id));
    fireEvent.click(screen.getByTestId("tab-group-head"));
    expect(screen.getByTestId("tab-group").getAttribute("data-folded")).toBe("true");
    fireEvent.click(screen.getByTestId("crumbs-locate"));
    expect(screen.getByTestId("tab-group").getAttribute("data-folded")).toBeNull();
    expect(revealed).toEqual(["rq-1"]);
    off();
  });
});

describe("per-request history drawer", () => {
  it("lists this request's sends newest first, takes new ones at once, and closes on a tab change", () => {
    const { open } = mount();
    open("rq-1", "rq-2");
    fireEvent.click(screen.getByTestId("request-history-button"));
    expect(screen.getByTestId("request-history-button").getAttribute("aria-pressed")).toBe("true");
    expect(screen.getByTestId("request-history-empty").textContent).toBe("No sends recorded yet for this request.");
    act(() => {
      appendRequestHistoryEntry({ request: { method: "POST" }, resolved: { fullUrl: "http://h/other" }, response: { status: 200, time: 5 }, meta: { requestId: "rq-1" } });
      appendRequestHistoryEntry({ request: { method: "POST" }, resolved: { fullUrl: "http://h/2" }, response: { status: 200, time: 85 }, meta: { requestId: "rq-2" } });
      appendRequestHistoryEntry({ request: { method: "POST" }, resolved: { fullUrl: "http://h/2?b" }, response: { status: 404 }, meta: { requestId: "rq-2" } });
    });
    const statuses = screen.getAllByTestId("request-history-status").map((s) => s.textContent);
    expect(statuses).toEqual(["404", "200 · 85ms"]);
    fireEvent.click(screen.getAllByTestId("request-history-row")[1]);
    expect(screen.getByTestId("history-detail-request").textContent).toContain('"method": "POST"');
    fireEvent.click(screen.getByTestId("history-detail-backdrop"));
    expect(screen.queryByTestId("history-detail")).toBeNull();
    expect(screen.getByTestId("request-history-drawer")).toBeTruthy();
    fireEvent.click(tabEl("rq-1"));
    expect(screen.queryByTestId("request-history-drawer")).toBeNull();
  });
});
