import { describe, expect, it } from "vitest";
import { importId } from "./ids";

describe("import ids", () => {
  it("have the model's shape, with a version-4 UUID's fixed bits, and do not repeat across pool refills", () => {
    // More than one pool of random bytes: the ids after a refill are checked too.
    const ids = Array.from({ length: 1000 }, () => importId("rq"));
    for (const id of ids) expect(id).toMatch(/^rq-[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{3}$/);
    expect(new Set(ids).size).toBe(ids.length);
  });
});
