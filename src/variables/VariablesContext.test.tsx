import { act, render, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { HostsProvider } from "../connection/hosts";
import { readPref, writePref } from "../prefs";
import { installFakeShell, type FakeShell } from "../testing/fakeShell";
import { resetActiveIds, setActiveIds } from "../workspace/activeIds";
import { ApiProvider } from "../ApiProvider";
import { useApi, type ApiValue } from "../connection/services";
import { lookupFrom } from "./resolve";
import { useVariables, VariablesProvider, type VariablesValue } from "./VariablesContext";

let shell: FakeShell;
const globalsByWs: Record<string, unknown[]> = {};
let holdGlobals: Record<string, Promise<void>> = {};

beforeEach(() => {
  localStorage.clear();
  resetActiveIds();
  holdGlobals = {};
  globalsByWs["ws-a"] = [{ id: "vr-1", name: "host", value: "a.test", scope: "global" }];
  globalsByWs["ws-b"] = [{ id: "vr-2", name: "host", value: "b.test", scope: "global", secret: true }];
  shell = installFakeShell();
  shell.on("local_workspaces_list", () => [
    { id: "ws-a", name: "A" },
    { id: "ws-b", name: "B" },
  ]);
  shell.on("local_data_get", () => [
    {
      id: "pj-1",
      type: "project",
      name: "P",
      variables: [{ id: "vr-p", name: "a", value: "project" }],
      children: [{ id: "rq-1", type: "request", name: "R", variables: [{ id: "vr-r", name: "a", value: "request" }] }],
    },
  ]);
  shell.on("local_data_save", () => ({ status: "success" }));
  shell.on("local_globals_get", async (args) => {
    const ws = String(args.workspaceId ?? "ws-a");
    await holdGlobals[ws];
    return globalsByWs[ws] ?? [];
  });
  shell.on("local_globals_save", () => ({ status: "success" }));
});
afterEach(() => shell.uninstall());

function mount() {
  const ref: { vars: VariablesValue | null; api: ApiValue | null } = { vars: null, api: null };
  function Probe() {
    ref.vars = useVariables();
    ref.api = useApi();
    return null;
  }
  render(
    <HostsProvider>
      <ApiProvider>
        <VariablesProvider>
          <Probe />
        </VariablesProvider>
      </ApiProvider>
    </HostsProvider>,
  );
  return ref;
}

const names = (vars: VariablesValue | null) => vars!.allVariables.map((v) => `${v.scope}:${v.name}=${v.value}`);

describe("VariablesProvider", () => {
  it("loads the globals and folds the three scopes", async () => {
    const ref = mount();
    expect(ref.vars!.ready).toBe(false);
    await waitFor(() => expect(ref.vars!.ready).toBe(true));
    await waitFor(() => expect(ref.api!.store.hasNode("rq-1")).toBe(true));
    act(() => setActiveIds({ project: "pj-1", request: "rq-1" }));
    expect(names(ref.vars)).toEqual(["request:a=request", "project:a=project", "global:host=a.test"]);
    expect(lookupFrom(ref.vars!.scopeMap)("a")).toBe("request");
    expect(ref.vars!.canUseScope("request")).toBe(true);
    expect(useVariablesOutside()).toBeNull();
  });

  it("keeps every add made in one event and saves the whole list each time", async () => {
    const ref = mount();
    await waitFor(() => expect(ref.vars!.ready).toBe(true));
    act(() => {
      ref.vars!.addVariable({ name: "x", value: "1" });
      ref.vars!.addVariable({ name: " y ", value: "2" });
      ref.vars!.addVariable({ name: "host", value: "new" });
    });
    const saves = shell.callsOf("local_globals_save");
    expect(saves).toHaveLength(3);
    const last = saves[2].args.variables as { id: string; name: string; value: string }[];
    expect(last.map((v) => `${v.name}=${v.value}`)).toEqual(["host=new", "x=1", "y=2"]);
    expect(last[0].id).toBe("vr-1");
    expect(saves[2].args.workspaceId).toBe("ws-a");
    expect(readPref("globalsFallback")).toEqual(last);
  });

  it("refuses request and project scopes without an owner", async () => {
    const ref = mount();
    await waitFor(() => expect(ref.vars!.ready).toBe(true));
    expect(ref.vars!.canUseScope("request")).toBe(false);
    expect(ref.vars!.addVariable({ name: "z", scope: "request" })).toBeNull();
    expect(ref.vars!.addVariable({ name: "  ", scope: "global" })).toBeNull();
    const g = ref.vars!.globals[0];
    expect(ref.vars!.moveVariable("global", null, g.id, "request")).toBe(false);
    expect(ref.vars!.globals).toHaveLength(1);
  });

  it("moves a request variable over a project one of the same name, keeping its id", async () => {
    const ref = mount();
    await waitFor(() => expect(ref.api!.store.hasNode("rq-1")).toBe(true));
    act(() => setActiveIds({ project: "pj-1", request: "rq-1" }));
    act(() => {
      expect(ref.vars!.moveVariable("request", "rq-1", "vr-r", "project")).toBe(true);
    });
    const store = ref.api!.store;
    expect(store.getNode("rq-1")!.variables).toEqual([]);
    expect(store.getNode("pj-1")!.variables).toEqual([{ id: "vr-r", name: "a", value: "request", scope: "project", secret: false }]);
    expect(store.isDirty("rq-1")).toBe(true);
    // The scope map follows at once, not after the index refresh.
    expect(lookupFrom(ref.vars!.scopeMap)("a")).toBe("request");
    expect(ref.vars!.scopeMap.get("a")?.scope).toBe("project");
  });

  it("never lets an update drop a variable through an empty or taken name", async () => {
    const ref = mount();
    await waitFor(() => expect(ref.vars!.ready).toBe(true));
    act(() => void ref.vars!.addVariable({ name: "other" }));
    const id = ref.vars!.globals[0].id;
    let results: boolean[] = [];
    act(() => {
      results = [
        ref.vars!.updateVariable("global", null, id, { name: "" }),
        ref.vars!.updateVariable("global", null, id, { name: "other" }),
        ref.vars!.updateVariable("global", null, id, { name: "hostname" }),
      ];
    });
    expect(results).toEqual([false, false, true]);
    expect(ref.vars!.globals.map((v) => v.name)).toEqual(["hostname", "other"]);
  });

  it("drops a late answer after a switch and saves an edit to the workspace its list came from", async () => {
    const ref = mount();
    await waitFor(() => expect(ref.vars!.globals[0]?.value).toBe("a.test"));
    let releaseB!: () => void;
    holdGlobals["ws-b"] = new Promise((resolve) => (releaseB = resolve));
    await act(async () => {
      void ref.api!.switchLocalWorkspace("ws-b");
    });
    await waitFor(() => expect(ref.api!.localWorkspaceId).toBe("ws-b"));
    // Still ws-a's list on screen: an edit now belongs to ws-a, never to ws-b.
    act(() => void ref.vars!.addVariable({ name: "late", value: "1" }));
    expect(shell.callsOf("local_globals_save").at(-1)!.args.workspaceId).toBe("ws-a");
    await act(async () => releaseB());
    await waitFor(() => expect(ref.vars!.globals.map((v) => v.value)).toEqual(["b.test"]));
    expect(ref.vars!.globals[0].secret).toBe(true);
    act(() => void ref.vars!.addVariable({ name: "k" }));
    expect(shell.callsOf("local_globals_save").at(-1)!.args.workspaceId).toBe("ws-b");
  });

  it("falls back to the mirror only when it belongs to the workspace", async () => {
    shell.on("local_globals_get", () => Promise.reject("db gone"));
    writePref("globalsFallback", [{ name: "m", value: "mirror" }]);
    writePref("globalsFallbackWorkspace", "ws-b");
    const ref = mount();
    await waitFor(() => expect(ref.vars!.ready).toBe(true));
    await waitFor(() => expect(ref.api!.localWorkspaceId).toBe("ws-a"));
    expect(ref.vars!.globals).toEqual([]);
    localStorage.clear();
    writePref("globalsFallback", [{ name: "m", value: "mirror" }]);
    writePref("globalsFallbackWorkspace", "ws-a");
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    shell.on("local_globals_save", () => Promise.reject("disk full"));
    const ref2 = mount();
    await waitFor(() => expect(ref2.vars!.globals.map((v) => v.value)).toEqual(["mirror"]));
    act(() => void ref2.vars!.addVariable({ name: "n" }));
    await waitFor(() => expect(warn).toHaveBeenCalledWith("mirevox: could not save global variables", "disk full"));
    expect((readPref("globalsFallback") as unknown[]).length).toBe(2);
    warn.mockRestore();
  });
});

function useVariablesOutside() {
  let value: VariablesValue | null | undefined;
  function Outside() {
    value = useVariables();
    return null;
  }
  render(<Outside />);
  return value;
}
