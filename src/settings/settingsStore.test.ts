import { describe, expect, it, vi } from "vitest";
import { closeSettings, getSettingsDialog, openSettings, setSettingsSection, subscribeSettingsDialog } from "./settingsStore";

describe("settings page store", () => {
  it("opens on a section, re-targets an open page, and closes once", () => {
    const seen = vi.fn();
    const off = subscribeSettingsDialog(seen);
    openSettings();
    expect(getSettingsDialog()).toEqual({ open: true, section: "general" });
    openSettings("about");
    openSettings("");
    expect(getSettingsDialog().section).toBe("general");
    expect(seen).toHaveBeenCalledTimes(3);
    setSettingsSection("general");
    expect(seen).toHaveBeenCalledTimes(3);
    setSettingsSection("shortcuts");
    expect(getSettingsDialog().section).toBe("shortcuts");
    closeSettings();
    const closed = getSettingsDialog();
    closeSettings();
    setSettingsSection("about");
    expect(getSettingsDialog()).toBe(closed);
    expect(closed).toEqual({ open: false, section: "general" });
    expect(seen).toHaveBeenCalledTimes(5);
    off();
  });
});
