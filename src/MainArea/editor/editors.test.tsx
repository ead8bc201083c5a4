import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useRef, useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setLocale } from "../../i18n/store";
import { setPerfMode } from "../../perfMode";
import { resetSession, setTabUi } from "../../session/store";
import { installFakeShell } from "../../testing/fakeShell";
import { writeCaret } from "../../variables/VarField";
import { createWorkspaceStore, type NodeRecord } from "../../workspace/store";
import { useNode, WorkspaceStoreContext } from "../../workspace/useWorkspace";
import "../../messages";
import "../../authTexts";
import { AuthPanel } from "./AuthPanel";
import { CodeEditor, MONACO_LOAD_TIMEOUT_MS } from "./CodeEditor";
import { setCodeEditorLoader } from "./monacoSeam";
import { CommitInput, Popover } from "./popover";
import { RequestEditors } from "./RequestEditors";
import { SettingsPanel } from "./SettingsPanel";

afterEach(() => {
  cleanup();
  resetSession();
  setPerfMode(false);
  setCodeEditorLoader(null);
  vi.useRealTimers();
  setLocale("en");
});
beforeEach(() => setLocale("en"));

/** A request held in state, so that edits re-render like the workspace store does. */
function Held({ initial, children }: { initial: Record<string, unknown>; children: (req: NodeRecord, update: (id: string, p: Record<string, unknown>) => void) => React.ReactNode }) {
  const [req, setReq] = useState({ id: "rq", type: "request", ...initial } as unknown as NodeRecord);
  const last = useRef(req);
  last.current = req;
  return <>{children(req, (_id, p) => setReq({ ...last.current, ...p } as NodeRecord))}</>;
}

describe("CommitInput", () => {
  it("commits once on blur or Enter when changed, and Escape restores without committing", () => {
    const onCommit = vi.fn();
    render(<CommitInput value="old" onCommit={onCommit} aria-label="f" />);
    const input = screen.getByLabelText("f") as HTMLInputElement;
    fireEvent.focus(input);
    fireEvent.change(input, { target: { value: "o" } });
    fireEvent.change(input, { target: { value: "new" } });
    expect(onCommit).not.toHaveBeenCalled();
    fireEvent.keyDown(input, { key: "Enter" });
    fireEvent.blur(input);
    expect(onCommit).toHaveBeenCalledTimes(1);
    expect(onCommit).toHaveBeenCalledWith("new");
    fireEvent.focus(input);
    fireEvent.blur(input);
    expect(onCommit).toHaveBeenCalledTimes(1);
    fireEvent.focus(input);
    fireEvent.change(input, { target: { value: "drop" } });
    fireEvent.keyDown(input, { key: "Escape" });
    fireEvent.blur(input);
    expect(onCommit).toHaveBeenCalledTimes(1);
    expect(input.value).toBe("old");
  });
});

describe("Popover", () => {
  it("lets Escape in a field stay with the field, and closes on the next Escape or a press outside", () => {
    const onClose = vi.fn();
    function Host() {
      const anchor = useRef<HTMLButtonElement>(null);
      return (
        <>
          <button ref={anchor}>anchor</button>
          <Popover anchorRef={anchor} onClose={onClose} width={560}>
            <input aria-label="name" />
          </Popover>
        </>
      );
    }
    render(<Host />);
    fireEvent.keyDown(screen.getByLabelText("name"), { key: "Escape" });
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(screen.getByLabelText("name"));
    fireEvent.mouseDown(screen.getByText("anchor"));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.mouseDown(document.body);
    expect(onClose).toHaveBeenCalledTimes(2);
    expect(screen.getByRole("dialog").className).toContain("mv-pop-menu");
  });
});

describe("sub-tabs", () => {
  it("opens an unknown stored sub-tab on Params and shows the two dots", () => {
    setTabUi("tab-1", { subTab: "cookies" });
    render(
      <RequestEditors request={{ id: "rq", type: "request", authMode: "none", maxRedirects: 5 } as unknown as NodeRecord} project={null} activeIds={{ project: null, request: "rq", urlId: null, tokenId: null, focusId: null }} updateNode={() => {}} tabId="tab-1" />,
    );
    expect(screen.getByTestId("sub-tab-params").getAttribute("aria-selected")).toBe("true");
    expect(screen.getByTestId("dot-auth").title).toBe("This request overrides the project auth");
    expect(screen.getByTestId("dot-settings")).toBeTruthy();
    fireEvent.click(screen.getByTestId("sub-tab-settings"));
    expect(screen.getByTestId("settings-panel")).toBeTruthy();
  });
});

describe("settings panel", () => {
  it("keeps the typed text while focused, so clearing and typing 500 stores 500", () => {
    const spy = vi.fn();
    render(
      <Held initial={{ timeoutEnabled: true, timeoutMs: 1000 }}>
        {(req, update) => (
          <SettingsPanel
            request={req}
            updateNode={(id, p) => {
              spy(p);
              update(id, p);
            }}
          />
        )}
      </Held>,
    );
    const field = screen.getByTestId("set-timeout-ms") as HTMLInputElement;
    fireEvent.focus(field);
    fireEvent.change(field, { target: { value: "" } });
    expect(spy).toHaveBeenLastCalledWith({ timeoutMs: 1 });
    expect(field.value).toBe("");
    fireEvent.change(field, { target: { value: "500" } });
    expect(spy).toHaveBeenLastCalledWith({ timeoutMs: 500 });
    fireEvent.blur(field);
    expect(field.value).toBe("500");
    expect(screen.getByText("Aborts the request if the server does not respond within 500 ms.")).toBeTruthy();
  });

  it("warns only above 512 MB and shows 256 MB when the limit is off", () => {
    const { rerender } = render(<SettingsPanel request={{ id: "rq", maxResponseEnabled: true, maxResponseMb: 513 } as unknown as NodeRecord} updateNode={() => {}} />);
    expect(screen.getByText(/Above roughly 512 MB/)).toBeTruthy();
    rerender(<SettingsPanel request={{ id: "rq", maxResponseEnabled: true, maxResponseMb: 512 } as unknown as NodeRecord} updateNode={() => {}} />);
    expect(screen.queryByText(/Above roughly 512 MB/)).toBeNull();
    rerender(<SettingsPanel request={{ id: "rq", maxResponseMb: 9 } as unknown as NodeRecord} updateNode={() => {}} />);
    expect(screen.getByText(/uses the default of 256 MB/)).toBeTruthy();
  });
});

describe("code editor", () => {
  it("is a labelled text area in Turbo mode, and Format pretty-prints JSON there", () => {
    setPerfMode(true);
    const onChange = vi.fn();
    render(<CodeEditor value='{"a":1}' onChange={onChange} />);
    expect(screen.getByTestId("code-lang").textContent).toBe("json (plain)");
    fireEvent.click(screen.getByText("Format"));
    expect(onChange).toHaveBeenCalledWith('{\n  "a": 1\n}');
  });

  it("falls back to a text area that keeps the value after 5 s without Monaco", () => {
    vi.useFakeTimers();
    setCodeEditorLoader(() => new Promise(() => {}));
    const onChange = vi.fn();
    render(<CodeEditor value="{bad" onChange={onChange} />);
    expect(screen.getByText("Loading editor…")).toBeTruthy();
    act(() => {
      vi.advanceTimersByTime(MONACO_LOAD_TIMEOUT_MS);
    });
    expect(screen.getByTestId("code-fallback").textContent).toBe("no editor");
    expect(screen.getByTestId("code-lang").textContent).toBe("plain text");
    const area = screen.getByTestId("code-plain") as HTMLTextAreaElement;
    expect(area.value).toBe("{bad");
    expect((screen.getByText("Format") as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(area, { target: { value: "{}" } });
    expect(onChange).toHaveBeenCalledWith("{}");
  });
});

describe("auth tab", () => {
  const ids = { project: "pj", request: "rq", urlId: null, tokenId: "t1", focusId: null };
  const project = { id: "pj", type: "project", tokens: [{ id: "t1", name: "Prod", authType: "bearer", value: "abc" }] } as unknown as NodeRecord;

  it("shows the inherited secret masked, and unticking gives the request a copy of it", () => {
    const update = vi.fn();
    render(<AuthPanel request={{ id: "rq", type: "request" } as unknown as NodeRecord} project={project} activeIds={ids} updateNode={update} />);
    expect(screen.getByTestId("auth-inherited-secret").textContent).toBe("•".repeat(8));
    expect(screen.getByTestId("auth-chip").textContent).toBe("Prod");
    fireEvent.click(screen.getByTestId("auth-from-project"));
    expect(update).toHaveBeenCalledWith("rq", { authMode: "request", auth: expect.objectContaining({ authType: "bearer", value: "abc" }) });
    expect(update.mock.calls[0][1].auth).not.toHaveProperty("name");
  });

  it("a token that lands after an edit to Scopes keeps the edit: it merges into the credential as it is then", async () => {
    vi.useFakeTimers();
    const shell = installFakeShell();
    shell.on("oauth_client_credentials", () => new Promise((answer) => setTimeout(() => answer({ access_token: "tok-1" }), 2500)));
    const store = createWorkspaceStore();
    const auth = { authType: "oauth_cc", oauthTokenUrl: "https://t.test/token", oauthScopes: "" };
    store.replaceAll([{ id: "pj", type: "project", name: "P", children: [{ id: "rq", type: "request", name: "R", authMode: "request", auth }] }]);
    function Live() {
      const req = useNode("rq")!;
      return <AuthPanel request={req} project={store.getNode("pj")} activeIds={ids} updateNode={(id, p) => store.update(id, p)} />;
    }
    render(
      <WorkspaceStoreContext.Provider value={store}>
        <Live />
      </WorkspaceStoreContext.Provider>,
    );
    fireEvent.click(screen.getByTestId("get-token"));
    await act(() => vi.advanceTimersByTimeAsync(1000));
    const scopes = screen.getByTestId("extras-oauthScopes");
    scopes.focus();
    scopes.textContent = "read write";
    writeCaret(scopes, 10);
    fireEvent.input(scopes);
    expect(store.getNode("rq")!.auth).toMatchObject({ oauthScopes: "read write" });
    await act(() => vi.advanceTimersByTimeAsync(1500));
    expect(store.getNode("rq")!.auth).toMatchObject({ authType: "bearer", value: "tok-1", oauthScopes: "read write", oauthTokenUrl: "https://t.test/token" });
    expect(screen.getByTestId("extras-msg").textContent).toBe("Saved access_token on this credential and switched type to Bearer.");
    shell.uninstall();
  });

  it("says why nothing is inherited and disables Project env outside a project", () => {
    render(<AuthPanel request={{ id: "rq", type: "request" } as unknown as NodeRecord} project={null} activeIds={{ ...ids, tokenId: null }} updateNode={() => {}} />);
    expect(screen.getByText(/This project has no credentials yet/)).toBeTruthy();
    const env = screen.getByText("Project env").closest("button")!;
    expect(env.disabled).toBe(true);
    expect(env.title).toBe("This request is not in a project yet");
    expect(screen.getByTestId("auth-chip").className).toContain("is-missing");
  });
});
