// The frame both help overlays share: a backdrop that closes on a mouse-down outside the
// panel, and a header with an icon, the title, optional controls and the close button.
import type { ReactNode } from "react";
import { Icon } from "../Icon";
import { useT } from "../i18n/react";
import "../i18n/common";

export interface HelpDialogProps {
  className: string;
  testId: string;
  title: string;
  icon: ReactNode;
  onClose: () => void;
  headerExtra?: ReactNode;
  children: ReactNode;
  backdropClassName?: string;
}

export function HelpDialog({ className, testId, title, icon, onClose, headerExtra, children, backdropClassName }: HelpDialogProps) {
  const t = useT();
  return (
    <div
      className={backdropClassName ? `mv-help-backdrop ${backdropClassName}` : "mv-help-backdrop"}
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
      data-testid={`${testId}-backdrop`}
    >
      <section className={className} role="dialog" aria-modal="true" aria-label={title} data-testid={testId}>
        <header className="mv-prompt-head">
          {icon}
          <h2>{title}</h2>
          {headerExtra}
          <button type="button" className="mv-prompt-close" title={t("common.action.close")} aria-label={t("common.action.close")} onClick={onClose}>
            <Icon.Close size={14} />
          </button>
        </header>
        {children}
      </section>
    </div>
  );
}
