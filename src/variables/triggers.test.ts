import { describe, expect, it } from "vitest";
import { decide, fieldApi, IDLE, isEligible, selectionOf, varFieldOf, type ArmedState } from "./triggers";

const input = document.createElement("input");
const other = document.createElement("input");
const armedAt = (t: number, swallowed = false): ArmedState => ({ armedAt: t, target: input, swallowed, sel: null });

describe("decide", () => {
  it.each([
    ["space arms", { key: " " }, IDLE, input, "arm", 0],
    ["space auto-repeat ends the chord", { key: " ", repeat: true }, armedAt(0), input, "repeat", 0],
    ["ctrl+space never arms", { key: " ", ctrlKey: true }, IDLE, input, "none", 0],
    ["N after 150 ms creates, removing the space", { key: "n" }, armedAt(0), input, "create", 1],
    ["Shift+V after 150 ms picks", { key: "V", shiftKey: true }, armedAt(0), input, "pick", 1],
    ["over a held selection nothing is rewound", { key: "n" }, armedAt(0, true), input, "create", 0],
    ["N 80 ms later is typing", { key: "n" }, armedAt(70), input, "none", 0],
    ["N after 2 s is typing", { key: "n" }, armedAt(-2000), input, "none", 0],
    ["N repeated is typing", { key: "n", repeat: true }, armedAt(0), input, "none", 0],
    ["Ctrl+N is the browser's", { key: "n", ctrlKey: true }, armedAt(0), input, "none", 0],
    ["another field", { key: "n" }, armedAt(0), other, "none", 0],
    ["X", { key: "x" }, armedAt(0), input, "none", 0],
  ] as const)("%s", (_label, event, armed, target, action, rewind) => {
    expect(decide(event, armed, target, 150)).toEqual({ action, rewind });
  });
});

describe("fields", () => {
  it("knows which fields take variables", () => {
    document.body.innerHTML = `
      <div class="sidebar"><input id="a"></div>
      <div data-no-variables><input id="b"></div>
      <input id="c" readonly><input id="d" disabled><input id="e" type="checkbox">
      <div data-var-field="auth"><input id="f" type="password"><textarea id="g"></textarea></div>
      <div id="h" contenteditable="true"></div>`;
    const ids = ["a", "b", "c", "d", "e", "f", "g", "h"];
    expect(ids.filter((id) => isEligible(document.getElementById(id)))).toEqual(["f", "g", "h"]);
    expect(varFieldOf(document.getElementById("g"))).toBe("auth");
    expect(varFieldOf(document.getElementById("h"))).toBeNull();
  });

  it("reads and writes a plain input through its handle", () => {
    document.body.innerHTML = `<input id="i" value="hello world">`;
    const el = document.getElementById("i") as HTMLInputElement;
    let typed = "";
    el.addEventListener("input", () => (typed = el.value));
    el.setSelectionRange(6, 11);
    expect(selectionOf(el)).toEqual({ start: 6, end: 11, text: "world" });
    const caret = fieldApi(el).replaceRange(6, 11, "{{who}}");
    expect(caret).toBe(13);
    expect(typed).toBe("hello {{who}}");
    expect(el.selectionStart).toBe(13);
  });

  it("prefers a field's own handle, then its host's", () => {
    document.body.innerHTML = `<div id="host" data-mv-field-host="true"><textarea id="t"></textarea></div>`;
    const host = document.getElementById("host") as HTMLElement & { __mvField?: unknown };
    let text = "abc";
    host.__mvField = { getText: () => text, setText: (t: string) => (text = t), getSelection: () => ({ start: 1, end: 2 }), setSelection: () => {} };
    const api = fieldApi(document.getElementById("t")!);
    expect(api.getSelectedText()).toBe("b");
    api.replaceRange(0, 1, "X");
    expect(text).toBe("Xbc");
  });
});
