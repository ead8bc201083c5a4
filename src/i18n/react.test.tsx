import { act, render, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { registerMessages } from "./catalog";
import { T, useT } from "./react";
import { setLocale } from "./store";

registerMessages("footer", {
  en: { testOnly: { providedBy: "provided by {vendor}", count: { one: "{count} file", other: "{count} files" } } },
  fr: { testOnly: { providedBy: "fourni par {vendor}", count: { one: "{count} fichier", other: "{count} fichiers" } } },
});

afterEach(() => act(() => setLocale("en")));

describe("T and useT", () => {
  it("splices elements into one message and re-renders on a language change", () => {
    act(() => setLocale("en"));
    const { container } = render(<T k="footer.testOnly.providedBy" v={{ vendor: <a href="#v">Acme</a> }} />);
    expect(container.innerHTML).toBe('provided by <a href="#v">Acme</a>');
    act(() => setLocale("fr"));
    expect(container.innerHTML).toBe('fourni par <a href="#v">Acme</a>');
  });

  it("picks plural forms from count", () => {
    act(() => setLocale("fr"));
    const { container } = render(<T k="footer.testOnly.count" count={0} />);
    expect(container.textContent).toBe("0 fichier");
  });

  it("hands out one function per locale", () => {
    act(() => setLocale("en"));
    const { result, rerender } = renderHook(() => useT());
    const first = result.current;
    rerender();
    expect(result.current).toBe(first);
    act(() => setLocale("fr"));
    expect(result.current).not.toBe(first);
    expect(result.current("footer.testOnly.count", { count: 2 })).toBe("2 fichiers");
  });
});
