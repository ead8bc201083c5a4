// The ten sections, in navigation order: the one list both the navigation and the content read.
import type { ComponentType } from "react";
import { Icon } from "../Icon";
import { AboutPanel } from "./panels/AboutPanel";
import { AppearancePanel } from "./panels/AppearancePanel";
import { DataPanel } from "./panels/DataPanel";
import { GeneralPanel } from "./panels/GeneralPanel";
import { HistoryPanel } from "./panels/HistoryPanel";
import { PerformancePanel } from "./panels/PerformancePanel";
import { RequestsPanel } from "./panels/RequestsPanel";
import { ResponsePanel } from "./panels/ResponsePanel";
import { ShortcutsPanel } from "./panels/ShortcutsPanel";
import { VariablesPanel } from "./panels/VariablesPanel";
import type { PanelProps } from "./panels/types";

export interface SettingsSection {
  readonly id: string;
  readonly labelKey: string;
  readonly blurbKey: string;
  readonly icon: ComponentType<{ size?: number }>;
  readonly Panel: ComponentType<PanelProps>;
}

function section(id: string, icon: ComponentType<{ size?: number }>, Panel: ComponentType<PanelProps>): SettingsSection {
  return Object.freeze({ id, labelKey: `settings.sections.${id}.label`, blurbKey: `settings.sections.${id}.blurb`, icon, Panel });
}

export const SECTIONS: readonly SettingsSection[] = Object.freeze([
  section("general", Icon.Sliders, GeneralPanel),
  section("appearance", Icon.Palette, AppearancePanel),
  section("data", Icon.Disk, DataPanel),
  section("requests", Icon.Send, RequestsPanel),
  section("response", Icon.Layers, ResponsePanel),
  section("history", Icon.History, HistoryPanel),
  section("variables", Icon.Braces, VariablesPanel),
  section("performance", Icon.Bolt, PerformancePanel),
  section("shortcuts", Icon.Keyboard, ShortcutsPanel),
  section("about", Icon.Info, AboutPanel),
]);

export function findSection(id: unknown): SettingsSection {
  return SECTIONS.find((s) => s.id === id) ?? SECTIONS[0];
}
