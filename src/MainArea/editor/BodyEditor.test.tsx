import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";
import { createWorkspaceStore } from "../../workspace/store";
import { useNode, WorkspaceStoreContext } from "../../workspace/useWorkspace";
import "../../messages";
import "./texts";
import { BodyEditor } from "./BodyEditor";

// Each file read waits until the test answers it, in the order the test chooses.
const reads: { name: string; answer: (base64: string) => void }[] = [];
vi.mock("./body", async (actual) => ({
  ...(await actual<typeof import("./body")>()),
  readFileBase64: (file: File) => new Promise<string>((answer) => reads.push({ name: file.name, answer })),
}));

afterEach(() => {
  cleanup();
  reads.length = 0;
});

// The editor of request "rq", following the store as the request pane does.
function mountLive(store: ReturnType<typeof createWorkspaceStore>) {
  function Live() {
    const request = useNode("rq")!;
    return <BodyEditor request={request} updateNode={(id, patch) => store.update(id, patch)} />;
  }
  render(
    <WorkspaceStoreContext.Provider value={store}>
      <Live />
    </WorkspaceStoreContext.Provider>,
  );
}

const part = (id: string, partType: string) => ({ id, key: "", enabled: true, partType, value: "", fileName: "", fileMime: "", fileData: "" });

it("a file part lands on the rows as they are when its read ends: edits and other reads made meanwhile stay", async () => {
  const store = createWorkspaceStore();
  store.replaceAll([
    {
      id: "pj",
      type: "project",
      children: [{ id: "rq", type: "request", method: "POST", bodyType: "form-data", formData: [part("a", "file"), part("b", "text"), part("c", "file")] }],
    },
  ]);
  mountLive(store);
  fireEvent.change(screen.getByTestId("part-file-0"), { target: { files: [new File(["x"], "big.bin")] } });
  fireEvent.change(screen.getAllByPlaceholderText("Key")[1], { target: { value: "note" } });
  fireEvent.change(screen.getByTestId("part-file-2"), { target: { files: [new File(["y"], "small.png", { type: "image/png" })] } });
  expect(reads.map((r) => r.name)).toEqual(["big.bin", "small.png"]);
  // The second choice ends first.
  await act(async () => reads[1].answer("eQ=="));
  await act(async () => reads[0].answer("eA=="));
  expect(store.getNode("rq")!.formData).toEqual([
    { ...part("a", "file"), fileData: "eA==", fileName: "big.bin", fileMime: "application/octet-stream" },
    { ...part("b", "text"), key: "note" },
    { ...part("c", "file"), fileData: "eQ==", fileName: "small.png", fileMime: "image/png" },
  ]);
});

it("judges a small JSON body as it renders, a large one only once it has rested, and never a text it no longer holds", () => {
  vi.useFakeTimers();
  try {
    const store = createWorkspaceStore();
    const big = (tail: string) => `[${'"0123456789abcdef",'.repeat(4000)}1]${tail}`;
    store.replaceAll([{ id: "pj", type: "project", children: [{ id: "rq", type: "request", method: "POST", bodyType: "json", body: "{ nope" }] }]);
    mountLive(store);
    const pill = () => screen.queryByTestId("parse-status")?.textContent ?? null;
    expect(pill()).toBe("invalid");

    act(() => store.update("rq", { body: big(" trailing") }));
    expect(pill()).toBeNull();
    act(() => vi.advanceTimersByTime(200));
    // Changed again before it rested: the first text is never judged.
    act(() => store.update("rq", { body: big("") }));
    act(() => vi.advanceTimersByTime(200));
    expect(pill()).toBeNull();
    act(() => vi.advanceTimersByTime(100));
    expect(pill()).toBe("valid");

    act(() => store.update("rq", { body: "" }));
    expect(pill()).toBeNull();
  } finally {
    vi.useRealTimers();
  }
});
