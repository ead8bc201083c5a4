// Shared buttons of the full-window pages (settings, workspaces).
import type { ButtonHTMLAttributes, ReactNode } from "react";

export interface ActionProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  tone?: "default" | "primary" | "danger";
  icon?: ReactNode;
}

export function Action({ tone = "default", icon, className, children, type = "button", ...rest }: ActionProps) {
  const classes = ["mv-action", `mv-action-${tone}`];
  if (className) classes.push(className);
  return (
    <button type={type} className={classes.join(" ")} {...rest}>
      {icon}
      {children}
    </button>
  );
}
