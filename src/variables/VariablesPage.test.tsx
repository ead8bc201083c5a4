import { cleanup, fireEvent, render, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { fakeVariables, WithVariables } from "./testSupport";
import { VariablesPage } from "./VariablesPage";
import type { VariablesValue } from "./VariablesContext";

afterEach(cleanup);

function mount(value: VariablesValue) {
  const onClose = vi.fn();
  const utils = render(
    <WithVariables value={value}>
      <VariablesPage open onClose={onClose} />
    </WithVariables>,
  );
  return { ...utils, onClose };
}

const globals = [
  { id: "g1", name: "host", value: "api.test", scope: "global" },
  { id: "g2", name: "token", value: "s3cret", scope: "global", secret: true },
  { id: "g3", name: "other", value: "x", scope: "global" },
];

describe("VariablesPage", () => {
  it("groups, searches by value and disables scopes without an owner", () => {
    const { getByTestId } = mount(fakeVariables(globals));
    const project = getByTestId("vp-section-project");
    expect(within(project).getByTestId("vp-add-project")).toHaveProperty("disabled", true);
    expect(within(project).getByTestId("vp-add-project").title).toBe("Open a project first");
    expect(project.textContent).toContain("No project variables.");
    const global = getByTestId("vp-section-global");
    expect(within(global).getAllByTestId(/vp-row-/)).toHaveLength(3);
    expect((within(getByTestId("vp-row-token")).getByTestId("vp-value") as HTMLInputElement).type).toBe("password");
    expect(within(getByTestId("vp-row-host")).getByTestId("vp-move-request")).toHaveProperty("disabled", true);
    fireEvent.change(getByTestId("vp-search"), { target: { value: "API" } });
    expect(within(global).getAllByTestId(/vp-row-/)).toHaveLength(1);
    expect(global.querySelector(".mv-vp-count")!.textContent).toBe("1");
  });

  it("commits an add row only with a valid name and discards it on Escape", () => {
    const value = fakeVariables(globals);
    const { getByTestId, queryByTestId } = mount(value);
    fireEvent.click(getByTestId("vp-add-global"));
    fireEvent.change(getByTestId("vp-add-name"), { target: { value: "a b" } });
    fireEvent.keyDown(getByTestId("vp-add-name"), { key: "Enter" });
    expect(value.addVariable).not.toHaveBeenCalled();
    expect(queryByTestId("vp-add-name")).not.toBeNull();
    fireEvent.change(getByTestId("vp-add-name"), { target: { value: " base " } });
    fireEvent.change(getByTestId("vp-add-value"), { target: { value: "v" } });
    fireEvent.click(getByTestId("vp-add-save"));
    expect(value.addVariable).toHaveBeenCalledWith({ name: "base", value: "v", scope: "global" });
    fireEvent.click(getByTestId("vp-add-global"));
    fireEvent.keyDown(getByTestId("vp-add-name"), { key: "Escape" });
    expect(queryByTestId("vp-add-name")).toBeNull();
  });

  it("shows usage and deletes in two steps", () => {
    const value = fakeVariables(globals, {
      tagsOf: (n) => (n === "host" ? ["url", "headers"] : []),
      usageCount: (n) => (n === "host" ? 2 : 0),
    });
    const { getByTestId } = mount(value);
    const host = getByTestId("vp-row-host");
    expect(host.querySelector(".mv-vp-tags")!.textContent).toBe("urlheaders");
    expect(within(host).getByTestId("vp-delete").title).toBe("Delete — still used in 2 requests");
    const other = getByTestId("vp-row-other");
    expect(other.querySelector(".mv-vp-tags")!.textContent).toBe("unused");
    expect(within(other).getByTestId("vp-delete").title).toBe("Delete");
    fireEvent.click(within(host).getByTestId("vp-delete"));
    fireEvent.click(within(host).getByTestId("vp-delete-keep"));
    expect(value.deleteVariable).not.toHaveBeenCalled();
    fireEvent.click(within(host).getByTestId("vp-delete"));
    fireEvent.click(within(host).getByTestId("vp-delete-confirm"));
    expect(value.deleteVariable).toHaveBeenCalledWith("global", null, "g1");
  });

  it("holds an empty or taken name in the cell and puts the stored one back on leaving", () => {
    const value = fakeVariables(globals);
    const { getByTestId } = mount(value);
    const cell = within(getByTestId("vp-row-host")).getByTestId("vp-name") as HTMLInputElement;
    fireEvent.focus(cell);
    for (const typed of ["", "other", "my host"]) fireEvent.change(cell, { target: { value: typed } });
    expect(value.updateVariable).not.toHaveBeenCalled();
    expect(cell.getAttribute("aria-invalid")).toBe("true");
    fireEvent.change(cell, { target: { value: "hostname" } });
    expect(value.updateVariable).toHaveBeenCalledWith("global", null, "g1", { name: "hostname" });
    fireEvent.change(cell, { target: { value: "" } });
    fireEvent.blur(cell);
    expect(cell.value).toBe("host");
  });

  it("closes on a press on the backdrop only", () => {
    const { getByTestId, getByRole, onClose } = mount(fakeVariables(globals));
    fireEvent.mouseDown(getByRole("dialog"));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(getByTestId("variables-page"));
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
