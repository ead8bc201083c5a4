import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, expect, it } from "vitest";
import { closeProjectDialog, openProjectDialog } from "../../sidebar/projectDialogStore";
import { installFakeShell } from "../../testing/fakeShell";
import { buildScopeMap } from "../../variables/resolve";
import { fakeVariables, WithVariables } from "../../variables/testSupport";
import { ApiContext, type ApiValue } from "../../connection/services";
import { createWorkspaceStore } from "../../workspace/store";
import "../../messages";
import "./texts";
import { DialogAuthExtras } from "./projectDialogSlot";

afterEach(() => {
  cleanup();
  closeProjectDialog();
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
