import { afterEach, describe, expect, it, vi } from "vitest";
import * as session from "./store";

afterEach(() => session.resetSession());

const tab = (id: string) => ({ id, requestId: id, projectId: "p", name: id, method: "GET" });

describe("session tab store", () => {
  it("notifies a channel only for a real change, then 'any' after it", () => {
    const order: string[] = [];
    const offs = [
      session.subscribeActive(() => order.push("active")),
      session.subscribeTabs(() => order.push("tabs")),
      session.subscribeSession(() => order.push("any")),
    ];
    session.setActiveTabId("a");
    session.setActiveTabId(() => "a");
    session.setTabs((list) => list);
    session.setTabs([tab("a")]);
    expect(order).toEqual(["active", "any", "tabs", "any"]);
    expect(Object.isFrozen(session.getTabs())).toBe(true);
    session.setTabs("nope" as never);
    expect(session.getTabs()).toEqual([]);
    offs.forEach((off) => off());
  });

  it("wakes one tab's subscribers and 'any' on a sub-tab change, not the tab strip", () => {
    const a = vi.fn();
    const b = vi.fn();
    const strip = vi.fn();
    const any = vi.fn();
    const offs = [session.subscribeTabUi("a", a), session.subscribeTabUi("b", b), session.subscribeTabs(strip), session.subscribeSession(any)];
    session.setTabUi("a", { subTab: "body" });
    const first = session.getAllTabUi();
    session.setTabUi("a", { subTab: "body" });
    expect(session.getAllTabUi()).toBe(first);
    session.setTabUi("", { subTab: "x" });
    expect([a.mock.calls.length, b.mock.calls.length, strip.mock.calls.length, any.mock.calls.length]).toEqual([1, 0, 0, 1]);
    session.removeTabUi("a");
    expect(session.getTabUi("a")).toBeNull();
    expect(a).toHaveBeenCalledTimes(2);
    offs.forEach((off) => off());
  });

  it("records response metadata waking only the session writer", () => {
    const active = vi.fn();
    const any = vi.fn();
    const offs = [session.subscribeActive(active), session.subscribeTabUi("a", active), session.subscribeSession(any)];
    session.setResponseMeta("a", { status: 200 });
    session.removeResponseMeta("a");
    session.removeResponseMeta("a");
    expect(active).not.toHaveBeenCalled();
    expect(any).toHaveBeenCalledTimes(2);
    offs.forEach((off) => off());
  });

  it("hydrates all four at once and wakes every per-tab subscriber, also of closed tabs", () => {
    const woken: string[] = [];
    const ids = ["a", "b", "c", "d", "e", "gone"];
    const offs = ids.map((id) => session.subscribeTabUi(id, () => woken.push(id)));
    session.hydrateSession({
      openTabs: ["a", "b", "c", "d", "e"].map(tab),
      activeTabId: 7,
      tabUi: { a: { subTab: "body" }, b: { subTab: "auth" }, c: "bad" },
      responseMeta: { a: { status: 201 } },
    });
    expect(woken.sort()).toEqual([...ids].sort());
    expect(session.getActiveTabId()).toBeNull();
    expect(session.getTabUi("c")).toBeNull();
    expect(session.getResponseMeta("a")).toEqual({ status: 201 });
    offs.forEach((off) => off());
  });
});
