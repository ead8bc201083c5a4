import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { armDrag, cancelDrag, configureDragSession, didJustDrag, getIndicator, getSourceIds, isDragging, type FinishedPlan } from "./dragSession";

// p: f (closed, empty), r1, r2
const kids: Record<string, string[]> = { p: ["f", "r1", "r2"], f: [] };
const types: Record<string, string> = { p: "project", f: "folder", r1: "request", r2: "request" };
let clock = 1000;
const onDrop = vi.fn<(plan: FinishedPlan) => void>();
const setExpanded = vi.fn();

function rowEl(id: string, top: number): HTMLElement {
  const el = document.createElement("div");
  el.dataset.treeId = id;
  el.dataset.treeContainer = types[id] === "request" ? "false" : "true";
  el.dataset.treeExpanded = "false";
  el.getBoundingClientRect = () => ({ top, height: 26, left: 0, right: 200, bottom: top + 26, width: 200, x: 0, y: top, toJSON: () => ({}) });
  document.body.append(el);
  return el;
}

const move = (x: number, y: number) => window.dispatchEvent(new MouseEvent("pointermove", { clientX: x, clientY: y, cancelable: true }));
const up = (x: number, y: number) => window.dispatchEvent(new MouseEvent("pointerup", { clientX: x, clientY: y }));

beforeEach(() => {
  vi.spyOn(performance, "now").mockImplementation(() => clock);
  const rows: Record<string, HTMLElement> = { f: rowEl("f", 0), r1: rowEl("r1", 26), r2: rowEl("r2", 52) };
  // Right of x 500 lies no row.
  document.elementFromPoint = (x: number, y: number) => (x > 500 ? null : y < 26 ? rows.f : y < 52 ? rows.r1 : rows.r2);
  configureDragSession({
    getNode: (id) => (types[id] ? { id, type: types[id] } : undefined),
    getParentId: (id) => (id === "p" ? null : "p"),
    getChildIds: (id) => kids[id] ?? [],
    getScrollContainer: () => null,
    setExpanded,
    resolveSources: (id) => [id],
    onDrop,
  });
  onDrop.mockReset();
  setExpanded.mockReset();
});
afterEach(() => {
  vi.useRealTimers();
  cancelDrag();
  document.body.innerHTML = "";
  vi.restoreAllMocks();
});

describe("drag session", () => {
  it("4 px of travel stays a click; 5 px starts a drag", () => {
    armDrag("r2", { button: 0, clientX: 10, clientY: 60, target: null });
    move(12, 62);
    expect(isDragging()).toBe(false);
    up(12, 62);
    expect(didJustDrag()).toBe(false);
    armDrag("r2", { button: 0, clientX: 10, clientY: 60, target: null });
    move(13, 62);
    expect(isDragging()).toBe(true);
    expect(getSourceIds()).toEqual(["r2"]);
    expect(document.body.classList.contains("mv-dragging")).toBe(true);
  });

  it("drops a valid plan and then swallows clicks for 250 ms; a no-op drops nothing", () => {
    armDrag("r2", { button: 0, clientX: 10, clientY: 60, target: null });
    move(10, 30); // upper half of r1: before
    expect(getIndicator("r1")).toBe("before");
    up(10, 30);
    expect(onDrop).toHaveBeenCalledWith(expect.objectContaining({ parentId: "p", moveIndex: 1, isReorder: true, targetId: "r1", x: 10, y: 30 }));
    expect(didJustDrag()).toBe(true);
    clock += 250;
    expect(didJustDrag()).toBe(false);
    armDrag("r2", { button: 0, clientX: 10, clientY: 60, target: null });
    move(10, 70);
    up(10, 70);
    expect(onDrop).toHaveBeenCalledTimes(1);
  });

  // Times are counted from the move that entered the folder's middle.
  let entered = 0;
  const enterFolder = () => {
    armDrag("r2", { button: 0, clientX: 10, clientY: 60, target: null });
    move(10, 13);
    entered = clock;
    expect(getIndicator("f")).toBe("inside");
  };
  const hoverAt = (ms: number, x = 11, y = 13) => {
    clock = entered + ms;
    move(x, y);
  };

  it("opens a closed folder on the first move 650 ms after entering its middle, not before", () => {
    enterFolder();
    for (const ms of [100, 400, 649]) hoverAt(ms);
    expect(setExpanded).not.toHaveBeenCalled();
    hoverAt(650);
    expect(setExpanded).toHaveBeenCalledTimes(1);
    expect(setExpanded).toHaveBeenCalledWith("f", true);
  });

  it("does not open it while the pointer rests, only on the next move", () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "setInterval", "requestAnimationFrame"] });
    enterFolder();
    clock = entered + 5000;
    vi.advanceTimersByTime(5000);
    expect(setExpanded).not.toHaveBeenCalled();
    hoverAt(5000);
    expect(setExpanded).toHaveBeenCalledWith("f", true);
  });

  it.each([
    ["to the folder's top band", () => hoverAt(300, 11, 3)],
    ["to another row", () => hoverAt(300, 11, 30)],
    ["off the rows", () => hoverAt(300, 900, 13)],
    ["by ending the drag", () => window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }))],
  ])("a hover that leaves %s waits the whole delay again once back", (_, leave) => {
    enterFolder();
    leave();
    if (!isDragging()) armDrag("r2", { button: 0, clientX: 10, clientY: 60, target: null });
    hoverAt(400);
    hoverAt(1049);
    expect(setExpanded).not.toHaveBeenCalled();
    hoverAt(1050);
    expect(setExpanded).toHaveBeenCalledWith("f", true);
  });

  it("Escape ends the drag without a drop; presses on buttons never arm", () => {
    armDrag("r2", { button: 0, clientX: 10, clientY: 60, target: null });
    move(10, 30);
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));
    expect(isDragging()).toBe(false);
    up(10, 30);
    expect(onDrop).not.toHaveBeenCalled();
    const button = document.createElement("button");
    armDrag("r2", { button: 0, clientX: 10, clientY: 60, target: button });
    move(30, 30);
    expect(isDragging()).toBe(false);
  });

  it("leaves no window listener behind once a drag is over", () => {
    // Listeners count as one only with the same phase, so both calls must agree on it.
    const live = new Set<string>();
    const ids = new Map<unknown, number>();
    const keyOf = (type: string, fn: unknown, options?: boolean | AddEventListenerOptions) => {
      if (!ids.has(fn)) ids.set(fn, ids.size);
      const capture = typeof options === "boolean" ? options : !!options?.capture;
      return `${type}:${ids.get(fn)}:${capture}`;
    };
    const add = window.addEventListener.bind(window);
    const remove = window.removeEventListener.bind(window);
    vi.spyOn(window, "addEventListener").mockImplementation((type: string, fn: EventListenerOrEventListenerObject, options?: boolean | AddEventListenerOptions) => {
      live.add(keyOf(type, fn, options));
      add(type, fn, options);
    });
    vi.spyOn(window, "removeEventListener").mockImplementation((type: string, fn: EventListenerOrEventListenerObject, options?: boolean | EventListenerOptions) => {
      live.delete(keyOf(type, fn, options));
      remove(type, fn, options);
    });
    for (const end of [() => up(10, 30), () => window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }))]) {
      armDrag("r2", { button: 0, clientX: 10, clientY: 60, target: null });
      move(10, 30);
      end();
      expect([...live]).toEqual([]);
    }
  });
});
