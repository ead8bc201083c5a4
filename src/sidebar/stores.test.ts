import { afterEach, describe, expect, it, vi } from "vitest";
import {
  closeProjectDialog,
  getProjectDialog,
  openNewProjectDialog,
  openProjectDialog,
  subscribeProjectDialog,
} from "./projectDialogStore";
import { requestReveal, subscribeReveal } from "./revealStore";

afterEach(() => closeProjectDialog());

describe("project dialog store", () => {
  it("opens in edit mode on a project and ignores an edit without one", () => {
    const fn = vi.fn();
    const off = subscribeProjectDialog(fn);
    openProjectDialog("");
    openProjectDialog(null, "edit");
    expect(fn).not.toHaveBeenCalled();
    expect(getProjectDialog().open).toBe(false);
    openProjectDialog("pj-1");
    expect(getProjectDialog()).toEqual({ open: true, mode: "edit", projectId: "pj-1" });
    expect(Object.isFrozen(getProjectDialog())).toBe(true);
    off();
  });

  it("create mode carries no project; closing twice tells subscribers once", () => {
    openProjectDialog("pj-1", "create");
    expect(getProjectDialog()).toEqual({ open: true, mode: "create", projectId: null });
    openNewProjectDialog();
    expect(getProjectDialog().mode).toBe("create");
    const fn = vi.fn();
    const off = subscribeProjectDialog(fn);
    const closed = (closeProjectDialog(), getProjectDialog());
    closeProjectDialog();
    expect(fn).toHaveBeenCalledTimes(1);
    expect(closed).toEqual({ open: false, mode: "edit", projectId: null });
    off();
  });
});

describe("reveal signal", () => {
  it("fires every time, ignores an empty id, stops after unsubscribe", () => {
    const fn = vi.fn();
    const off = subscribeReveal(fn);
    requestReveal("rq-1");
    requestReveal("rq-1");
    requestReveal("");
    expect(fn.mock.calls).toEqual([["rq-1"], ["rq-1"]]);
    off();
    requestReveal("rq-1");
    expect(fn).toHaveBeenCalledTimes(2);
  });
});
