// The shell's message box on a 1400×900 screen, read as a screen reader reads it: the program's
// own messages are shown whole, in the fullest form that fits the screen; a page's alert is cut
// as it always was.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startApp, waitAppReady, type RunningApp } from "./support/app";
import { acceptBox, readBox, type Box } from "./support/box";

const SCREEN = { width: 1400, height: 900 };
let app: RunningApp;

beforeAll(async () => {
  app = await startApp({ screen: SCREEN });
  await waitAppReady(app);
});

afterAll(async () => {
  await app?.stop();
});

/** A paragraph of about `length` characters, told apart from the others by its number. */
function paragraph(n: number, length: number): string {
  let text = `${n}. "Request ${n}" uses an auth type this program does not support, so it is sent without one.`;
  for (let i = 0; text.length < length; i++) text += ` Word${n}x${i}`;
  return text.slice(0, length);
}

/** A report: a head, an empty line, then `count` paragraphs of about `length` characters. */
function report(count: number, length: number): string {
  return ["Imported the file, with warnings.", "", ...Array.from({ length: count }, (_, i) => paragraph(i + 1, length))].join("\n");
}

async function showOwn(text: string, shorter: string[]): Promise<void> {
  await app.session.execute("window.__MIREVOX__.dialog.message(arguments[0], { shorter: arguments[1] }); return 1", text, shorter);
}

/** The box a message opened, checked by `check`; accepted whatever the checks found. */
async function seen(shot: string, check: (box: Box) => void): Promise<void> {
  const box = await readBox(app);
  try {
    await app.shot(shot);
    // The whole box lies on the screen, its title bar and button too.
    const { frame, label } = box;
    const inside = frame.x >= 0 && frame.y >= 0 && frame.x + frame.width <= SCREEN.width && frame.y + frame.height <= SCREEN.height;
    expect(inside, `box at ${JSON.stringify(frame)}`).toBe(true);
    expect(box.buttons).toEqual(["OK"]);
    check(box);
    // Every line of a label that does not scroll is in view.
    if (!box.scrolled) {
      expect(label.y).toBeGreaterThanOrEqual(frame.y);
      expect(label.y + label.height).toBeLessThanOrEqual(frame.y + frame.height);
    }
  } finally {
    await acceptBox(app, box);
  }
}

describe("the program's own message", () => {
  it("is shown in the fullest form that fits the screen, whole", async () => {
    const forms = [report(60, 240), report(40, 200), report(16, 180), report(8, 100)];
    await showOwn(forms[0], forms.slice(1));
    await seen("box-shorter-form", (box) => {
      expect(box.text).toBe(forms[2]);
      expect(box.scrolled).toBe(false);
      // Lines run wider than GTK's own box lets them (60 characters, some 420 pixels).
      expect(box.label.width).toBeGreaterThan(600);
    });
  });

  it("of moderate length is shown whole, uncut", async () => {
    const text = report(12, 250);
    expect(text.length).toBeGreaterThan(3000);
    await showOwn(text, [report(12, 100)]);
    await seen("box-whole", (box) => {
      expect(box.text).toBe(text);
      expect(box.text).not.toContain("(Cut:");
      expect(box.scrolled).toBe(false);
    });
  });

  it("too long in every form shows the last, scrolled, and the box still fits the screen", async () => {
    const forms = [report(140, 240), report(120, 200), report(100, 150)];
    await showOwn(forms[0], forms.slice(1));
    await seen("box-scrolled", (box) => {
      expect(box.text).toBe(forms[2]);
      expect(box.scrolled).toBe(true);
      expect(box.label.height).toBeGreaterThan(box.frame.height);
    });
  });
});

describe("a page's alert", () => {
  it("is cut as before, in GTK's narrow box", async () => {
    const text = `${Array.from({ length: 2000 }, (_, i) => `w${String(i % 1000).padStart(3, "0")}`).join(" ")}.`;
    expect(text.length).toBe(10000);
    await app.session.execute("window.alert(arguments[0]); return 1", text);
    await seen("box-page-alert", (box) => {
      expect(box.text).toBe(`${text.slice(0, 1500)}…\n\n(Cut: showing the first 1500 of 10000 characters.)`);
      expect(box.scrolled).toBe(false);
      expect(box.label.width).toBeLessThan(500);
    });
  });
});
