import { useEffect, useState } from "react";
import { useBuildInfo } from "../../buildInfo";
import { desktopInvoke } from "../../desktopBackend";
import { ExternalLink } from "../../ExternalLink";
import { openLicenses } from "../../help/licensesStore";
import { useT } from "../../i18n/react";
import {
  COPYRIGHT_HOLDER,
  COPYRIGHT_YEAR,
  hasSupportEmail,
  openExternal,
  PRODUCT_NAME,
  SUPPORT_EMAIL,
  TERMS_VERSION,
  URL_DOCS,
  URL_DOWNLOAD,
  URL_GENERATE,
  URL_HOME,
  URL_PRIVACY,
  URL_TERMS,
} from "../../product";
import { Action, Facts, Group, Note, Row, useFlash } from "../controls";
import { copyText, diagnosticsText, factOrNone, folderOf } from "../logic";
import { revealError, useDatabasePath } from "./DataPanel";
import type { PanelProps } from "./types";


const LINKS = [
  { id: "website", url: URL_HOME },
  { id: "docs", url: URL_DOCS },
  { id: "generate", url: URL_GENERATE },
  { id: "releases", url: URL_DOWNLOAD },
  { id: "terms", url: URL_TERMS },
  { id: "privacy", url: URL_PRIVACY },
] as const;

export const COPIED_MS = 1800;

export function AboutPanel(_props: PanelProps) {
  const t = useT();
  const k = (key: string, vars?: Record<string, unknown>) => t(`settings.about.${key}`, vars);
  const info = useBuildInfo();
  const [copy, flashCopy] = useFlash(COPIED_MS);
  const dbPath = useDatabasePath(info.desktop);
  const folder = dbPath ? folderOf(dbPath) : "";
  const [revealErr, setRevealErr] = useState("");
  const none = k("notRecorded");
  useEffect(() => setRevealErr(""), [folder]);

  const facts = [
    { key: k("product"), value: PRODUCT_NAME },
    { key: k("version"), value: factOrNone(info.version, none), mono: true },
    { key: k("commit"), value: factOrNone(info.commit, none), mono: true },
    { key: k("buildDate"), value: factOrNone(info.buildDate, none), mono: true },
    {
      key: k("platform"),
      value: info.desktop ? `${factOrNone(info.platform, none)} · ${factOrNone(info.arch, none)}` : k("runtimeBrowser"),
      mono: true,
    },
    { key: k("webEngine"), value: factOrNone(info.webview, none), mono: true },
  ];

  return (
    <>
      <Group title={k("groups.build")} caption={k("groups.buildCaption")}>
        <Facts rows={facts} />
      </Group>
      <Group title={k("groups.reporting")} caption={k("groups.reportingCaption")}>
        <Row label={k("copy.label")} hint={k("copy.hint")} keywords={k("copy.keywords")}>
          <Action
            tone={copy === "failed" ? "danger" : "primary"}
            disabled={!info.resolved}
            onClick={() => {
              void copyText(diagnosticsText(info)).then((ok) => flashCopy(ok ? "done" : "failed"));
            }}
          >
            {copy === "done" ? t("common.action.copied") : copy === "failed" ? k("copy.failed") : t("common.action.copy")}
          </Action>
        </Row>
        {hasSupportEmail() ? (
          <Row label={k("sendTo.label")} hint={k("sendTo.hint")} keywords={k("sendTo.keywords")}>
            <a className="mv-set-action" href={`mailto:${SUPPORT_EMAIL}`}>
              {SUPPORT_EMAIL}
            </a>
          </Row>
        ) : null}
        {info.desktop ? (
          <Row label={k("dataFolder.label")} hint={k("dataFolder.hint")} keywords={k("dataFolder.keywords")}>
            <Action
              disabled={!folder}
              onClick={() => {
                setRevealErr("");
                desktopInvoke("reveal_path", { path: folder }).catch((err) => setRevealErr(revealError(err)));
              }}
            >
              {k("links.open")}
            </Action>
          </Row>
        ) : null}
      </Group>
      {revealErr ? <Note tone="warn">{k("revealFailed", { error: revealErr })}</Note> : null}
      <Group title={k("groups.web")} caption={k("groups.webCaption")}>
        {LINKS.map((link) => (
          <Row key={link.id} label={k(`links.${link.id}.label`)} hint={k(`links.${link.id}.hint`)} keywords={k(`links.${link.id}.keywords`)}>
            <Action onClick={() => void openExternal(link.url)}>{k("links.open")}</Action>
          </Row>
        ))}
      </Group>
      <Group title={k("groups.legal")}>
        <Note>{k("legal.copyright", { year: COPYRIGHT_YEAR, holder: COPYRIGHT_HOLDER })}</Note>
        <Row
          label={k("licence.label")}
          hint={
            <>
              {k("licence.hint", { version: TERMS_VERSION })} <ExternalLink url={URL_TERMS}>{t("settings.about.licence.link")}</ExternalLink>
            </>
          }
          keywords={k("licence.keywords")}
        >
          <Action onClick={() => void openExternal(URL_TERMS)}>{k("links.open")}</Action>
        </Row>
        <Row label={k("thirdParty.label")} hint={k("thirdParty.hint")} keywords={k("thirdParty.keywords")}>
          <Action onClick={openLicenses}>{k("thirdParty.action")}</Action>
        </Row>
      </Group>
      <Group title={k("groups.about", { product: PRODUCT_NAME })}>
        <Note>{k("blurb")}</Note>
      </Group>
    </>
  );
}
