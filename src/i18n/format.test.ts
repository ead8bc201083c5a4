import { describe, expect, it } from "vitest";
import { formatDate, formatList, formatNumber, formatRelative } from "./format";

const NOW = Date.UTC(2024, 5, 15, 12, 0, 0);

describe("format", () => {
  it("renders unusable input as a dash or empty text", () => {
    expect(formatNumber(NaN)).toBe("—");
    expect(formatNumber("3")).toBe("—");
    expect(formatDate("not a date")).toBe("—");
    expect(formatList("a,b" as unknown)).toBe("");
    expect(formatRelative("nope", NOW)).toBe("—");
  });

  it("formats numbers for the locale", () => {
    expect(formatNumber(1234.5, null, "en")).toBe("1,234.5");
    expect(formatNumber(1.5, { minimumFractionDigits: 2 }, "fr")).toBe("1,50");
  });

  it("formats relative times", () => {
    expect(formatRelative(NOW - 59_000, NOW, "en")).toBe("just now");
    expect(formatRelative(NOW - 59_000, NOW, "fr")).toBe("à l’instant");
    expect(formatRelative(NOW - 90_000, NOW, "en")).toBe("2 minutes ago");
    expect(formatRelative(NOW - 86_400_000, NOW, "en")).toBe("yesterday");
    expect(formatRelative(NOW + 3 * 3_600_000, NOW, "en")).toBe("in 3 hours");
    expect(formatRelative(NOW - 40 * 86_400_000, NOW, "en")).toBe(formatDate(NOW - 40 * 86_400_000, "date", "en"));
  });

  it("joins lists without falsy items", () => {
    expect(formatList(["a", "", null, "b", "c"], "conjunction", "en")).toBe("a, b, and c");
    expect(formatList(["solo"], "conjunction", "fr")).toBe("solo");
    expect(formatList(["a", "b"], "conjunction", "fr")).toBe("a et b");
  });

  it("uses the time shape with two-digit fields", () => {
    expect(formatDate(new Date(2024, 0, 2, 9, 5), "time", "fr")).toBe("09:05");
  });
});
