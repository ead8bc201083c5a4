import { cleanup, fireEvent, render } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { buildScopeMap } from "./resolve";
import { writeCaret } from "./VarField";
import { VarField } from "./VarField";
import { VariablesContext, type VariablesValue } from "./VariablesContext";
import type { FieldHandle } from "./triggers";

function Harness({ initial, onChange }: { initial: string; onChange?: (s: string) => void }) {
  const [value, setValue] = useState(initial);
  return (
    <>
      <VarField
        data-testid="f"
        value={value}
        placeholder="url"
        onChange={(v) => {
          onChange?.(v);
          setValue(v);
        }}
      />
      <button onClick={() => setValue("other {{z}}")}>load</button>
    </>
  );
}

function setup(initial: string) {
  const onChange = vi.fn();
  const utils = render(<Harness initial={initial} onChange={onChange} />);
  const el = utils.getByTestId("f") as HTMLDivElement & { __mvField?: FieldHandle };
  el.focus();
  return { ...utils, el, onChange };
}

const key = (el: Element, k: string, extra: Record<string, boolean> = {}) => fireEvent.keyDown(el, { key: k, ...extra });

afterEach(cleanup);

describe("VarField", () => {
  it("keeps up with its own keystrokes when its owner does not re-render for them", () => {
    const onChange = vi.fn();
    const { getByTestId } = render(<VarField data-testid="f" value="" placeholder="url" onChange={onChange} />);
    const el = getByTestId("f");
    el.focus();
    const type = (text: string) => {
      el.textContent = text;
      writeCaret(el, text.length);
      fireEvent.input(el);
    };
    type("a");
    expect(el.hasAttribute("data-empty")).toBe(false);
    // Back to the text of the last render is still an edit to hand on.
    type("");
    expect(onChange.mock.calls.map((c) => c[0])).toEqual(["a", ""]);
    expect(el.getAttribute("data-empty")).toBe("true");
  });

  it("draws a reference as one chip and reports the canonical text on the first edit", () => {
    const { el, onChange } = setup("{{ host }}/x");
    const chips = el.querySelectorAll("[data-var-chip]");
    expect(chips).toHaveLength(1);
    expect(chips[0].className).toContain("is-undefined");
    const before = el.firstChild;
    el.lastChild!.textContent = "/xy";
    writeCaret(el, 11);
    fireEvent.input(el);
    expect(onChange).toHaveBeenLastCalledWith("{{host}}/xy");
    // No rebuild on the round trip: the chip is the same node.
    expect(el.firstChild).toBe(before);
  });

  it("turns a reference into a chip as its closing braces land", () => {
    const { el, onChange } = setup("a ");
    el.firstChild!.textContent = "a {{id}}";
    writeCaret(el, 8);
    fireEvent.input(el);
    expect(onChange).toHaveBeenLastCalledWith("a {{id}}");
    expect(el.querySelector("[data-var-chip]")?.getAttribute("data-var-chip")).toBe("id");
    expect(el.__mvField!.getSelection()).toEqual({ start: 8, end: 8 });
  });

  it("deletes a chip whole and brings it back with its own undo", () => {
    const { el, onChange } = setup("ab{{x}}c");
    expect(key(el, "z", { ctrlKey: true })).toBe(false);
    expect(onChange).not.toHaveBeenCalled();
    writeCaret(el, 7);
    key(el, "Backspace");
    expect(onChange).toHaveBeenLastCalledWith("abc");
    expect(el.__mvField!.getSelection()).toEqual({ start: 2, end: 2 });
    key(el, "z", { ctrlKey: true });
    expect(onChange).toHaveBeenLastCalledWith("ab{{x}}c");
    expect(el.__mvField!.getSelection()).toEqual({ start: 7, end: 7 });
    key(el, "y", { ctrlKey: true });
    expect(onChange).toHaveBeenLastCalledWith("abc");
  });

  it("moves over and selects whole chips with the arrows", () => {
    const { el } = setup("a{{x}}b");
    writeCaret(el, 1);
    key(el, "ArrowRight", { shiftKey: true });
    expect(el.__mvField!.getSelection()).toEqual({ start: 1, end: 6 });
    key(el, "ArrowLeft");
    expect(el.__mvField!.getSelection()).toEqual({ start: 1, end: 1 });
    key(el, "ArrowRight");
    expect(el.__mvField!.getSelection()).toEqual({ start: 6, end: 6 });
  });

  it("pastes plain canonical text over a snapped selection and copies whole references", () => {
    const { el, onChange } = setup("x{{host}}y");
    writeCaret(el, 0, 1);
    const data = new Map<string, string>([["text/plain", "a {{ b }}"]]);
    const clipboardData = { getData: (t: string) => data.get(t) ?? "", setData: (t: string, v: string) => data.set(t, v) };
    fireEvent.paste(el, { clipboardData });
    expect(onChange).toHaveBeenLastCalledWith("a {{b}}{{host}}y");
    writeCaret(el, 7, 10);
    fireEvent.copy(el, { clipboardData });
    expect(data.get("text/plain")).toBe("{{host}}");
  });

  it("starts a new history when another value arrives", () => {
    const { el, onChange, getByText } = setup("first");
    el.firstChild!.textContent = "firsty";
    writeCaret(el, 6);
    fireEvent.input(el);
    fireEvent.click(getByText("load"));
    expect(el.textContent).toBe("other z");
    onChange.mockClear();
    key(el, "z", { ctrlKey: true });
    expect(onChange).not.toHaveBeenCalled();
  });

  it("inserts through its handle as one undo step", () => {
    const { el, onChange } = setup("ab");
    el.__mvField!.setText("a{{v}}b", 6);
    expect(onChange).toHaveBeenLastCalledWith("a{{v}}b");
    key(el, "z", { metaKey: true });
    expect(onChange).toHaveBeenLastCalledWith("ab");
  });

  it("redresses its chips when the variables in scope change, the text staying the same", () => {
    const withVars = (vars: { name: string; value: string }[]) => ({ scopeMap: buildScopeMap([], { variables: vars }, null) }) as unknown as VariablesValue;
    const field = (value: VariablesValue) => (
      <VariablesContext.Provider value={value}>
        <VarField data-testid="f" value="/items?b={{jeton}}" />
      </VariablesContext.Provider>
    );
    const { getByTestId, rerender } = render(field(withVars([])));
    const chip = () => getByTestId("f").querySelector("[data-var-chip]") as HTMLElement;
    expect(chip().className).toBe("mv-chip is-undefined");
    rerender(field(withVars([{ name: "jeton", value: "abc" }])));
    expect(chip().className).toBe("mv-chip");
    expect(chip().dataset.scope).toBe("project");
    expect(chip().title).toContain("jeton = abc");
    rerender(field(withVars([])));
    expect(chip().className).toBe("mv-chip is-undefined");
  });
});
