import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Dropdown, type DropdownOption, type DropdownTriggerProps } from "./Dropdown";

afterEach(cleanup);

const options: DropdownOption[] = [
  { header: "Methods" },
  { value: "GET", label: "GET" },
  { value: "POST", label: "POST", disabled: true },
  { divider: true },
  { value: "PUT", label: "PUT" },
  { value: 5, label: "Five" },
];

const menu = () => document.body.querySelector<HTMLElement>(".mv-dd-menu");
const activeLabel = () => menu()?.querySelector(".mv-dd-active .mv-dd-label")?.textContent;

describe("Dropdown", () => {
  it("shows the selected label, the placeholder or the select text", () => {
    const { rerender } = render(<Dropdown options={options} value="5" />);
    expect(screen.getByRole("button").textContent).toBe("Five");
    rerender(<Dropdown options={options} value="nope" placeholder="Pick one" />);
    expect(screen.getByRole("button").textContent).toBe("Pick one");
    rerender(<Dropdown options={options} value="nope" />);
    expect(screen.getByRole("button").textContent).toBe("Select…");
  });

  it("opens from the keyboard, skips inert options, stops at the end and picks with Enter", () => {
    const onChange = vi.fn();
    render(<Dropdown options={options} value="GET" onChange={onChange} ariaLabel="Method" />);
    const trigger = screen.getByRole("button");
    fireEvent.keyDown(trigger, { key: "ArrowDown" });
    expect(menu()).not.toBeNull();
    expect(trigger.getAttribute("aria-expanded")).toBe("true");
    expect(activeLabel()).toBe("GET");
    const list = menu()!;
    fireEvent.keyDown(list, { key: "ArrowDown" });
    expect(activeLabel()).toBe("PUT");
    fireEvent.keyDown(list, { key: "ArrowDown" });
    fireEvent.keyDown(list, { key: "ArrowDown" });
    expect(activeLabel()).toBe("Five");
    fireEvent.keyDown(list, { key: "Home" });
    expect(activeLabel()).toBe("GET");
    fireEvent.keyDown(list, { key: "End" });
    fireEvent.keyDown(list, { key: "Enter" });
    expect(onChange).toHaveBeenCalledWith(5);
    expect(menu()).toBeNull();
    expect(document.activeElement).toBe(trigger);
  });

  it("marks the selected option and ignores clicks on inert ones", () => {
    const onChange = vi.fn();
    render(<Dropdown options={options} value="PUT" onChange={onChange} />);
    fireEvent.click(screen.getByRole("button"));
    const selected = screen.getAllByRole("option").filter((o) => o.getAttribute("aria-selected") === "true");
    expect(selected.map((o) => o.textContent)).toEqual(["PUT"]);
    fireEvent.click(screen.getByRole("option", { name: "POST" }));
    expect(onChange).not.toHaveBeenCalled();
    expect(menu()).not.toBeNull();
  });

  it("runs a menu entry's own action instead of onChange", () => {
    const onChange = vi.fn();
    const onSelect = vi.fn();
    render(
      <Dropdown variant="menu" label="Data" onChange={onChange} options={[{ label: "Import", onSelect }, { divider: true }]} />,
    );
    expect(screen.getByRole("button").textContent).toBe("Data");
    fireEvent.click(screen.getByRole("button"));
    expect(screen.getByRole("option").hasAttribute("aria-selected")).toBe(false);
    fireEvent.click(screen.getByRole("option"));
    expect(onSelect).toHaveBeenCalledOnce();
    expect(onChange).not.toHaveBeenCalled();
  });

  it("opens and picks nothing when every option is inert", () => {
    const onChange = vi.fn();
    render(<Dropdown options={[{ divider: true }, { value: 1, label: "One", disabled: true }]} onChange={onChange} />);
    fireEvent.click(screen.getByRole("button"));
    fireEvent.keyDown(menu()!, { key: "ArrowDown" });
    fireEvent.keyDown(menu()!, { key: "Enter" });
    expect(onChange).not.toHaveBeenCalled();
    expect(menu()).not.toBeNull();
  });

  it("closes on Escape back to the trigger, and on a press outside", () => {
    render(
      <>
        <Dropdown options={options} value="GET" />
        <p>outside</p>
      </>,
    );
    const trigger = screen.getByRole("button");
    fireEvent.click(trigger);
    fireEvent.keyDown(menu()!, { key: "Escape" });
    expect(menu()).toBeNull();
    expect(document.activeElement).toBe(trigger);
    fireEvent.click(trigger);
    act(() => {
      fireEvent.mouseDown(screen.getByText("outside"));
    });
    expect(menu()).toBeNull();
  });

  it("does not open while disabled", () => {
    render(<Dropdown options={options} disabled />);
    fireEvent.click(screen.getByRole("button"));
    fireEvent.keyDown(screen.getByRole("button"), { key: "Enter" });
    expect(menu()).toBeNull();
  });

  it.each([
    ["its own trigger", undefined],
    ["a drawn trigger", (props: DropdownTriggerProps) => <button {...props}>Data</button>],
  ])("keeps the tooltip off %s while the menu is open", (_name, renderTrigger) => {
    render(<Dropdown variant="menu" options={options} title="Import or export" renderTrigger={renderTrigger} />);
    const trigger = screen.getByRole("button");
    expect(trigger.getAttribute("title")).toBe("Import or export");
    fireEvent.click(trigger);
    expect(menu()).not.toBeNull();
    expect(trigger.hasAttribute("title")).toBe(false);
    fireEvent.keyDown(menu()!, { key: "Escape" });
    expect(trigger.getAttribute("title")).toBe("Import or export");
  });
});
