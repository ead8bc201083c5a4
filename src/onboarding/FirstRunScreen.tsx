// The welcome screen: owed until this build's terms are accepted. It renders from
// constants and local storage alone, while the application boots underneath it.
import { useEffect, useId, useState } from "react";
import { createPortal } from "react-dom";
import logo from "../assets/logo.png";
import { ExternalLink } from "../ExternalLink";
import { openAgentPrompt } from "../help/helpStore";
import { Icon } from "../Icon";
import { useT } from "../i18n/react";
import { PRODUCT_NAME, TERMS_VERSION, URL_PRIVACY, URL_TERMS } from "../product";
import { acceptTerms, useFirstRun } from "./firstRunStore";
import "./texts";
import "./onboarding.css";

export interface FirstRunImport {
  busy: boolean;
  importFile: () => unknown;
}

export function FirstRunScreen({ importer = null }: { importer?: FirstRunImport | null }) {
  const { needed } = useFirstRun();
  if (!needed) return null;
  return createPortal(<Welcome importer={importer} />, document.body);
}

// Mounted afresh on every showing, so the box always starts unticked.
function Welcome({ importer }: { importer: FirstRunImport | null }) {
  const t = useT();
  const [ticked, setTicked] = useState(false);
  const headingId = useId();
  const heading = t("onboarding.heading", { product: PRODUCT_NAME });

  // Whoever picks a way in has answered the screen: it goes before the dialog opens.
  const accepted = (then?: () => unknown) => () => {
    if (!ticked) return;
    acceptTerms();
    then?.();
  };

  useEffect(() => {
    document.getElementById(headingId)?.focus({ preventScroll: true });
  }, [headingId]);

  return (
    <div className="mv-welcome" role="dialog" aria-modal="true" aria-labelledby={headingId} data-testid="welcome">
      <div className="mv-welcome-card">
        <header className="mv-welcome-head">
          <img src={logo} alt="" width={44} height={44} />
          <div>
            <h1 id={headingId} tabIndex={-1}>
              {heading}
            </h1>
            <p>{t("onboarding.lede")}</p>
          </div>
        </header>
        <div className="mv-welcome-terms">
          <label>
            <input type="checkbox" checked={ticked} onChange={(e) => setTicked(e.target.checked)} data-testid="welcome-accept" />
            <span>{t("onboarding.accept", { version: TERMS_VERSION })}</span>
          </label>
          <ExternalLink url={URL_TERMS}>{t("onboarding.readTerms")}</ExternalLink>
          <button type="button" className="mv-welcome-continue" disabled={!ticked} onClick={accepted()} data-testid="welcome-continue">
            {t("onboarding.continue")}
          </button>
        </div>
        <div className="mv-welcome-ways" role="group" aria-label={t("onboarding.waysLabel")}>
          <button
            type="button"
            className="mv-welcome-way"
            disabled={!ticked || !importer || importer.busy}
            onClick={accepted(importer?.importFile)}
            data-testid="welcome-import"
          >
            <Icon.Import size={18} />
            <strong>{t("onboarding.import.title")}</strong>
            <span>{t("onboarding.import.body")}</span>
          </button>
          <button type="button" className="mv-welcome-way" disabled={!ticked} onClick={accepted(openAgentPrompt)} data-testid="welcome-generate">
            <Icon.Wand size={18} />
            <strong>{t("onboarding.generate.title")}</strong>
            <span>{t("onboarding.generate.body")}</span>
          </button>
        </div>
        <footer className="mv-welcome-foot">
          <Icon.Disk size={14} />
          <span>{t("onboarding.storage")}</span>
          <ExternalLink url={URL_PRIVACY}>{t("onboarding.whatIsStored")}</ExternalLink>
        </footer>
      </div>
    </div>
  );
}
