// The title bar's Data menu: import, the agent prompt, and one export entry per format that
// can write a whole workspace. The transfer controller supplies what it runs.
import type { ReactNode } from "react";
import { Dropdown, type DropdownOption } from "./Dropdown";
import { Icon } from "./Icon";
import { useT } from "./i18n/react";
import "./i18n/titlebar";

export interface DataMenuFormat {
  id: string;
  label: string;
  description?: ReactNode;
}

export interface TitleBarDataMenuProps {
  busy: boolean;
  hasProjects: boolean;
  formats: readonly DataMenuFormat[];
  onImport: () => void;
  onAgentPrompt: () => void;
  onExport: (formatId: string) => void;
}

export function TitleBarDataMenu({ busy, hasProjects, formats, onImport, onAgentPrompt, onExport }: TitleBarDataMenuProps) {
  const t = useT();
  const options: DropdownOption[] = [
    {
      label: busy ? t("titlebar.data.importing") : t("titlebar.data.import"),
      description: t("titlebar.data.importHint"),
      icon: <Icon.Import size={14} />,
      disabled: busy,
      onSelect: onImport,
    },
    {
      label: t("help.generate.label"),
      description: t("help.generate.hint"),
      icon: <Icon.Wand size={14} />,
      onSelect: onAgentPrompt,
    },
    { divider: true },
    ...formats.map<DropdownOption>((format) => ({
      // The format's name is never translated.
      label: t("titlebar.data.exportAs", { format: format.label }),
      description: format.description,
      icon: <Icon.Export size={14} />,
      disabled: !hasProjects,
      onSelect: () => onExport(format.id),
    })),
  ];
  return (
    <Dropdown
      variant="menu"
      size="sm"
      align="left"
      menuMinWidth={300}
      options={options}
      ariaLabel={t("titlebar.data.aria")}
      title={t("titlebar.data.title")}
      disabled={busy}
      renderTrigger={({ open, ...trigger }) => (
        <button {...trigger} className="mv-tb-btn" data-tour="shell.data" data-testid="titlebar-data">
          <Icon.Export size={14} />
          <span>{t("titlebar.data.label")}</span>
          <Icon.ChevronDown size={12} className={open ? "mv-tb-chev mv-open" : "mv-tb-chev"} />
        </button>
      )}
    />
  );
}
