import { cleanup, render } from "@testing-library/react";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, expect, it } from "vitest";
import type { TabRecord } from "../session/store";
import { RequestTabs } from "./RequestTabs";
import "../messages";

afterEach(cleanup);

/** The value the tab bar's own rules give an element's property, the last matching rule winning. */
function declared(sheet: CSSStyleSheet, el: Element, prop: string): string {
  let value = "";
  for (const rule of Array.from(sheet.cssRules)) {
    if (!(rule instanceof CSSStyleRule) || !rule.style.getPropertyValue(prop)) continue;
    const hit = rule.selectorText.split(",").some((s) => {
      try {
        return el.matches(s.trim());
      } catch {
        return false; // a pseudo-class this document cannot match: not hovered, not focused
      }
    });
    if (hit) value = rule.style.getPropertyValue(prop);
  }
  return value;
}

// A save turns the active tab clean and shows its ×. Showing it by an opacity step held
// WebKitGTK's page for tens of milliseconds per save; the × must only change colour.
it("the active tab's close button appears on a save by its colour alone", () => {
  const style = document.createElement("style");
  style.textContent = readFileSync(join(import.meta.dirname, "tabs.css"), "utf8");
  document.head.append(style);
  const tabs: TabRecord[] = [
    { id: "rq-1", requestId: "rq-1", projectId: "pj-1", name: "One", method: "GET" },
    { id: "rq-2", requestId: "rq-2", projectId: "pj-1", name: "Two", method: "GET" },
  ];
  const view = (dirty: boolean) => (
    <RequestTabs openTabs={tabs} activeTabId="rq-1" onSelect={() => {}} onClose={() => {}} getNode={() => undefined} isTabDirty={(tab) => dirty && tab.id === "rq-1"} revealNonce={0} />
  );
  const close = (id: string) => document.querySelector(`[data-tab-id="${id}"] [data-testid=tab-close]`)!;
  const read = (id: string) => ({ opacity: declared(style.sheet!, close(id), "opacity"), visibility: declared(style.sheet!, close(id), "visibility"), color: declared(style.sheet!, close(id), "color") });
  const { rerender } = render(view(true));
  const dirty = read("rq-1");
  rerender(view(false));
  const clean = read("rq-1");

  expect({ ...clean, color: "" }).toEqual({ ...dirty, color: "" });
  expect(dirty.color).toBe("transparent");
  expect(clean.color).not.toBe("transparent");
  // Another tab's × stays hidden until the pointer or the focus comes.
  expect(read("rq-2")).toEqual(dirty);
  style.remove();
});
