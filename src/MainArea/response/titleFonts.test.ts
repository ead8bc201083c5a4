import { describe, expect, it, vi } from "vitest";
import { titleFontWarmer } from "./titleFonts";

function setUp() {
  const runs: (() => void)[] = [];
  const cancel = vi.fn();
  const warm = titleFontWarmer((run) => {
    runs.push(run);
    return cancel;
  });
  const host = () => {
    const el = document.createElement("section");
    document.body.appendChild(el);
    const added: string[] = [];
    new MutationObserver((records) => {
      for (const r of records) for (const n of r.addedNodes) added.push((n as HTMLElement).innerHTML);
    }).observe(el, { childList: true });
    return { el, added };
  };
  return { warm, runs, cancel, host };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("the title row's fonts", () => {
  it("are laid out once, later, in a sample that leaves nothing behind", async () => {
    const { warm, runs, host } = setUp();
    const first = host();
    warm(first.el);
    expect(first.added).toEqual([]);
    runs[0]();
    await flush();
    expect(first.added).toHaveLength(1);
    expect(first.added[0]).toContain('class="mv-resp-badge');
    expect(first.added[0]).toContain('class="mv-resp-size"');
    expect(first.el.childNodes).toHaveLength(0);
    // A later panel, and a second run of the same schedule, add nothing.
    const second = host();
    warm(second.el);
    runs[0]();
    await flush();
    expect(runs).toHaveLength(1);
    expect([...first.added, ...second.added]).toHaveLength(1);
  });

  it("wait for a panel still on the page when the one they were meant for is gone", async () => {
    const { warm, runs, cancel, host } = setUp();
    const gone = host();
    const stop = warm(gone.el);
    stop();
    expect(cancel).toHaveBeenCalledTimes(1);
    gone.el.remove();
    runs[0]();
    const next = host();
    warm(next.el);
    runs[1]();
    await flush();
    expect(gone.added).toEqual([]);
    expect(next.added).toHaveLength(1);
  });
});
