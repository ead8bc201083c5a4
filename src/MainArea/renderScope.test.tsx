// What re-renders around the open request when the workspace changes. With thousands of
// requests loaded, a save settling or an edit elsewhere in the tree must render only what
// shows the change, never the whole main area.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiProvider } from "../ApiProvider";
import { setAppSetting } from "../appSettings";
import { HostsProvider } from "../connection/hosts";
import { useApi, type ApiValue } from "../connection/services";
import { resetSession } from "../session/store";
import { Sidebar } from "../sidebar/Sidebar";
import { installFakeShell, type FakeShell } from "../testing/fakeShell";
import { HANG_MS } from "../testing/hang";
import { hydrateExpansion } from "../tree/expansion";
import { resetActiveIds, setActiveIds } from "../workspace/activeIds";
import { MainArea } from "./index";
import "../messages";

const counts = vi.hoisted(() => new Map<string, number>());
// Renders that reached the screen: a render in a transition may yield and be thrown away
// when something more urgent comes, then run again.
const commits = vi.hoisted(() => new Map<string, number>());

// A component wrapped so that each of its own renders is counted; a memo keeps its comparison.
const counted = await vi.hoisted(async () => {
  const { useLayoutEffect } = await import("react");
  const MEMO = Symbol.for("react.memo");
  const wrap = (name: string, component: unknown): unknown => {
    const c = component as { $$typeof?: symbol; type?: unknown; compare?: unknown };
    if (c.$$typeof === MEMO) return { ...c, type: wrap(name, c.type) };
    const render = component as (props: unknown) => unknown;
    return function Counted(props: unknown) {
      counts.set(name, (counts.get(name) ?? 0) + 1);
      useLayoutEffect(() => void commits.set(name, (commits.get(name) ?? 0) + 1));
      return render(props);
    };
  };
  return wrap;
});

vi.mock("./RequestTabs", async (original) => {
  const mod = await original<typeof import("./RequestTabs")>();
  return { ...mod, RequestTabs: counted("tab bar", mod.RequestTabs) };
});
vi.mock("./RequestCrumbs", async (original) => {
  const mod = await original<typeof import("./RequestCrumbs")>();
  return { ...mod, RequestCrumbs: counted("crumbs", mod.RequestCrumbs) };
});
vi.mock("./RequestPane", async (original) => {
  const mod = await original<typeof import("./RequestPane")>();
  return { ...mod, RequestPane: counted("request pane", mod.RequestPane) };
});
vi.mock("./editor/RequestEditors", async (original) => {
  const mod = await original<typeof import("./editor/RequestEditors")>();
  return { ...mod, RequestEditors: counted("editors", mod.RequestEditors) };
});
vi.mock("../sidebar/TreeRow", async (original) => {
  const mod = await original<typeof import("../sidebar/TreeRow")>();
  return { ...mod, TreeRow: counted("sidebar rows", mod.TreeRow) };
});
// The main area itself is counted by a hook only it calls, once per render.
vi.mock("./monacoSetup", async (original) => {
  const mod = await original<typeof import("./monacoSetup")>();
  return {
    ...mod,
    useMonacoCancelGuard: () => {
      counts.set("main area", (counts.get("main area") ?? 0) + 1);
      mod.useMonacoCancelGuard();
    },
  };
});

const FOLDERS = 40;
const PER_FOLDER = 75;

function workspace() {
  const children = Array.from({ length: FOLDERS }, (_, f) => ({
    id: `fd-${f}`,
    type: "folder",
    name: `Folder ${f}`,
    children: Array.from({ length: PER_FOLDER }, (_, r) => ({ id: `rq-${f}-${r}`, type: "request", name: `Request ${f}.${r}`, method: "GET", endpoint: `/items/${f}/${r}` })),
  }));
  return [{ id: "pj-1", type: "project", name: "Shop", baseUrls: [{ id: "bu-1", name: "Local", value: "http://127.0.0.1:9" }], children }];
}

let shell: FakeShell;
let api: ApiValue;

function Capture() {
  api = useApi();
  return null;
}

beforeEach(() => {
  localStorage.clear();
  setAppSetting("plainEditor", true);
  shell = installFakeShell();
  shell.on("local_workspaces_list", () => [{ id: "ws-a", name: "A" }]);
  shell.on("local_data_get", () => workspace());
  shell.on("local_data_save", () => ({ status: "success" }));
  shell.on("local_data_save_changes", () => ({ status: "success" }));
  shell.on("local_history_append", () => null);
  hydrateExpansion(["pj-1", "fd-0"]);
});
afterEach(() => {
  cleanup();
  shell.uninstall();
  resetSession();
  resetActiveIds();
  localStorage.clear();
});

async function mount() {
  render(
    <HostsProvider>
      <ApiProvider>
        <Capture />
        <div style={{ height: 800 }}>
          <Sidebar collapsed={false} onCollapse={() => {}} onExpand={() => {}} onOpenHistory={() => {}} onOpenVariables={() => {}} />
        </div>
        <MainArea />
      </ApiProvider>
    </HostsProvider>,
  );
  // Deadlines here only bound a hang: loading thousands of requests is slow on a busy machine.
  await waitFor(() => expect(document.querySelector('[data-tree-id="rq-0-3"]')).toBeTruthy());
  act(() => setActiveIds({ request: "rq-0-3" }));
  act(() => setActiveIds({ request: "rq-0-5" }));
  await waitFor(() => expect(screen.getByTestId("request-pane").getAttribute("data-request-id")).toBe("rq-0-5"));
}

/** What rendered while `work` ran, by component; the ones that did not render are left out. */
async function rendersDuring(work: () => unknown): Promise<Record<string, number>> {
  counts.clear();
  await act(async () => {
    await work();
  });
  return Object.fromEntries(counts);
}

const saveButton = () => screen.getByTestId("save-button") as HTMLButtonElement;
const tab = (id: string) => document.querySelector<HTMLElement>(`[data-tab-id="${id}"][role="tab"]`)!;
const typeUrl = (text: string) => {
  const field = screen.getByTestId("endpoint");
  field.textContent = text;
  fireEvent.input(field);
};

describe("renders around the open request in a workspace of thousands", () => {
  it("a save settling renders only the Save button and the tab's dirty mark", async () => {
    await mount();
    commits.clear();
    act(() => typeUrl("/items/0/5x"));
    // The editors below take the typed URL once typing pauses, in a render of the pane of its own
    // that yields to anything more urgent: the save below must not come while it is under way.
    await waitFor(() => expect(commits.get("request pane")).toBe(2));
    expect(saveButton().disabled).toBe(false);
    expect(within(tab("rq-0-5")).queryByTestId("tab-dirty")).toBeTruthy();

    const renders = await rendersDuring(async () => {
      fireEvent.click(saveButton());
      // Vitest's wait, not Testing Library's: that one turns the act environment off inside this act.
      await vi.waitFor(() => expect(saveButton().disabled).toBe(true), { timeout: HANG_MS });
    });
    expect(shell.callsOf("local_data_save_changes")).toHaveLength(1);
    expect(within(tab("rq-0-5")).queryByTestId("tab-dirty")).toBeNull();
    expect(within(tab("rq-0-3")).queryByTestId("tab-dirty")).toBeNull();
    expect(screen.getByTestId("endpoint").textContent).toBe("/items/0/5x");
    expect(renders).toEqual({});
  });

  it("the open-requests drawer, left open, shows a save's clean state", async () => {
    await mount();
    act(() => typeUrl("/items/0/5x"));
    fireEvent.click(screen.getByTestId("open-requests-button"));
    const row = () => screen.getAllByTestId("open-requests-row").find((r) => r.textContent?.includes("Request 0.5"))!;
    expect(row().querySelector(".mv-tab-dot")).toBeTruthy();
    await act(async () => {
      await api.saveRequest("rq-0-5");
    });
    expect(row().querySelector(".mv-tab-dot")).toBeNull();
  });

  it("an edit of another request renders its tree row and, when it is open in a tab, the tab bar", async () => {
    await mount();
    const closed = await rendersDuring(() => api.updateNode("rq-0-7", { name: "Renamed" }));
    expect(closed).toEqual({ "sidebar rows": 1 });
    expect(document.querySelector('[data-tree-id="rq-0-7"]')!.textContent).toContain("Renamed");

    const inTab = await rendersDuring(() => api.updateNode("rq-0-3", { name: "Also renamed" }));
    expect(Object.keys(inTab).sort()).toEqual(["main area", "sidebar rows", "tab bar"]);
    expect(tab("rq-0-3").textContent).toContain("Also renamed");
  });

  it("a keystroke in the URL renders the pane, not the main area, the tab bar or the crumbs", async () => {
    await mount();
    const renders = await rendersDuring(() => typeUrl("/items/0/5?"));
    expect(renders["main area"]).toBeUndefined();
    expect(renders["tab bar"]).toBeUndefined();
    expect(renders.crumbs).toBeUndefined();
    expect(renders["sidebar rows"]).toBeUndefined();
    expect(renders["request pane"]).toBe(1);
  });

  // A history entry applied over the typed text, before typing has paused: one that changes only
  // the endpoint and its rows, and one that puts back the endpoint the bar showed before the keys.
  it.each([
    ["a new endpoint", { endpoint: "/items/0/5?draft", params: [{ key: "draft", value: "", enabled: true }] }, true],
    ["the endpoint from before typing", { endpoint: "/items/0/5", params: [], method: "POST" }, true],
    ["the endpoint from before typing, nothing else", { endpoint: "/items/0/5", params: [] }, false],
  ])("an endpoint set from elsewhere after typing shows in the URL bar: %s", async (_, patch, dirty) => {
    await mount();
    act(() => typeUrl("/items/0/5?draft&later"));
    await act(async () => {
      api.updateNode("rq-0-5", patch);
    });
    expect(screen.getByTestId("endpoint").textContent).toBe(patch.endpoint);
    expect(!!within(tab("rq-0-5")).queryByTestId("tab-dirty")).toBe(dirty);
  });

  it("a rename of the open request or its folder reaches the tab and the crumbs", async () => {
    await mount();
    await rendersDuring(() => api.updateNode("rq-0-5", { name: "Open one" }));
    expect(tab("rq-0-5").textContent).toContain("Open one");
    expect(screen.getByTestId("crumb-name").textContent).toBe("Open one");
    const renders = await rendersDuring(() => api.updateNode("fd-0", { name: "Moved on" }));
    expect(screen.getAllByTestId("crumb").map((c) => c.textContent)).toEqual(["Shop", "Moved on"]);
    expect(renders["request pane"]).toBeUndefined();
  });
});

