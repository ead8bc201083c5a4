import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setAppSetting } from "../../appSettings";
import { setPerfMode } from "../../perfMode";
import { __setMonacoForTests, type Monaco } from "../monacoSetup";
import { ResponsePanel } from "../ResponsePanel";
import type { ResponseState } from "../sendRun";
import "../../messages";

/** Just enough of the editor for the viewer: a model that can search, an editor that holds it. */
function fakeMonaco() {
  const created: { text: string; language: string }[] = [];
  const selections: unknown[] = [];
  const monaco = {
    languages: {},
    editor: {
      defineTheme: vi.fn(),
      setTheme: vi.fn(),
      setModelLanguage: vi.fn(),
      createModel(text: string, language: string) {
        created.push({ text, language });
        let value = text;
        return {
          getValue: () => value,
          setValue: (v: string) => void (value = v),
          dispose() {},
          findMatches(term: string, _a: boolean, _b: boolean, _c: boolean, _d: null, _e: boolean, limit: number) {
            const out = [];
            const hay = value.toLowerCase();
            for (let at = hay.indexOf(term.toLowerCase()); at >= 0 && out.length < limit; at = hay.indexOf(term.toLowerCase(), at + 1)) out.push({ range: { at } });
            return out;
          },
        };
      },
      create(_el: HTMLElement, options: { model: unknown }) {
        return {
          getModel: () => options.model,
          dispose() {},
          addAction: vi.fn(),
          updateOptions() {},
          setScrollPosition() {},
          setSelection: (r: unknown) => selections.push(r),
          revealRangeInCenter() {},
        };
      },
    },
  };
  return { monaco: monaco as unknown as Monaco, created, selections };
}

const json = (chars: number) => `{"k":"${"x".repeat(chars - 8)}"}`;
const state = (over: Partial<ResponseState>): ResponseState => ({ loading: false, status: 200, time: 12, isSse: false, data: "", bodyFormat: "raw", ...over });

let fake: ReturnType<typeof fakeMonaco>;
let frames: (() => void)[] = [];
beforeEach(() => {
  localStorage.clear();
  setAppSetting("plainEditor", false);
  setAppSetting("respCopyLimitMb", 16);
  setPerfMode(false);
  fake = fakeMonaco();
  __setMonacoForTests(fake.monaco);
  frames = [];
  vi.spyOn(window, "requestAnimationFrame").mockImplementation((cb) => frames.push(() => cb(0)));
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.useRealTimers();
  __setMonacoForTests(null);
});
const tick = () => act(() => frames.splice(0).forEach((f) => f()));

describe("response panel viewer", () => {
  it("holds a 600 KiB JSON behind the cover, mounts it pretty after two frames, then uncovers it", () => {
    render(<ResponsePanel responseState={state({ data: json(614_400), contentType: "application/json" })} />);
    expect(screen.getByTestId("response-cover").textContent).toContain("Rendering 600.0 KB…");
    expect(fake.created).toHaveLength(0);
    tick();
    expect(fake.created).toHaveLength(0);
    tick();
    expect(fake.created).toHaveLength(1);
    expect(fake.created[0].text.startsWith('{\n  "k"')).toBe(true);
    expect(fake.created[0].language).toBe("json");
    expect(screen.queryByTestId("response-cover")).toBeNull();
  });

  it("shows the same body in Turbo as a plain block without a cover", () => {
    setPerfMode(true);
    render(<ResponsePanel responseState={state({ data: json(614_400), contentType: "application/json" })} />);
    expect(screen.queryByTestId("response-cover")).toBeNull();
    expect(screen.getByTestId("response-body").textContent?.startsWith(`{\n  "k": "xxx`)).toBe(true);
  });

  it("opens a body above the pretty-print limit raw, uncoloured past the Colour limit, with the oversized Pretty title", () => {
    render(<ResponsePanel responseState={state({ data: json(3 * 1048576), contentType: "application/json" })} />);
    expect(screen.getByTestId("view-raw").getAttribute("aria-checked")).toBe("true");
    expect(screen.getByTestId("view-pretty").getAttribute("title")).toBe("Pretty-print 3.0 MB on the main thread — this will pause the window for a moment.");
    tick();
    tick();
    expect(fake.created[0]).toEqual(expect.objectContaining({ language: "json" }));
    expect(fake.created[0].text.startsWith('{"k"')).toBe(true);
    cleanup();
    localStorage.setItem("mirevox.highlightLimit", "2m");
    render(<ResponsePanel responseState={state({ data: json(3 * 1048576), contentType: "application/json" })} />);
    tick();
    tick();
    expect(fake.created[1].language).toBe("plaintext");
  });

  it("opens small previewable bodies on Preview, large ones raw and covered when Preview is pressed", () => {
    const page = "<!DOCTYPE html><html><body><script>fetch('/x')</script></body></html>";
    render(<ResponsePanel responseState={state({ data: page, contentType: "text/html" })} />);
    const frame = screen.getByTitle("HTML Response Preview");
    expect(frame.getAttribute("sandbox")).toBe("");
    expect(frame.getAttribute("srcdoc")).toBe(page);
    expect(screen.queryByTestId("colour-picker")).toBeNull();
    cleanup();
    const big = `<html><body>${"<p>x</p>".repeat(400_000)}</body></html>`;
    render(<ResponsePanel responseState={state({ data: big, contentType: "text/html" })} />);
    expect(screen.getByTestId("view-raw").getAttribute("aria-checked")).toBe("true");
    fireEvent.click(screen.getByTestId("view-preview"));
    expect(screen.getByTestId("response-cover")).toBeTruthy();
    expect(screen.queryByTitle("HTML Response Preview")).toBeNull();
    tick();
    tick();
    expect(screen.getByTitle("HTML Response Preview")).toBeTruthy();
    expect(screen.queryByTestId("response-cover")).toBeNull();
  });

  it("shows a history body without a raw original as such, and a cut image as text", () => {
    render(<ResponsePanel responseState={state({ data: '{\n  "a": 1\n}', contentType: "application/json", bodyFormat: "pretty" })} />);
    expect(screen.getByTestId("from-history").textContent).toBe("from history");
    expect(screen.queryByTestId("view-pretty")).toBeNull();
    expect(screen.queryByTestId("view-raw")).toBeNull();
    cleanup();
    render(<ResponsePanel responseState={state({ data: "iVBORw0KGgo…", contentType: "image/png", bodyTruncated: true })} />);
    expect(screen.queryByTestId("view-preview")).toBeNull();
    expect(screen.queryByTestId("preview-image")).toBeNull();
  });

  it("copies only what the clipboard took, and nothing above the copy limit", async () => {
    const writeText = vi.fn().mockRejectedValueOnce(new Error("denied")).mockResolvedValue(undefined);
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    render(<ResponsePanel responseState={state({ data: "hello", contentType: "text/plain" })} />);
    const copy = screen.getByTestId("response-copy");
    await act(async () => fireEvent.click(copy));
    expect(copy.getAttribute("data-state")).toBe("warn");
    expect(copy.getAttribute("title")).toBe("The clipboard refused the copy");
    await act(async () => fireEvent.click(copy));
    expect(copy.getAttribute("data-state")).toBe("done");
    expect(copy.getAttribute("title")).toBe("Copied");
    cleanup();
    writeText.mockClear();
    setAppSetting("respCopyLimitMb", 1);
    render(<ResponsePanel responseState={state({ data: "x".repeat(1048577), contentType: "text/plain" })} />);
    const big = screen.getByTestId("response-copy");
    expect(big.getAttribute("title")).toBe("1.0 MB is too much to put on the clipboard — copying it would stall the window and may fail silently");
    await act(async () => fireEvent.click(big));
    expect(writeText).not.toHaveBeenCalled();
  });

  it("finds in full screen with the editor's own search, unmounting the panel's editor meanwhile", () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const body = Array.from({ length: 12 }, (_, i) => `Needle ${i}`).join("\n");
    render(<ResponsePanel responseState={state({ data: body, contentType: "text/plain" })} />);
    fireEvent.click(screen.getByTestId("response-fullscreen"));
    expect(screen.getByTestId("response-fullscreen-note").textContent).toBe("Showing full screen…");
    const find = screen.getByTestId("fullscreen-find");
    expect(find.getAttribute("placeholder")).toBe("Find…  Enter ↓  Shift+Enter ↑");
    fireEvent.change(find, { target: { value: "needle" } });
    expect(screen.queryByTestId("fullscreen-count")).toBeNull();
    act(() => void vi.advanceTimersByTime(120));
    expect(screen.getByTestId("fullscreen-count").textContent).toBe("1 / 12");
    fireEvent.keyDown(find, { key: "Enter" });
    fireEvent.keyDown(find, { key: "Enter" });
    expect(screen.getByTestId("fullscreen-count").textContent).toBe("3 / 12");
    fireEvent.keyDown(find, { key: "Enter", shiftKey: true });
    expect(screen.getByTestId("fullscreen-count").textContent).toBe("2 / 12");
    fireEvent.change(find, { target: { value: "absent" } });
    act(() => void vi.advanceTimersByTime(120));
    expect(screen.getByTestId("fullscreen-count").textContent).toBe("no results");
    fireEvent.keyDown(find, { key: "Escape" });
    expect(screen.queryByTestId("fullscreen")).toBeNull();
    expect(screen.queryByTestId("response-fullscreen-note")).toBeNull();
  });
});
