import { describe, expect, it } from "vitest";
import type { Variable } from "./model";
import { nameTaken } from "./nameIndex";

const v = (id: string, scope: Variable["scope"], name: string): Variable => ({ id, name, value: "", secret: false, scope });

describe("nameTaken", () => {
  it("sees another variable of the same scope, never the variable itself or another scope", () => {
    const all = [v("a", "global", "host"), v("b", "global", "port"), v("c", "project", "host"), v("d", "project", "host")];
    expect(nameTaken(all, all[0], "host")).toBe(false);
    expect(nameTaken(all, all[0], "port")).toBe(true);
    expect(nameTaken(all, all[1], "host")).toBe(true);
    expect(nameTaken(all, all[0], "user")).toBe(false);
    // Two of one name in a scope: each sees the other.
    expect(nameTaken(all, all[2], "host")).toBe(true);
    expect(nameTaken(all, all[3], "host")).toBe(true);
    // A new list is a new index.
    const renamed = [v("a", "global", "host"), v("b", "global", "user")];
    expect(nameTaken(renamed, renamed[0], "port")).toBe(false);
  });
});
