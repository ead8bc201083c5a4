import { describe, expect, it } from "vitest";
import {
  deleteBackward,
  deleteForward,
  domSignature,
  offsetOf,
  positionAt,
  refSignature,
  renderInto,
  selectedText,
  serialize,
  stepLeft,
  stepRight,
} from "./fieldText";
import { createHistory, isRedoKey, isUndoKey, record, redo, undo } from "./fieldHistory";

function field(text: string) {
  const el = document.createElement("div");
  renderInto(el, text, (name) => ({ defined: name !== "nope", scope: name === "nope" ? null : "global" }));
  return el;
}

describe("fieldText", () => {
  it.each([
    ["ab{{x}}c", 2, 1, 7],
    ["ab{{x}}c", 7, 2, 8],
    ["ab{{x}}c", 4, 2, 7],
    ["ab{{x}}c", 0, 0, 1],
    ["ab{{x}}c", 8, 7, 8],
  ])("steps in %j from %i: left %i, right %i", (text, at, left, right) => {
    expect(stepLeft(text, at)).toBe(left);
    expect(stepRight(text, at)).toBe(right);
  });

  it.each([
    ["backspace after a chip", deleteBackward, "ab{{x}}c", 7, 7, { value: "abc", caret: 2 }],
    ["delete before a chip", deleteForward, "ab{{x}}c", 2, 2, { value: "abc", caret: 2 }],
    ["backspace inside a chip", deleteBackward, "ab{{x}}c", 4, 4, { value: "abc", caret: 2 }],
    ["backspace over a clipped selection", deleteBackward, "a{{xy}}b", 3, 8, { value: "a", caret: 1 }],
    ["backspace at 0", deleteBackward, "abc", 0, 0, { value: "abc", caret: 0 }],
    ["delete at the end", deleteForward, "abc", 3, 3, { value: "abc", caret: 3 }],
  ] as const)("%s", (_label, fn, text, start, end, expected) => {
    expect(fn(text, start, end)).toEqual(expected);
  });

  it("never selects half a reference", () => {
    expect(selectedText("x{{host}}y", 1, 4)).toBe("{{host}}");
    expect(selectedText("x{{host}}y", 9, 3)).toBe("{{host}}");
  });

  it("draws chips that serialise from their attribute, not their text", () => {
    const el = field("{{ host }}/{{nope}}");
    const chips = el.querySelectorAll("[data-var-chip]");
    expect(chips).toHaveLength(2);
    expect(chips[1].className).toBe("mv-chip is-undefined");
    expect(chips[0].getAttribute("data-scope")).toBe("global");
    expect(el.lastChild?.nodeType).toBe(3);
    chips[0].textContent = "8080";
    expect(serialize(el)).toBe("{{host}}/{{nope}}");
    expect(domSignature(el)).toBe(refSignature("{{host}}/{{nope}}"));
    expect(serialize(null)).toBe("");
  });

  // A node added or removed costs a relayout and repaint of the whole pane: a redraw keeps
  // every node it can, and still ends exactly as a fresh one.
  it.each([
    ["typing at the end", "/api?q=blu", "/api?q=blue", 0],
    ["a chip's neighbour", "{{host}}/a", "{{host}}/ab", 0],
    ["a chip appears", "/a{{x", "/a{{x}}", 2],
    ["a chip goes", "a{{x}}b", "ab", 0],
    ["another chip", "a{{x}}b", "a{{y}}b", 1],
    ["emptied", "abc{{x}}", "", 0],
  ])("redraws in place: %s", (_label, from, to, made) => {
    const el = field(from);
    const before = new Set(Array.from(el.childNodes));
    renderInto(el, to, (name) => ({ defined: name !== "nope", scope: name === "nope" ? null : "global" }));
    expect(el.innerHTML).toBe(field(to).innerHTML);
    expect(Array.from(el.childNodes).filter((n) => !before.has(n))).toHaveLength(made);
  });

  it("redraws over what the browser left in the field", () => {
    const el = field("ab");
    el.appendChild(document.createElement("br"));
    el.appendChild(document.createTextNode("c"));
    renderInto(el, "abc{{x}}", () => ({ defined: true }));
    expect(el.innerHTML).toBe(field("abc{{x}}").innerHTML.replace(' data-scope="global"', ""));
    expect(serialize(el)).toBe("abc{{x}}");
  });

  it("maps document positions and offsets both ways", () => {
    const el = field("ab{{x}}c");
    const [text, chip, tail] = Array.from(el.childNodes);
    expect(offsetOf(el, chip, 1)).toBe(7);
    expect(offsetOf(el, chip, 0)).toBe(2);
    expect(offsetOf(el, chip.firstChild, 0)).toBe(7);
    expect(offsetOf(el, text, 1)).toBe(1);
    expect(offsetOf(el, el, 2)).toBe(7);
    expect(offsetOf(el, tail, 1)).toBe(8);
    expect(offsetOf(el, document.body, 0)).toBe(8);
    expect(positionAt(el, 2)).toEqual({ node: text, offset: 2 });
    expect(positionAt(el, 4)).toEqual({ node: el, offset: 2 });
    expect(positionAt(el, 8)).toEqual({ node: tail, offset: 1 });
    expect(positionAt(el, 99)).toEqual({ node: el, offset: 3 });
  });
});

describe("fieldHistory", () => {
  it("coalesces typing within 600 ms of the last typed change", () => {
    let h = createHistory("", 0);
    for (let i = 1; i <= 5; i += 1) h = record(h, { value: "abcde".slice(0, i), caret: i }, "type", i * 100);
    h = record(h, { value: "abcdef", caret: 6 }, "type", 1200);
    expect(h.past.map((e) => e.value)).toEqual(["", "abcde"]);
    h = undo(h)!;
    expect(h.present).toEqual({ value: "abcde", caret: 5 });
    expect(undo(undo(h)!)).toBeNull();
  });

  it("keeps 100 steps, ignores caret-only changes and empties the future on a new edit", () => {
    let h = createHistory("x");
    for (let i = 0; i < 101; i += 1) h = record(h, { value: `v${i}`, caret: 0 }, "edit", i);
    let undos = 0;
    for (let u = undo(h); u; u = undo(u)) undos += 1;
    expect(undos).toBe(100);
    const moved = record(h, { value: "v100", caret: 2 }, "edit", 500);
    expect(moved.past).toBe(h.past);
    expect(moved.present.caret).toBe(2);
    const back = undo(h)!;
    expect(redo(back)!.present.value).toBe("v100");
    expect(record(back, { value: "new" }, "edit").future).toEqual([]);
  });

  it.each([
    [{ key: "z", ctrlKey: true }, true, false],
    [{ key: "Z", metaKey: true }, true, false],
    [{ key: "Z", ctrlKey: true, shiftKey: true }, false, true],
    [{ key: "y", ctrlKey: true }, false, true],
    [{ key: "z", ctrlKey: true, metaKey: true }, false, false],
    [{ key: "z", ctrlKey: true, altKey: true }, false, false],
  ])("keys %j", (event, isUndo, isRedo) => {
    expect(isUndoKey(event)).toBe(isUndo);
    expect(isRedoKey(event)).toBe(isRedo);
  });
});
