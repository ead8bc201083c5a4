import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { addEscapeLayer } from "../escapeLayers";
import { closeLicenses, openLicenses } from "./helpStore";
import { filterPackages, splitText, type LicenseDocs, type WebPackage } from "./licenses";
import { LicensesPanel } from "./LicensesPanel";

const pkg = (name: string, license: string, author = "", text = `${license} text of ${name}`): WebPackage => ({
  name,
  version: "1.0.0",
  license,
  author,
  homepage: "",
  copyleft: false,
  text,
});

const WEB = [pkg("react", "MIT", "Meta"), pkg("argparse", "Python-2.0"), pkg("js-yaml", "MIT", "Vladimir Zapparov"), pkg("bare", "ISC", "", "")];
const NATIVE = { generated: true, libraryCount: 3, missingCount: 0, text: "NATIVE NOTICES\nlibfoo MIT\n" };

beforeEach(() => closeLicenses());
afterEach(cleanup);

describe("filterPackages", () => {
  it.each([
    ["", ["react", "argparse", "js-yaml", "bare"]],
    ["  MIT ", ["react", "js-yaml"]],
    ["zapp", ["js-yaml"]],
    ["zzz", []],
  ])("%j keeps %j", (query, names) => {
    expect(filterPackages(WEB, query).map((p) => p.name)).toEqual(names);
  });
});

describe("splitText", () => {
  it("cuts at line ends and loses nothing", () => {
    const text = Array.from({ length: 500 }, (_, i) => `line ${i} ${"x".repeat(i % 40)}`).join("\n");
    const pieces = splitText(text, 1000);
    expect(pieces.join("")).toBe(text);
    expect(pieces.length).toBeGreaterThan(5);
    for (const p of pieces.slice(0, -1)) expect(p.endsWith("\n")).toBe(true);
    expect(splitText("")).toEqual([]);
  });
});

async function openWith(docs: LicenseDocs) {
  render(<LicensesPanel load={() => Promise.resolve(docs)} />);
  await act(async () => openLicenses());
}

describe("LicensesPanel", () => {
  it("filters only the packages and empties the filter on each opening", async () => {
    await openWith({ native: NATIVE, web: WEB });
    expect(screen.getByText("4 packages bundled into the application. — ISC, MIT, Python-2.0")).toBeTruthy();
    expect(screen.getByText("This package declares ISC but ships no licence file. Only the identifier is available.")).toBeTruthy();
    fireEvent.change(screen.getByTestId("licenses-filter"), { target: { value: "zzz" } });
    expect(screen.getByText("No package matches that.")).toBeTruthy();
    expect(screen.getByTestId("licenses-native").textContent).toContain("NATIVE NOTICES");
    expect(screen.queryByTestId("licenses-native-partial")).toBeNull();
    await act(async () => closeLicenses());
    await act(async () => openLicenses());
    expect((screen.getByTestId("licenses-filter") as HTMLInputElement).value).toBe("");
    expect(screen.getAllByTestId("licenses-package")).toHaveLength(4);
  });

  it.each([
    ["not generated", { ...NATIVE, generated: false }],
    ["empty", { ...NATIVE, text: "" }],
  ])("shows the missing block when the native notices are %s, and still the packages", async (_, native) => {
    await openWith({ native, web: WEB });
    expect(screen.getByTestId("licenses-native-missing").textContent).toContain("not ready to distribute");
    expect(screen.queryByText(/native libraries the program loads/)).toBeNull();
    expect(screen.getAllByTestId("licenses-package")).toHaveLength(4);
  });

  it("adds the partial line when libraries are missing", async () => {
    await openWith({ native: { ...NATIVE, missingCount: 1 }, web: WEB });
    expect(screen.getByTestId("licenses-native-partial").textContent).toContain("1 further library");
  });

  it("takes one Escape for itself, leaving the layer beneath open", async () => {
    let beneath = 0;
    const remove = addEscapeLayer(200, () => {
      beneath++;
    });
    await openWith({ native: NATIVE, web: WEB });
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByTestId("licenses")).toBeNull();
    expect(beneath).toBe(0);
    remove();
  });
});
