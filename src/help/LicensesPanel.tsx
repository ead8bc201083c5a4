// The licence notices viewer: the native libraries' notices and the web packages' licences,
// read from the page's own assets when the viewer opens.
import { useEffect, useMemo, useState } from "react";
import { createPortal } from "react-dom";
import { useEscapeLayer } from "../escapeLayers";
import { LAYER } from "../layers";
import { Icon } from "../Icon";
import { useT } from "../i18n/react";
import { COPYRIGHT_HOLDER, COPYRIGHT_YEAR, PRODUCT_NAME } from "../product";
import { HelpDialog } from "./HelpDialog";
import { closeLicenses, useHelpState } from "./helpStore";
import { filterPackages, licenseIds, loadLicenseDocs, nativeMissing, splitText, type LicenseDocs } from "./licenses";
import "./licenseTexts";
import "./help.css";

/** Stacking level of the viewer: above the settings page it is opened from. */
export const LICENSES_LAYER = LAYER.help;

export function LicensesPanel({ load = loadLicenseDocs }: { load?: () => Promise<LicenseDocs> }) {
  const { licensesOpen } = useHelpState();
  if (!licensesOpen) return null;
  return createPortal(<Panel load={load} />, document.body);
}

// Each piece lays out on its own and only when near the view (content-visibility).
function Pieces({ text }: { text: string }) {
  const pieces = useMemo(() => splitText(text), [text]);
  return (
    <div className="mv-lic-text">
      {pieces.map((piece, i) => (
        <pre key={i} className="mv-lic-piece">
          {piece}
        </pre>
      ))}
    </div>
  );
}

function Panel({ load }: { load: () => Promise<LicenseDocs> }) {
  const t = useT();
  const [docs, setDocs] = useState<LicenseDocs | null>(null);
  const [query, setQuery] = useState("");

  useEffect(() => {
    let alive = true;
    void load().then((d) => {
      if (alive) setDocs(d);
    });
    return () => {
      alive = false;
    };
  }, [load]);

  useEscapeLayer(true, LICENSES_LAYER, () => closeLicenses());

  const shown = useMemo(() => (docs ? filterPackages(docs.web, query) : []), [docs, query]);
  const ids = useMemo(() => (docs ? licenseIds(docs.web) : []), [docs]);

  return (
    <HelpDialog
      className="mv-prompt mv-lic"
      backdropClassName="mv-lic-backdrop"
      testId="licenses"
      title={t("help.licenses.title")}
      icon={<Icon.Scale size={16} />}
      onClose={closeLicenses}
      headerExtra={
        <label className="mv-lic-filter">
          <Icon.Search size={12} />
          <input
            type="search"
            value={query}
            onChange={(e) => setQuery(e.target.value)}
            placeholder={t("help.licenses.filterPlaceholder")}
            aria-label={t("help.licenses.filterLabel")}
            spellCheck={false}
            data-no-variables=""
            data-testid="licenses-filter"
          />
        </label>
      }
    >
      <p className="mv-prompt-lede">{t("help.licenses.lede", { product: PRODUCT_NAME, year: COPYRIGHT_YEAR, holder: COPYRIGHT_HOLDER })}</p>
      <div className="mv-lic-scroll" data-testid="licenses-scroll">
        {!docs ? (
          <p className="mv-lic-line">{t("help.licenses.loading")}</p>
        ) : (
          <>
            <section className="mv-lic-section" data-testid="licenses-native">
              <h3>{t("help.licenses.native.title")}</h3>
              {nativeMissing(docs.native) ? (
                <div className="mv-prompt-missing" role="status" data-testid="licenses-native-missing">
                  <Icon.Warning size={16} />
                  <div>
                    <strong>{t("help.licenses.native.missing.title")}</strong>
                    <p>{t("help.licenses.native.missing.body")}</p>
                  </div>
                </div>
              ) : (
                <>
                  <p className="mv-lic-line">{t("help.licenses.native.count", { count: docs.native.libraryCount })}</p>
                  {docs.native.missingCount > 0 && (
                    <p className="mv-lic-line mv-lic-partial" data-testid="licenses-native-partial">
                      <Icon.Warning size={12} /> {t("help.licenses.native.partial", { count: docs.native.missingCount })}
                    </p>
                  )}
                  <Pieces text={docs.native.text} />
                </>
              )}
            </section>
            <section className="mv-lic-section" data-testid="licenses-web">
              <h3>{t("help.licenses.web.title")}</h3>
              <p className="mv-lic-line">
                {t("help.licenses.web.count", { count: docs.web.length })}
                {ids.length > 0 && ` — ${ids.join(", ")}`}
              </p>
              {shown.length === 0 ? (
                <p className="mv-lic-line">{t("help.licenses.web.none")}</p>
              ) : (
                shown.map((p) => (
                  <article key={`${p.name}@${p.version}`} className="mv-lic-pkg" data-testid="licenses-package">
                    <h4>
                      <strong>{p.name}</strong> <code>{p.version}</code> <span className="mv-lic-pill">{p.license}</span>
                    </h4>
                    {p.text ? <Pieces text={p.text} /> : <p className="mv-lic-line">{t("help.licenses.web.noText", { license: p.license })}</p>}
                  </article>
                ))
              )}
            </section>
          </>
        )}
      </div>
    </HelpDialog>
  );
}
