import { useState } from "react";
import { REQUEST_METHODS, setAppSetting, SIDEBAR_MAX_WIDTH, SIDEBAR_MIN_WIDTH, STARTUP_LAST_USED, useAppSettings } from "../../appSettings";
import { Dropdown } from "../../Dropdown";
import { useLocaleChoice, useT } from "../../i18n/react";
import { LOCALES, localeRow } from "../../i18n/locales";
import { resolveLocale } from "../../i18n/store";
import { resetFirstRun, useFirstRun } from "../../onboarding/firstRunStore";
import { useApi } from "../../connection/services";
import { Action, Group, NumberField, Note, Row, Segmented, Toggle, useFlash } from "../controls";
import { isPinned, pinTarget } from "../logic";
import type { PanelProps } from "./types";

const WIDTH_RULE = { min: SIDEBAR_MIN_WIDTH, max: SIDEBAR_MAX_WIDTH, empty: null, ignoreZero: true };

export function GeneralPanel(_props: PanelProps) {
  const t = useT();
  const k = (key: string, vars?: Record<string, unknown>) => t(`settings.general.${key}`, vars);
  const s = useAppSettings();
  const api = useApi();
  const [choice, setChoice] = useLocaleChoice();
  const firstRun = useFirstRun();
  const [reload, setReload] = useState<"idle" | "busy">("idle");
  const [reloadDone, flashReload] = useFlash(1800);

  const workspaces = api.localWorkspaces;
  const openId = api.localWorkspaceId;
  const nameOf = (w: { id: string; name?: string }) => w.name || w.id;
  const pinned = isPinned(s.startupWorkspace);
  const pinnedRecord = pinned ? workspaces.find((w) => w.id === s.startupWorkspace) : undefined;
  const openRecord = workspaces.find((w) => w.id === openId);

  const launchHint = pinned
    ? pinnedRecord
      ? k("openOnLaunch.hintPinned", { name: nameOf(pinnedRecord) })
      : k("openOnLaunch.hintMissing")
    : k("openOnLaunch.hintLast", { name: openRecord ? nameOf(openRecord) : openId || "Default workspace" });

  const runReload = () => {
    setReload("busy");
    Promise.resolve()
      .then(() => api.loadData())
      .then(
        (ok) => flashReload(ok === false ? "failed" : "done"),
        () => flashReload("failed"),
      )
      .finally(() => setReload("idle"));
  };

  const dataLabel = t("settings.sections.data.label").replace(/ /g, "\u00a0");

  return (
    <>
      <Group title={k("groups.language")} caption={k("groups.languageCaption")}>
        <Row
          label={k("language.label")}
          hint={choice === "system" ? k("language.hintSystem", { resolved: localeRow(resolveLocale("system")).label }) : k("language.hint")}
          keywords={k("language.keywords")}
        >
          <Segmented
            ariaLabel={k("language.ariaLabel")}
            value={choice}
            onChange={(v) => setChoice(v as never)}
            options={[...LOCALES.map((l) => ({ value: l.code, label: l.label })), { value: "system", label: k("language.system") }]}
          />
        </Row>
      </Group>
      <Group title={k("groups.startup")} caption={k("groups.startupCaption")}>
        <Row label={k("openOnLaunch.label")} hint={launchHint} keywords={k("openOnLaunch.keywords")}>
          <Segmented
            ariaLabel={k("openOnLaunch.ariaLabel")}
            value={pinned ? "pinned" : "last"}
            onChange={(v) => {
              if (v === "last") setAppSetting("startupWorkspace", STARTUP_LAST_USED);
              else {
                const id = pinTarget(openId, workspaces);
                if (id) setAppSetting("startupWorkspace", id);
              }
            }}
            options={[
              { value: "last", label: k("openOnLaunch.last") },
              { value: "pinned", label: k("openOnLaunch.specific") },
            ]}
          />
        </Row>
        {pinned ? (
          <Row label={k("pickWorkspace.label")} hint={k("pickWorkspace.hint")} keywords={k("pickWorkspace.keywords")}>
            <Dropdown
              ariaLabel={k("openOnLaunch.ariaLabel")}
              value={s.startupWorkspace}
              onChange={(v) => setAppSetting("startupWorkspace", String(v))}
              options={workspaces.map((w) => ({ value: w.id, label: nameOf(w) }))}
              align="right"
            />
          </Row>
        ) : null}
        <Row label={k("restoreSession.label")} hint={k("restoreSession.hint")} keywords={k("restoreSession.keywords")}>
          <Toggle label={k("restoreSession.label")} checked={s.restoreSession} onChange={(v) => setAppSetting("restoreSession", v)} />
        </Row>
      </Group>
      <Group title={k("groups.editing")} caption={k("groups.editingCaption")}>
        <Row label={k("defaultMethod.label")} hint={k("defaultMethod.hint")} keywords={k("defaultMethod.keywords")}>
          <Dropdown
            ariaLabel={k("defaultMethod.label")}
            value={s.defaultMethod || "GET"}
            onChange={(v) => setAppSetting("defaultMethod", String(v))}
            options={REQUEST_METHODS.map((m) => ({ value: m, label: m }))}
            align="right"
          />
        </Row>
        <Row label={k("confirmDelete.label")} hint={s.confirmDelete ? k("confirmDelete.hintOn") : k("confirmDelete.hintOff")} keywords={k("confirmDelete.keywords")}>
          <Toggle label={k("confirmDelete.label")} checked={s.confirmDelete} onChange={(v) => setAppSetting("confirmDelete", v)} />
        </Row>
      </Group>
      <Group title={k("groups.panel")} caption={k("groups.panelCaption")}>
        <Row label={k("panelWidth.label")} hint={k("panelWidth.hint", { min: SIDEBAR_MIN_WIDTH, max: SIDEBAR_MAX_WIDTH })} keywords={k("panelWidth.keywords")}>
          <NumberField
            ariaLabel={k("panelWidth.ariaLabel")}
            value={typeof s.sidebarWidth === "number" && s.sidebarWidth > 0 ? s.sidebarWidth : 280}
            rule={WIDTH_RULE}
            step={10}
            unit="px"
            onCommit={(v) => setAppSetting("sidebarWidth", v)}
          />
        </Row>
        <Row label={k("collapsePanel.label")} hint={k("collapsePanel.hint")} keywords={k("collapsePanel.keywords")}>
          <Toggle label={k("collapsePanel.ariaLabel")} checked={s.sidebarCollapsed} onChange={(v) => setAppSetting("sidebarCollapsed", v)} />
        </Row>
      </Group>
      <Group title={k("groups.maintenance")}>
        <Row
          label={k("welcome.label")}
          hint={firstRun.needed ? k("welcome.hintOwed") : k("welcome.hintAccepted", { version: firstRun.acceptedTerms })}
          keywords={k("welcome.keywords")}
        >
          <Action disabled={firstRun.needed} onClick={resetFirstRun}>
            {k("welcome.action")}
          </Action>
        </Row>
        <Row label={k("reload.label")} hint={k("reload.hint")} keywords={k("reload.keywords")}>
          <Action
            title={k("reload.title")}
            disabled={reload === "busy" || reloadDone !== null}
            tone={reloadDone === "done" ? "primary" : reloadDone === "failed" ? "danger" : "default"}
            onClick={runReload}
          >
            {reload === "busy" ? k("reload.busy") : reloadDone === "done" ? k("reload.done") : reloadDone === "failed" ? k("reload.failed") : k("reload.action")}
          </Action>
        </Row>
      </Group>
      {api.connStatus === "error" ? <Note tone="warn">{k("disconnectedNote", { section: dataLabel })}</Note> : null}
    </>
  );
}
