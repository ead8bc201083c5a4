// A link that leaves the program: a real anchor, opened in the system browser through
// the product allow-list, never by the webview itself.
import type { ReactNode } from "react";
import { Icon } from "./Icon";
import { useT } from "./i18n/react";
import "./i18n/externalLink";
import { externalLinkHandler } from "./product";
import "./ExternalLink.css";

export interface ExternalLinkProps {
  url: string;
  children?: ReactNode;
  className?: string;
  showIcon?: boolean;
  title?: string;
}

export function ExternalLink({ url, children, className, showIcon = true, title }: ExternalLinkProps) {
  const t = useT();
  return (
    <a
      href={url}
      className={className ? `mv-ext ${className}` : "mv-ext"}
      onClick={externalLinkHandler(url)}
      title={title ?? t("help.opensInBrowser")}
      target="_blank"
      rel="noopener noreferrer"
    >
      <span className="mv-ext-text">{children}</span>
      {showIcon ? <Icon.ExternalLink className="mv-ext-icon" size={12} /> : null}
    </a>
  );
}
