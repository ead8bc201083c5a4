import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { TitleBarDataMenu } from "./TitleBarDataMenu";

afterEach(cleanup);

const formats = [
  { id: "mirevox", label: "Mirevox", description: "Lossless" },
  { id: "postman", label: "Postman v2.1" },
];

function setup(props: Partial<Parameters<typeof TitleBarDataMenu>[0]> = {}) {
  const handlers = { onImport: vi.fn(), onAgentPrompt: vi.fn(), onExport: vi.fn() };
  render(<TitleBarDataMenu busy={false} hasProjects formats={formats} {...handlers} {...props} />);
  return handlers;
}

describe("Data menu", () => {
  it("lists import, the agent prompt and one export per format, and runs the picked entry", () => {
    const handlers = setup();
    fireEvent.click(screen.getByTestId("titlebar-data"));
    const labels = screen.getAllByRole("option").map((o) => o.querySelector(".mv-dd-label")?.textContent);
    expect(labels).toEqual(["Import file…", "help.generate.label", "Export workspace as Mirevox…", "Export workspace as Postman v2.1…"]);
    fireEvent.click(screen.getAllByRole("option")[3]);
    expect(handlers.onExport).toHaveBeenCalledWith("postman");
  });

  it("disables every export entry but not the import entry without a project", () => {
    const handlers = setup({ hasProjects: false });
    fireEvent.click(screen.getByTestId("titlebar-data"));
    const options = screen.getAllByRole("option");
    expect(options.map((o) => o.getAttribute("aria-disabled"))).toEqual([null, null, "true", "true"]);
    fireEvent.click(options[2]);
    expect(handlers.onExport).not.toHaveBeenCalled();
    fireEvent.click(options[0]);
    expect(handlers.onImport).toHaveBeenCalledOnce();
  });

  it("is disabled while a transfer runs", () => {
    setup({ busy: true });
    const trigger = screen.getByTestId("titlebar-data");
    expect(trigger).toHaveProperty("disabled", true);
  });
});
