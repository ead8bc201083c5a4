// The status bar: product, build and vendor on the left; the save status and the theme
// switch on the right. The save status says nothing until there is something to say.
import { ExternalLink } from "./ExternalLink";
import { Icon } from "./Icon";
import { useBuildInfo } from "./buildInfo";
import { formatDate } from "./i18n/format";
import { T, useLocale, useT } from "./i18n/react";
import "./i18n/footer";
import { retrySync, useSyncState } from "./persistence/syncStore";
import { PRODUCT_NAME, VENDOR, VENDOR_URL } from "./product";
import { useTheme } from "./theme";
import "./Footer.css";

function SaveIndicator() {
  const t = useT();
  const locale = useLocale();
  const { status, lastSyncError, lastSyncAt } = useSyncState();
  if (status === "saving") {
    return (
      <span className="mv-footer-sync mv-footer-saving" role="status" aria-live="polite" data-testid="footer-sync">
        <span className="mv-footer-dot mv-footer-pulse" aria-hidden="true" />
        {t("footer.sync.saving")}
      </span>
    );
  }
  if (status === "failed") {
    return (
      <button
        type="button"
        className="mv-footer-sync mv-footer-failed"
        title={t("footer.sync.failedTitle", { error: lastSyncError || t("footer.sync.failedDefault") })}
        onClick={() => void retrySync()}
        data-testid="footer-sync"
      >
        <span className="mv-footer-dot" aria-hidden="true" />
        {t("footer.sync.failed")}
      </button>
    );
  }
  if (lastSyncAt != null) {
    const time = formatDate(lastSyncAt, "time", locale);
    return (
      <span className="mv-footer-sync mv-footer-saved" title={t("footer.sync.savedTitle", { time })} data-testid="footer-sync">
        {t("footer.sync.saved", { time })}
      </span>
    );
  }
  return null;
}

function ThemeSwitch() {
  const t = useT();
  const [theme, , toggleTheme] = useTheme();
  const current = theme === "light" ? t("footer.theme.light") : t("footer.theme.dark");
  const next = theme === "light" ? t("footer.theme.dark") : t("footer.theme.light");
  const label = t("footer.theme.toggle", { current, next });
  return (
    <button
      type="button"
      className="mv-footer-theme"
      title={label}
      aria-label={label}
      onClick={() => toggleTheme()}
      data-testid="theme-toggle"
      data-theme-current={theme}
    >
      {theme === "light" ? <Icon.Sun size={12} /> : <Icon.Moon size={12} />}
      <span>{current}</span>
    </button>
  );
}

export function Footer() {
  const info = useBuildInfo();
  return (
    <footer className="mv-footer" data-testid="footer">
      <div className="mv-footer-left">
        <span className="mv-footer-product">{PRODUCT_NAME}</span>
        <span className="mv-footer-version" data-testid="footer-version">
          {info.version}
        </span>
        <span className="mv-footer-by">
          <T
            k="footer.providedBy"
            v={{
              vendor: (
                <ExternalLink url={VENDOR_URL} className="mv-footer-vendor">
                  {VENDOR}
                </ExternalLink>
              ),
            }}
          />
        </span>
      </div>
      <div className="mv-footer-right">
        <SaveIndicator />
        <ThemeSwitch />
      </div>
    </footer>
  );
}
