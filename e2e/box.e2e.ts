// The shell's message box on a 1400×900 screen, read as a screen reader reads it: the program's
// own messages are shown whole, in the fullest form that fits the screen; a page's alert is cut
// as it always was.
import { spawnSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { appWindows, startApp, waitAppReady, waitFor, type RunningApp } from "./support/app";
import { acceptBox, readBox, type Box, type Char, type Rect } from "./support/box";
import { choose, dataMenu, dialog } from "./support/ui";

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
async function seen(shot: string, check: (box: Box) => void, read: { chars?: boolean } = {}): Promise<void> {
  const box = await readBox(app, read);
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

describe("an import's outcome", () => {
  const V21 = "https://schema.getpostman.com/json/collection/v2.1.0/collection.json";
  const url = (path: string) => `{{baseUrl_storefront_api}}${path}`;
  const request = (name: string, req: Record<string, unknown>, extra: Record<string, unknown> = {}) => ({ name, request: req, ...extra });
  const signed = (name: string, type: string, path: string) => request(name, { method: "GET", url: url(path), auth: { type } });
  const draft = (name: string) => request(name, { method: "POST", url: url("/drafts"), body: { mode: "raw", raw: '{"lines":[]}', disabled: true } });
  const script = { event: [{ listen: "prerequest", script: { exec: ["pm.variables.set('signature', sign(pm.request))"] } }] };
  const FIRST = "List the orders of the signed in customer";

  /**
   * A workspace as this program's Postman export writes it, raising every kind of warning the
   * reader has, a few requests each, named as people name them.
   */
  const workspace = (first: string) => ({
    info: { name: "Mirevox workspace", schema: V21 },
    variable: [
      { key: "_mirevox_scope", value: "workspace" },
      { key: "baseUrl_storefront_api", value: "https://shop.example.com/api" },
    ],
    item: [
      {
        name: "Storefront API",
        auth: { type: "akamai" },
        item: [
          signed(first, "oauth1", "/orders"),
          signed("Get one order by its number for the signed in customer", "oauth1", "/orders/1"),
          signed("Cancel an open order before it has been shipped out", "oauth1", "/orders/1/cancel"),
          signed("List the invoices of the signed in customer", "oauth1", "/invoices"),
          signed("Get the delivery status of a shipment from the carrier", "hawk", "/shipments/1"),
          signed("Sign in with a customer's user name and password", "digest", "/session"),
          signed("Refresh the session of a signed in customer", "digest", "/session/refresh"),
          signed("Look up a customer in the company directory", "ntlm", "/directory"),
          request("Search the catalogue with a query in the body", { method: "GET", url: url("/search"), body: { mode: "raw", raw: '{"q":"shoes"}' } }, { protocolProfileBehavior: { disableBodyPruning: true } }),
          request("Upload the product photos of one catalogue item", {
            method: "POST",
            url: url("/products/1/photos"),
            body: { mode: "formdata", formdata: [{ key: "front", type: "file", src: "/home/sam/photos/front.jpg" }, { key: "back", type: "file", src: "/home/sam/photos/back.jpg" }] },
          }),
          draft("Draft order"),
          draft("Draft order"),
          draft("Draft order"),
          draft("Draft invoice"),
          request("Import a price list from a spreadsheet file", { method: "PUT", url: url("/prices"), body: { mode: "file", file: { src: "/home/sam/prices-2026.csv" } } }),
          request("Create a product with its details as JSON", {
            method: "POST",
            url: url("/products"),
            body: { mode: "formdata", formdata: [{ key: "details", value: "{}", contentType: "application/json" }, { key: "name", value: "Shoe" }] },
          }),
          request("Create a customer account with a signed request", { method: "POST", url: url("/customers") }, script),
          request("Delete a customer account with a signed request", { method: "DELETE", url: url("/customers/1") }, script),
        ],
      },
      { name: "Warehouse API", item: [request("List the stock levels of every warehouse", { method: "GET", url: "{{baseUrl_warehouse_api}}/stock" })] },
      request("Check that the service is up", { method: "GET", url: "https://status.example.com/health" }),
    ],
  });

  /** The message's lines, the first request named as `first`. */
  const told = (first: string) => [
    "Imported 23 items from Postman.",
    "",
    '"Storefront API" has the collection auth type "akamai", which is not supported — set auth on the project manually.',
    `"${first}" uses Postman auth type "oauth1", which Mirevox does not support — it is sent without authentication. The same goes for "Get one order by its number for the signed in customer", "Cancel an open order before it has been shipped out" and "List the invoices of the signed in customer"; "Get the delivery status of a shipment from the carrier" (hawk); "Sign in with a customer's user name and password" and "Refresh the session of a signed in customer" (each digest); "Look up a customer in the company directory" (ntlm).`,
    '"Search the catalogue with a query in the body" is a GET request with a body. Mirevox sends GET without a body, so the body was kept but is not sent.',
    '"Upload the product photos of one catalogue item" uploads front.jpg and back.jpg in its form; an import carries file names, not contents, so those parts are empty — pick the files on the request before sending.',
    '"Draft order" has its body turned off, so Postman sends none; it was imported without a body. The same goes for "Draft order", "Draft order" and "Draft invoice".',
    '"Import a price list from a spreadsheet file" sends a file (prices-2026.csv) as its body; an import carries file names, not contents, so the body is empty — pick the file on the request before sending.',
    '"Create a product with its details as JSON" gives its form part details (application/json) a Content-Type of its own; Mirevox sends text parts without one.',
    'No stored base URL was found for "Warehouse API" — set it on the project after importing. This happens when a project folder was renamed outside Mirevox.',
    '1 request sat outside any project and landed in a new "Loose requests" project.',
    '"Create a customer account with a signed request" runs a Postman pre-request script, which Mirevox does not run, so what it sets (variables, headers) is not applied. The same goes for "Delete a customer account with a signed request".',
  ];

  /** Imports the file through the Data menu and the real chooser, as a person does. */
  async function importFile(name: string, json: unknown): Promise<void> {
    const files = join(app.home, "files");
    mkdirSync(files, { recursive: true });
    const path = join(files, name);
    writeFileSync(path, JSON.stringify(json));
    await dataMenu(app, "Import file");
    choose(await dialog(app, "Open File"), path, true, app.env);
    // GTK's chooser ignores a Return that comes before it has looked at the typed path: press
    // again until it has taken it.
    await waitFor(async () => {
      const chooser = appWindows(app).find((w) => w.title === "Open File" && w.size !== "");
      if (!chooser) return true;
      spawnSync("xdotool", ["windowactivate", "--sync", chooser.id, "key", "Return"], { env: app.env });
      await new Promise((r) => setTimeout(r, 500));
      return false;
    }, 15000);
  }

  it("shows every kind of warning of a realistic collection whole as the box opens", async () => {
    await importFile("storefront.postman.json", workspace(FIRST));
    await seen("box-import-every-kind", (box) => {
      expect(box.text.split("\n")).toEqual(told(FIRST));
      expect(box.scrolled).toBe(false);
    });
  });

  // Names in Hebrew and Arabic (with Arabic digits), and names that start with an invisible
  // right-to-left mark, in lines of their own and next to each other.
  const HEBREW = "בקשת הזמנה חדשה";
  const ARABIC = "طلب جديد ١٢";
  const HEBREW_TOO = "הזמנה ישנה";
  const mixed = {
    info: { name: "Orders", schema: V21 },
    item: [
      ...[HEBREW, ARABIC, HEBREW_TOO, "Plain one"].map((name, i) => request(name, { method: "GET", url: `https://shop.example.com/${i}`, auth: { type: "hawk" } })),
      request("Signed", { method: "GET", url: "https://shop.example.com/s", auth: { type: "oauth1" } }),
      ...["\u200fDraft order", "\u061cDraft invoice"].map((name) => request(name, { method: "POST", url: "https://shop.example.com/d", body: { mode: "raw", raw: "{}", disabled: true } })),
      ...["\u061cSign the request", "\u200fPlain script"].map((name) => request(name, { method: "POST", url: "https://shop.example.com/c" }, script)),
    ],
  };

  /** The label's lines as the characters they show: marks that show nothing are left out. */
  const linesOf = (chars: readonly Char[]) => {
    const lines: Char[][] = [[]];
    for (const c of chars) {
      if (c.char === "\n") lines.push([]);
      else if (!/[\u200e\u200f\u061c\u2066-\u2069]/.test(c.char)) lines[lines.length - 1].push(c);
    }
    return lines.filter((line) => line.length > 0);
  };
  // A right-to-left character's box runs leftwards from where AT-SPI puts it.
  const left = (c: Rect) => Math.min(c.x, c.x + c.width);
  const sameRow = (a: Rect, b: Rect) => Math.abs(a.y - b.y) < a.height / 2;
  /** Whether `b` is shown after `a`, read left to right: further right on its row, or on a row below. */
  const after = (a: Rect, b: Rect) => (sameRow(a, b) ? left(b) > left(a) : b.y > a.y);

  it("reads every line left to right from the box's left edge, whatever script or marks its names hold", async () => {
    await importFile("right-to-left.postman.json", mixed);
    await seen(
      "box-import-right-to-left",
      (box) => {
        const lines = linesOf(box.chars!);
        expect(lines).toHaveLength(4);
        for (const line of lines) {
          const text = line.map((c) => c.char).join("");
          expect(left(line[0]) - box.label.x, `where "${text}" starts`).toBeLessThanOrEqual(2);
          // The message's own quotes, and so the names between them, come in the order written.
          const quotes = line.filter((c) => c.char === '"');
          for (let i = 1; i < quotes.length; i++) expect(after(quotes[i - 1], quotes[i]), `quote ${i} of "${text}"`).toBe(true);
          // A name in a right-to-left script reads right to left inside its own quotes.
          for (const name of [HEBREW, ARABIC, HEBREW_TOO]) {
            const at = text.indexOf(`"${name}"`);
            if (at < 0) continue;
            const [open, first, last, close] = [line[at], line[at + 1], line[at + name.length], line[at + name.length + 1]];
            expect([open, first, last, close].every((c) => sameRow(open, c)), name).toBe(true);
            expect([left(open) < left(last), left(last) < left(first), left(first) < left(close)], name).toEqual([true, true, true]);
          }
        }
        const isolated = (name: string) => `"\u2068${name}\u2069"`;
        expect(box.text.split("\n")).toEqual([
          "Imported 10 items from Postman.",
          "",
          `${isolated(HEBREW)} uses Postman auth type "hawk", which Mirevox does not support — it is sent without authentication. The same goes for ${isolated(ARABIC)}, ${isolated(HEBREW_TOO)} and "Plain one"; "Signed" (oauth1).`,
          '"Draft order" has its body turned off, so Postman sends none; it was imported without a body. The same goes for "Draft invoice".',
          '"Sign the request" runs a Postman pre-request script, which Mirevox does not run, so what it sets (variables, headers) is not applied. The same goes for "Plain script".',
        ]);
      },
      { chars: true },
    );
  });

  it("cuts a 100,000-character name, and every other kind keeps its line", async () => {
    const long = `Orders ${"x".repeat(100_000)}`;
    await importFile("long-name.postman.json", workspace(long));
    await seen("box-import-long-name", (box) => {
      expect(box.text.split("\n")).toEqual(told(`Orders ${"x".repeat(52)}…`));
      expect(box.scrolled).toBe(false);
    });
  });
});
