// A 28 × 26 px tool button of the panel header and rail, with an instant hover caption.
import type { ReactNode } from "react";

export interface HeaderButtonProps {
  label: string;
  icon: ReactNode;
  onClick(): void;
  showLabel?: boolean;
  plus?: boolean;
  disabled?: boolean;
  caption?: "center" | "left" | "right" | "side";
  className?: string;
  dataTour?: string;
  testId?: string;
}

export function HeaderButton({ label, icon, onClick, showLabel, plus, disabled, caption = "center", className, dataTour, testId }: HeaderButtonProps) {
  const classes = ["sb-hbtn"];
  if (showLabel) classes.push("with-label");
  if (className) classes.push(className);
  return (
    <button
      type="button"
      className={classes.join(" ")}
      aria-label={showLabel ? undefined : label}
      title={showLabel ? label : undefined}
      disabled={disabled}
      data-tour={dataTour}
      data-testid={testId}
      onClick={(e) => {
        e.stopPropagation();
        onClick();
      }}
    >
      <span className="sb-hbtn-icon">
        {icon}
        {plus ? <span className="sb-hbtn-plus" aria-hidden="true">+</span> : null}
      </span>
      {showLabel ? <span className="sb-hbtn-label">{label}</span> : <span className={`sb-caption sb-caption-${caption}`} aria-hidden="true">{label}</span>}
    </button>
  );
}
