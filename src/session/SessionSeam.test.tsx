import { act, render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { getBootStatus, setBootPhase } from "../splash/bootStatus";
import { createWorkspaceStore } from "../workspace/store";
import { WorkspaceStoreContext } from "../workspace/useWorkspace";
import { SessionSeam } from "./SessionSeam";

describe("SessionSeam", () => {
  it("reports ready after the first tree replacement", () => {
    const store = createWorkspaceStore();
    render(
      <WorkspaceStoreContext.Provider value={store}>
        <SessionSeam />
      </WorkspaceStoreContext.Provider>,
    );
    setBootPhase("loading");
    act(() => store.replaceAll([]));
    expect(getBootStatus().phase).toBe("ready");
  });
});
