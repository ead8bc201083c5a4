import { expect, it } from "vitest";
import { methodColor } from "./methodColors";

it.each([
  ["get", "var(--mv-success)"],
  ["PATCH", "var(--mv-violet)"],
  ["Options", "var(--mv-text-dim)"],
  ["TRACE", "var(--mv-text-faint)"],
  ["", "var(--mv-text-faint)"],
  [undefined, "var(--mv-text-faint)"],
  ["constructor", "var(--mv-text-faint)"],
])("methodColor(%s) is %s", (method, colour) => {
  expect(methodColor(method)).toBe(colour);
});
