// The first answer of a session lays out its status badge and size in fonts the page has not
// laid that text out in before, and the system's font lookups for them held the answer's
// frame for some 25 ms. A hidden sample of both, laid out once in a task after the panel's
// first frame, does those lookups before any answer arrives.

const SAMPLE = '<span class="mv-resp-badge mv-ok">200 · 12ms</span><span class="mv-resp-size">1.5 KB</span>';

type Schedule = (run: () => void) => () => void;

const afterFrame: Schedule = (run) => {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const frame = requestAnimationFrame(() => {
    timer = setTimeout(run, 0);
  });
  return () => {
    cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
};

/** Once per page: the first host that stays mounted long enough takes the sample. */
export function titleFontWarmer(schedule: Schedule = afterFrame): (host: HTMLElement | null) => () => void {
  let done = false;
  return (host) => {
    if (done || !host) return () => undefined;
    return schedule(() => {
      if (done || !host.isConnected) return;
      done = true;
      const sample = document.createElement("div");
      sample.setAttribute("aria-hidden", "true");
      sample.style.cssText = "position:absolute;visibility:hidden;contain:strict;width:0;height:0;overflow:hidden";
      sample.innerHTML = SAMPLE;
      host.appendChild(sample);
      void sample.offsetWidth;
      sample.remove();
    });
  };
}

export const warmTitleFonts = titleFontWarmer();
