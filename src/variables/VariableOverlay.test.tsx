import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeVariables, WithVariables } from "./testSupport";
import { VariableOverlay } from "./VariableOverlay";
import type { VariablesValue } from "./VariablesContext";

let now = 1000;
beforeEach(() => {
  now = 1000;
  vi.spyOn(Date, "now").mockImplementation(() => now);
  vi.stubGlobal("requestAnimationFrame", (fn: FrameRequestCallback) => setTimeout(() => fn(0), 0));
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

function mount(value: VariablesValue, inputProps: Record<string, string> = {}) {
  const utils = render(
    <WithVariables value={value}>
      <div {...inputProps}>
        <input data-testid="in" data-var-field="headers" />
      </div>
      <VariableOverlay />
    </WithVariables>,
  );
  const input = utils.getByTestId("in") as HTMLInputElement;
  input.focus();
  return { ...utils, input };
}

function type(input: HTMLInputElement, text: string, caret = text.length) {
  input.value = text;
  input.setSelectionRange(caret, caret);
}

describe("VariableOverlay", () => {
  it("Space held 150 ms then N opens the create card without the typed space, and saving inserts the reference", async () => {
    const value = fakeVariables([], { addVariable: vi.fn(({ name }) => ({ id: "v", name: String(name), value: "", scope: "global" as const, secret: false })) });
    const { input, getByTestId } = mount(value);
    type(input, "ab");
    fireEvent.keyDown(input, { key: " " });
    type(input, "ab ");
    now += 150;
    expect(fireEvent.keyDown(input, { key: "n" })).toBe(false);
    expect(input.value).toBe("ab");
    const name = getByTestId("var-create-name") as HTMLInputElement;
    expect(name.value).toBe("");
    expect(getByTestId("var-pop-create").textContent).toContain("Give it a name to save.");
    fireEvent.change(name, { target: { value: "tok" } });
    fireEvent.keyDown(name, { key: "Enter" });
    expect(value.addVariable).toHaveBeenCalledWith({ name: "tok", value: "", scope: "global" });
    expect(input.value).toBe("ab{{tok}}");
  });

  it("N 80 ms after Space is typing", () => {
    const { input, queryByTestId } = mount(fakeVariables([]));
    fireEvent.keyDown(input, { key: " " });
    now += 80;
    expect(fireEvent.keyDown(input, { key: "n" })).toBe(true);
    expect(queryByTestId("var-pop-create")).toBeNull();
  });

  it("holds Space back over a selection: N creates from it, a release types it", () => {
    const { input, getByTestId, queryByTestId } = mount(fakeVariables([{ name: "abc", value: "1" }]));
    type(input, "x abc y");
    input.setSelectionRange(2, 5);
    expect(fireEvent.keyDown(input, { key: " " })).toBe(false);
    now += 150;
    fireEvent.keyDown(input, { key: "n" });
    expect((getByTestId("var-create-name") as HTMLInputElement).value).toBe("abc");
    expect((getByTestId("var-create-value") as HTMLInputElement).value).toBe("abc");
    expect(getByTestId("var-pop-create").textContent).toContain("Replaces the existing global variable.");
    fireEvent.keyDown(getByTestId("var-create-name"), { key: "Escape" });
    expect(queryByTestId("var-pop-create")).toBeNull();

    input.setSelectionRange(2, 5);
    fireEvent.keyDown(input, { key: " " });
    fireEvent.keyUp(input, { key: " " });
    expect(input.value).toBe("x   y");
  });

  it("Space then V completes a half-typed reference from the ranked picker", () => {
    const vars = [
      { id: "1", name: "auth_par", value: "a" },
      { id: "2", name: "param", value: "" },
    ];
    const { input, getByTestId } = mount(fakeVariables(vars));
    type(input, "q={{par");
    input.setSelectionRange(7, 7);
    fireEvent.keyDown(input, { key: " " });
    type(input, "q={{par ");
    now += 150;
    fireEvent.keyDown(input, { key: "v" });
    const search = getByTestId("var-pick-search") as HTMLInputElement;
    expect(search.value).toBe("par");
    const rows = getByTestId("var-pop-pick").querySelectorAll("[role=option]");
    expect([...rows].map((r) => r.querySelector(".mv-var-name")!.textContent)).toEqual(["param", "auth_par"]);
    expect(rows[0].textContent).toContain("(empty)");
    fireEvent.keyDown(search, { key: "ArrowDown" });
    fireEvent.keyDown(search, { key: "ArrowDown" });
    fireEvent.keyDown(search, { key: "Enter" });
    expect(input.value).toBe("q={{auth_par}}");
  });

  it("leaves excluded fields alone", () => {
    const { input, queryByTestId } = mount(fakeVariables([]), { "data-no-variables": "" });
    fireEvent.keyDown(input, { key: " " });
    now += 150;
    expect(fireEvent.keyDown(input, { key: "n" })).toBe(true);
    expect(queryByTestId("var-pop-create")).toBeNull();
  });

  it("reveals a badge on the first click and inspects it on the second", async () => {
    const value = fakeVariables([{ id: "s", name: "key", value: "hidden", secret: true }]);
    const { container, getByTestId } = render(
      <WithVariables value={value}>
        <div className="mv-varfield">
          <span data-var-chip="key" className="mv-chip">
            key
          </span>
        </div>
        <VariableOverlay />
      </WithVariables>,
    );
    const chip = container.querySelector("[data-var-chip]")!;
    fireEvent.click(chip);
    expect(chip.textContent).toBe("••••••");
    expect(chip.classList.contains("is-open")).toBe(true);
    fireEvent.click(chip);
    expect(chip.textContent).toBe("key");
    const card = getByTestId("var-pop-inspect");
    expect(card.textContent).toContain("Global variable");
    expect((card.querySelector("input") as HTMLInputElement).type).toBe("password");
    await act(async () => {
      fireEvent(window, new Event("resize"));
    });
    expect(container.ownerDocument.querySelector(".mv-var-pop")).toBeNull();
  });
});
