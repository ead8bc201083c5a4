import { useEffect, useState } from "react";
import { resetSettingsToDefaults } from "../../appSettings";
import { desktopInvoke, isDesktopRuntime, stringifyInvokeError } from "../../desktopBackend";
import { Dropdown } from "../../Dropdown";
import { Icon } from "../../Icon";
import { useT } from "../../i18n/react";
import { reloadLocale } from "../../i18n/store";
import { initPerfMode } from "../../perfMode";
import { initTheme } from "../../theme";
import { useApi } from "../../connection/services";
import { Action, Group, Note, ReadOnlyField, Readout, Row, useFlash } from "../controls";
import { copyText } from "../logic";
import { useSettingsTransfer, workspacesPageOpener } from "../seams";
import { closeSettings } from "../settingsStore";
import type { PanelProps } from "./types";

/** The database file's path from the native side; empty until known or when it fails. */
export function useDatabasePath(enabled: boolean): string {
  const [path, setPath] = useState("");
  useEffect(() => {
    if (!enabled || !isDesktopRuntime()) return;
    let live = true;
    desktopInvoke<{ sqlitePath?: unknown }>("local_meta").then(
      (answer) => {
        const p = answer && typeof answer.sqlitePath === "string" ? answer.sqlitePath : "";
        if (live && p) setPath(p);
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, [enabled]);
  return path;
}

export function revealError(err: unknown): string {
  return err instanceof Error ? err.message : stringifyInvokeError(err);
}

/** Puts the interface preferences back and makes the whole interface follow at once. */
export function resetInterfacePreferences(): void {
  resetSettingsToDefaults();
  initTheme();
  initPerfMode();
  reloadLocale();
}

export function DataPanel(_props: PanelProps) {
  const t = useT();
  const k = (key: string, vars?: Record<string, unknown>) => t(`settings.data.${key}`, vars);
  const api = useApi();
  const transfer = useSettingsTransfer();
  const local = api.connection.mode !== "remote";
  const dbPath = useDatabasePath(local);
  const [copied, flashCopied] = useFlash(1600);
  const [revealErr, setRevealErr] = useState("");
  const [reset, setReset] = useState<"idle" | "confirm">("idle");
  const [resetDone, flashReset] = useFlash(2200);
  const [retrying, setRetrying] = useState(false);
  const desktop = isDesktopRuntime();
  const workspaces = api.localWorkspaces;
  const openWorkspaces = workspacesPageOpener();

  const status = api.connStatus;
  const statusControl =
    status === "error" ? (
      <Action
        tone="danger"
        disabled={retrying}
        onClick={() => {
          setRetrying(true);
          Promise.resolve()
            .then(() => api.loadData())
            .catch(() => {})
            .finally(() => setRetrying(false));
        }}
      >
        {retrying ? k("status.retrying") : k("status.retry")}
      </Action>
    ) : status === "connecting" ? (
      <Readout tone="warn">{k("status.connecting")}</Readout>
    ) : status === "ok" ? (
      <Readout tone="success">{k("status.connected")}</Readout>
    ) : (
      <Readout tone="muted">{k("status.unknown")}</Readout>
    );

  const storage = local ? k("storage.local") : api.connection.label || api.connection.remoteUrl || k("storage.remote");

  return (
    <>
      <Group title={k("groups.connection")} caption={k("groups.connectionCaption")}>
        <Row label={k("status.label")} hint={status === "error" ? api.connError || k("status.failed") : undefined} keywords={k("status.keywords")}>
          {statusControl}
        </Row>
        <Row label={k("storage.label")} hint={local ? k("storage.hintLocal") : k("storage.hintRemote")} keywords={k("storage.keywords")}>
          <Readout>{storage}</Readout>
        </Row>
        <Row label={k("manager.label")} hint={k("manager.hint")} keywords={k("manager.keywords")}>
          <Action tone="primary" onClick={() => api.setShowDbManager(true)}>
            {k("manager.action")}
          </Action>
        </Row>
      </Group>
      {local ? (
        <Group title={k("groups.local")} caption={k("groups.localCaption")}>
          {workspaces.length > 1 ? (
            <Row label={k("activeWorkspace.label")} hint={k("activeWorkspace.hint")} keywords={k("activeWorkspace.keywords")}>
              <Dropdown
                ariaLabel={k("activeWorkspace.ariaLabel")}
                value={workspaces.some((w) => w.id === api.localWorkspaceId) ? api.localWorkspaceId : workspaces[0].id}
                onChange={(v) => void api.switchLocalWorkspace(String(v))}
                options={workspaces.map((w) => ({ value: w.id, label: w.name || w.id }))}
                align="right"
              />
            </Row>
          ) : null}
          <Row label={k("workspaces.label")} hint={k("workspaces.hint")} keywords={k("workspaces.keywords")}>
            <Action
              disabled={!openWorkspaces}
              onClick={() => {
                closeSettings();
                openWorkspaces?.(api.localWorkspaceId);
              }}
            >
              {k("workspaces.action")}
            </Action>
          </Row>
          <Row label={k("dbFile.label")} hint={k("dbFile.hint")} keywords={k("dbFile.keywords")} stacked testId="settings-db-file">
            <ReadOnlyField value={dbPath} placeholder={k("dbFile.resolving")} ariaLabel={k("dbFile.ariaLabel")} />
            <Action
              title={k("dbFile.copyTitle")}
              disabled={!dbPath}
              onClick={() => {
                void copyText(dbPath).then((ok) => {
                  if (ok) flashCopied("copied");
                });
              }}
            >
              {copied ? t("common.action.copied") : t("common.action.copy")}
            </Action>
            {desktop ? (
              <Action
                title={k("dbFile.revealTitle")}
                ariaLabel={k("dbFile.revealTitle")}
                disabled={!dbPath}
                onClick={() => {
                  setRevealErr("");
                  desktopInvoke("reveal_path", { path: dbPath }).catch((err) => setRevealErr(revealError(err)));
                }}
              >
                <Icon.Folder size={14} />
              </Action>
            ) : null}
          </Row>
        </Group>
      ) : null}
      {revealErr ? <Note tone="warn">{k("revealFailed", { error: revealErr })}</Note> : null}
      <Group title={k("groups.backup")} caption={k("groups.backupCaption")}>
        <Row label={k("exportAll.label")} hint={k("exportAll.hint")} keywords={k("exportAll.keywords")}>
          <Dropdown
            variant="menu"
            align="right"
            ariaLabel={k("exportAll.ariaLabel")}
            disabled={!transfer || transfer.busy || transfer.formats.length === 0}
            label={transfer?.busy ? k("working") : k("exportAll.action")}
            options={(transfer?.formats ?? []).map((f) => ({
              value: f.id,
              label: k("exportAll.as", { format: f.label }),
              description: f.descriptionKey ? t(f.descriptionKey) : undefined,
              onSelect: () => void transfer?.exportAll(f.id),
            }))}
          />
        </Row>
        <Row label={k("import.label")} hint={k("import.hint")} keywords={k("import.keywords")}>
          <Action disabled={!transfer || transfer.busy} onClick={() => void transfer?.importFile()}>
            {k("import.action")}
          </Action>
        </Row>
      </Group>
      <div className="mv-set-remote" data-testid="settings-remote-block">
        <div className="mv-set-remote-head">
          <Icon.Globe size={14} />
          <span>{k("remote.title")}</span>
          <span className="mv-set-pill mv-soon">{t("settings.control.soon")}</span>
        </div>
        <p style={{ margin: 0 }}>
          {k("remote.body")
            .split("{tab}")
            .flatMap((part, i) => (i === 0 ? [part] : [<strong key={i}>{k("remote.tabName")}</strong>, part]))}
        </p>
        <ul>
          {["activeHost", "savedHosts", "testFromHere", "apiKey", "sharedWorkspaces"].map((item) => (
            <li key={item}>
              <strong>{k(`remote.${item}`)}</strong> — {k(`remote.${item}Text`)}
            </li>
          ))}
        </ul>
      </div>
      <Note tone="warn">{k("credentialsNote")}</Note>
      <Group title={k("groups.reset")} caption={k("groups.resetCaption")}>
        <Row label={k("reset.label")} hint={k("reset.hint")} keywords={k("reset.keywords")}>
          {resetDone ? (
            <Action tone="primary" disabled>
              {k("reset.done")}
            </Action>
          ) : reset === "confirm" ? (
            <>
              <Action
                tone="danger"
                onClick={() => {
                  resetInterfacePreferences();
                  setReset("idle");
                  flashReset("done");
                }}
              >
                {k("reset.confirm")}
              </Action>
              <Action onClick={() => setReset("idle")}>{t("common.action.cancel")}</Action>
            </>
          ) : (
            <Action onClick={() => setReset("confirm")}>{k("reset.action")}</Action>
          )}
        </Row>
      </Group>
    </>
  );
}
