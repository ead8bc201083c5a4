import { describe, expect, it } from "vitest";
import { loadReportMessage, takeLoadReport } from "./loadReport";

describe("load report", () => {
  it("is taken off every project and said in one message", () => {
    const tree: unknown[] = [
      {
        id: "pj-1",
        type: "project",
        name: "Shop",
        recoveredOnLoad: [
          { id: "rq-2", name: "Orphan", what: "headers" },
          { id: "fd-b", name: "Loop B", what: "moved" },
          { id: "rq-2", name: "Orphan", what: "moved" },
          { id: "pj-1", name: "Shop", what: "extras" },
        ],
      },
      { id: "pj-2", type: "project", name: "Clean" },
      "not a project",
    ];
    const items = takeLoadReport(tree);
    expect(tree[0]).not.toHaveProperty("recoveredOnLoad");
    expect(items.map((i) => `${i.project}/${i.name}/${i.what}`)).toEqual([
      "Shop/Orphan/headers",
      "Shop/Loop B/moved",
      "Shop/Orphan/moved",
      "Shop/Shop/extras",
    ]);
    const message = loadReportMessage(items);
    expect(message).toContain("Nothing was deleted.");
    expect(message).toContain("Moved to the top of their project");
    expect(message).toContain("“Loop B” in “Shop”, “Orphan” in “Shop”.");
    expect(message).toContain("the headers of “Orphan” in “Shop”");
    expect(message).toContain("project variable named “unreadable”, because the project’s stored variables could not be read: “Shop”.");
    expect(takeLoadReport(tree)).toEqual([]);
  });

  it("says nothing for entries it does not know", () => {
    expect(loadReportMessage([{ project: "P", name: "N", what: "something else" }])).toBe("");
  });
});
