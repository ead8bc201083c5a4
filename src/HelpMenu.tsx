// The title bar's Help menu. An entry with nothing to do is left out, not greyed.
import { Dropdown, type DropdownOption } from "./Dropdown";
import { Icon } from "./Icon";
import { useT } from "./i18n/react";
import { hasSupportEmail, openExternal, URL_DOCS, URL_PRIVACY, URL_TERMS } from "./product";
import { openSettings } from "./settings/settingsStore";
import { startTipsOnShow, useTourState } from "./tour/tourStore";
import { openAgentPrompt } from "./help/helpStore";
import "./help/menuTexts";
import "./help/texts";

export function HelpMenu() {
  const t = useT();
  const { onShow } = useTourState();
  const entry = (name: string, icon: React.ReactNode, onSelect: () => void): DropdownOption => ({
    label: t(`help.menu.${name}.label`),
    description: t(`help.menu.${name}.hint`),
    icon,
    onSelect,
  });
  const options: DropdownOption[] = [
    entry("docs", <Icon.FileText size={14} />, () => void openExternal(URL_DOCS)),
    entry("shortcuts", <Icon.Keyboard size={14} />, () => openSettings("shortcuts")),
    { label: t("help.generate.label"), description: t("help.generate.hint"), icon: <Icon.Wand size={14} />, onSelect: openAgentPrompt },
    ...(onShow.length > 0 ? [entry("tour", <Icon.Locate size={14} />, () => void startTipsOnShow())] : []),
    { divider: true },
    entry("terms", <Icon.Scale size={14} />, () => void openExternal(URL_TERMS)),
    entry("privacy", <Icon.Shield size={14} />, () => void openExternal(URL_PRIVACY)),
    ...(hasSupportEmail() ? [{ divider: true }, entry("report", <Icon.Warning size={14} />, () => openSettings("about"))] : []),
    { divider: true },
    entry("about", <Icon.Info size={14} />, () => openSettings("about")),
  ];
  return (
    <Dropdown
      variant="menu"
      size="sm"
      align="left"
      menuMinWidth={280}
      options={options}
      ariaLabel={t("help.menu.label")}
      title={t("help.menu.title")}
      renderTrigger={({ open: _open, ...trigger }) => (
        <button {...trigger} className="mv-tb-btn mv-tb-icon" aria-label={t("help.menu.label")} data-testid="titlebar-help">
          <Icon.Info size={15} />
        </button>
      )}
    />
  );
}
