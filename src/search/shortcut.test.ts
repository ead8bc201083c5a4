import { describe, expect, it } from "vitest";
import { shortcutAction } from "./shortcut";

const editor = document.createElement("div");
editor.className = "monaco-editor";
const inEditor = document.createElement("textarea");
editor.append(inEditor);
const plain = document.createElement("input");

describe("filter shortcut", () => {
  it.each([
    ["Ctrl+F", { key: "f", ctrlKey: true }, plain, true],
    ["Cmd+F", { key: "F", metaKey: true }, plain, true],
    ["Ctrl+F inside the code editor", { key: "f", ctrlKey: true }, inEditor, false],
    ["Ctrl+Shift+F inside the code editor", { key: "F", ctrlKey: true, shiftKey: true }, inEditor, true],
    ["Ctrl+Alt+F", { key: "f", ctrlKey: true, altKey: true }, plain, false],
    ["Ctrl+Cmd+F", { key: "f", ctrlKey: true, metaKey: true }, plain, false],
    ["F alone", { key: "f" }, plain, false],
  ])("%s → %s", (_name, keys, target, acts) => {
    expect(shortcutAction({ ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...keys, target })).toBe(acts);
  });
});
