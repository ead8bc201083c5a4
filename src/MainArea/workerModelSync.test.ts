import { afterEach, describe, expect, it, vi } from "vitest";
import { startEditorWorker } from "./monacoSetup";
import { packNewModel, unpackNewModel, WHOLE_TEXT_LINES } from "./workerModelSync";

class FakeWorker {
  static last: FakeWorker | null = null;
  /** What the worker receives: each message as the page's copy to a worker leaves it. */
  received: unknown[] = [];
  constructor(
    readonly url: URL,
    readonly options: { name?: string },
  ) {
    FakeWorker.last = this;
  }
  postMessage(message: unknown) {
    this.received.push(structuredClone(message));
  }
}

const newModel = (lines: string[]) => ({
  vsWorker: 3,
  req: "7",
  channel: "default",
  method: "$acceptNewModel",
  args: [{ url: "inmemory://model/4", lines, EOL: "\r\n", versionId: 2 }],
  type: 0,
});

afterEach(() => {
  vi.unstubAllGlobals();
  FakeWorker.last = null;
});

describe("a new model sent to an editor worker", () => {
  it("reaches the worker whole and equal, as one text on the way when it is long", () => {
    vi.stubGlobal("Worker", FakeWorker);
    const worker = startEditorWorker("json");
    const fake = FakeWorker.last!;
    expect(fake.options.name).toBe("json");
    // Empty lines, at the ends too, and characters past Latin-1.
    const lines = ["", "[", ...Array.from({ length: WHOLE_TEXT_LINES }, (_, i) => (i % 7 === 0 ? "" : `  {"id": ${i}, "note": "café ☕ ${i}\t"},`)), "]", ""];
    const message = newModel(lines);
    worker.postMessage(message);

    const arrived = fake.received[0] as ReturnType<typeof newModel>;
    expect(Array.isArray((arrived.args[0] as { lines?: unknown }).lines)).toBe(false);
    unpackNewModel(arrived);
    expect(arrived).toEqual(message);
    // The editor's own message is left as it was.
    expect(message.args[0].lines).toBe(lines);
  });

  it.each([
    ["a short new model", newModel(["{", '  "a": 1', "}"])],
    ["a change to a long model", { method: "$acceptModelChanged", args: ["inmemory://model/4", { changes: [], eol: "\n", versionId: 3 }] }],
    ["a request without arguments", { method: "$ping", args: [] }],
    ["a string", "vs/language/json/jsonWorker"],
  ])("passes %s on as it is", (_name, message) => {
    expect(packNewModel(message)).toBe(message);
    const copy = structuredClone(message);
    unpackNewModel(copy);
    expect(copy).toEqual(message);
  });

  it("splits a model of exactly the mark's lines back to the same lines", () => {
    for (const lines of [Array(WHOLE_TEXT_LINES).fill(""), Array.from({ length: WHOLE_TEXT_LINES }, (_, i) => String(i))]) {
      const packed = structuredClone(packNewModel(newModel(lines)));
      unpackNewModel(packed);
      expect((packed as ReturnType<typeof newModel>).args[0].lines).toEqual(lines);
    }
  });
});
