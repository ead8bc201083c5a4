import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";
import { ProjectDialog } from "../../sidebar/ProjectDialog";
import { closeProjectDialog, openProjectDialog, useProjectDialog } from "../../sidebar/projectDialogStore";
import { installFakeShell } from "../../testing/fakeShell";
import { buildScopeMap } from "../../variables/resolve";
import { fakeVariables, WithVariables } from "../../variables/testSupport";
import { ApiContext, type ApiValue } from "../../connection/services";
import { createWorkspaceStore } from "../../workspace/store";
import { WorkspaceStoreContext } from "../../workspace/useWorkspace";
import "../../messages";
import "./texts";
import { DialogAuthExtras } from "./projectDialogSlot";

afterEach(() => {
  cleanup();
  closeProjectDialog();
  vi.useRealTimers();
});

it("fetches a token in the project dialog with that project's variables, not the active project's", async () => {
  const shell = installFakeShell();
  const sent: Record<string, unknown>[] = [];
  shell.on("oauth_client_credentials", (args) => {
    sent.push(args.args as Record<string, unknown>);
    return { accessToken: { not: "text" } };
  });
  const store = createWorkspaceStore();
  const vars = (secret: string) => [{ id: `v-${secret}`, name: "client_secret", value: secret }];
  store.replaceAll([
    { id: "pj-a", type: "project", name: "A", variables: vars("secret-of-a"), children: [] },
    { id: "pj-b", type: "project", name: "B", variables: vars("secret-of-b"), children: [] },
  ]);
  const active = buildScopeMap([], store.getNode("pj-a"), null);
  openProjectDialog("pj-b");
  const credential = { authType: "oauth_cc", value: "", oauthTokenUrl: "https://b.test/token", oauthClientSecret: "{{client_secret}}" };
  render(
    <WithVariables value={fakeVariables([], { scopeMap: active, currentScopeMap: () => active })}>
      <ApiContext.Provider value={{ store } as unknown as ApiValue}>
        <DialogAuthExtras auth={credential} onChange={() => {}} />
      </ApiContext.Provider>
    </WithVariables>,
  );
  fireEvent.click(screen.getByTestId("get-token"));
  await waitFor(() => expect(screen.getByTestId("extras-msg").textContent).toBe('Token response had no access_token: {"accessToken":{"not":"text"}}'));
  expect(sent[0]).toMatchObject({ tokenUrl: "https://b.test/token", clientSecret: "secret-of-b" });
  shell.uninstall();
});

it("a token that lands later goes to its credential as the list is then: renames and removals made meanwhile stay", async () => {
  vi.useFakeTimers();
  const shell = installFakeShell();
  shell.on("oauth_client_credentials", () => new Promise((answer) => setTimeout(() => answer({ access_token: "tok-b" }), 2500)));
  const store = createWorkspaceStore();
  const oauth = { id: "c-oauth", name: "Service", authType: "oauth_cc", value: "", oauthTokenUrl: "https://b.test/token" };
  const other = { id: "c-old", name: "Old key", authType: "bearer", value: "x" };
  store.replaceAll([{ id: "pj-b", type: "project", name: "B", tokens: [oauth, other], children: [] }]);
  const api = { store, updateNode: (id: string, patch: Record<string, unknown>) => store.update(id, patch) } as unknown as ApiValue;
  function Dialog() {
    const d = useProjectDialog();
    return <ProjectDialog open={d.open} mode={d.mode} projectId={d.projectId} onClose={closeProjectDialog} />;
  }
  render(
    <WorkspaceStoreContext.Provider value={store}>
      <ApiContext.Provider value={api}>
        <Dialog />
      </ApiContext.Provider>
    </WorkspaceStoreContext.Provider>,
  );
  act(() => openProjectDialog("pj-b"));
  fireEvent.click(screen.getByTestId("get-token"));
  await act(() => vi.advanceTimersByTimeAsync(1000));
  const label = screen.getByDisplayValue("Service");
  act(() => label.focus());
  fireEvent.change(label, { target: { value: "Service (prod)" } });
  act(() => label.blur());
  fireEvent.click(screen.getAllByLabelText("Remove auth")[1]);
  expect((store.getNode("pj-b")!.tokens as unknown[]).length).toBe(1);
  await act(() => vi.advanceTimersByTimeAsync(1500));
  expect(store.getNode("pj-b")!.tokens).toEqual([{ ...oauth, name: "Service (prod)", authType: "bearer", value: "tok-b" }]);
  shell.uninstall();
});
