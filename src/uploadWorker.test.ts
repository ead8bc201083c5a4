import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it, vi } from "vitest";

// The shell's uploader worker (served at /__mv/upload.js), run here with its fetch and
// postMessage stood in for.
const script = readFileSync(join(import.meta.dirname, "../native/src/shell/gtk/upload_worker.js"), "utf8");
const PIECE = 256 * 1024;

function startWorker(answer: (n: number) => { ok: boolean; id?: string }) {
  const bodies: string[] = [];
  const posted: unknown[] = [];
  const fetch = vi.fn(async (_url: string, init: { body: Uint8Array; headers: Record<string, string> }) => {
    expect(init.headers["X-Mirevox-Length"]).toBe(String(init.body.byteLength));
    bodies.push(new TextDecoder().decode(init.body));
    const a = answer(bodies.length);
    return { ok: a.ok, text: async () => a.id ?? "" };
  });
  const scope: { onmessage?: (e: { data: unknown }) => void } = {};
  new Function("fetch", "postMessage", "self", `${script}\nself.onmessage = onmessage;`)(fetch, (m: unknown) => posted.push(m), scope);
  const send = (n: number, text: string, slice: number) => {
    for (let at = 0; at < text.length; at += slice) {
      scope.onmessage!({ data: { n, t: "token", part: text.slice(at, at + slice), last: at + slice >= text.length } });
    }
  };
  return { bodies, posted, fetch, send };
}

describe("the uploader worker", () => {
  it("sends a long text in pieces, each character whole, named in order by their ids", async () => {
    const w = startWorker((n) => ({ ok: true, id: `1.${n}` }));
    // Characters of two code units from the second on: a piece's end falls inside one.
    const text = "a" + "\u{1F30D}".repeat(300_000) + "é";
    w.send(7, text, 100_000);
    await vi.waitFor(() => expect(w.posted).toHaveLength(1));
    expect(w.posted[0]).toEqual({ n: 7, id: "1.1,1.2,1.3" });
    expect(w.bodies.join("")).toBe(text);
    for (const body of w.bodies) {
      expect(body.length).toBeLessThanOrEqual(PIECE);
      expect(body).not.toContain("\uFFFD");
    }
  });

  it("stops at the first piece refused and says so", async () => {
    const w = startWorker((n) => ({ ok: n < 2, id: `1.${n}` }));
    w.send(3, "x".repeat(3 * PIECE), PIECE);
    await vi.waitFor(() => expect(w.posted).toHaveLength(1));
    expect(w.posted[0]).toEqual({ n: 3, error: "were refused" });
    expect(w.fetch).toHaveBeenCalledTimes(2);
  });
});
