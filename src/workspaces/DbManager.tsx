// The Database dialog: where this workspace lives. Local host shows the SQLite file, a
// connection test and the workspace list; Remote host is information only in this release.
import { useEffect, useState, type ReactNode } from "react";
import { confirmAsync } from "../confirmAsync";
import { desktopInvoke } from "../desktopBackend";
import { useEscapeLayer } from "../escapeLayers";
import { Icon } from "../Icon";
import { useT } from "../i18n/react";
import { LAYER } from "../layers";
import { Action } from "../settings/controls";
import { useApi, type ConnectionTestResult } from "../connection/services";
import { openWorkspacesPage } from "./pageStore";
import { DEFAULT_CONNECTION, type Connection } from "../connection/model";
import "./dialogTexts";
import "./dbManager.css";

/** Where the database lives on Linux until the native side has answered. */
export const DB_PATH_PLACEHOLDER = "~/.local/share/MirevoxApp/db.sqlite";

function bold(text: string, slot: string, strong: string): ReactNode {
  const [before, after] = text.split(slot);
  return after === undefined ? (
    text
  ) : (
    <>
      {before}
      <strong>{strong}</strong>
      {after}
    </>
  );
}

export function DbManager() {
  const api = useApi();
  return api.showDbManager ? <DbManagerOpen /> : null;
}

function DbManagerOpen() {
  const t = useT();
  const api = useApi();
  const { connection } = api;
  const [tab, setTab] = useState<"local" | "remote">(connection.mode === "remote" ? "remote" : "local");
  const [draft, setDraft] = useState<Connection>(() => ({ ...connection }));
  const [result, setResult] = useState<ConnectionTestResult | null>(null);
  const [testing, setTesting] = useState(false);
  const [applying, setApplying] = useState(false);
  const [adding, setAdding] = useState(false);
  const [dbPath, setDbPath] = useState<string | null>(null);
  const [newName, setNewName] = useState("");
  const [helpOpen, setHelpOpen] = useState(false);

  useEffect(() => setDraft({ ...connection }), [connection]);

  useEffect(() => {
    if (draft.mode !== "local") return;
    let live = true;
    desktopInvoke<{ sqlitePath?: unknown }>("local_meta").then(
      (meta) => {
        if (live && meta && typeof meta.sqlitePath === "string" && meta.sqlitePath) setDbPath(meta.sqlitePath);
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [draft.mode]);

  const close = () => {
    setHelpOpen(false);
    api.setShowDbManager(false);
  };

  // The help, when open, stands above and takes Escape first.
  useEscapeLayer(true, LAYER.db, () => api.setShowDbManager(false));

  const test = async () => {
    setTesting(true);
    try {
      setResult(await api.testConnection(draft));
    } finally {
      setTesting(false);
    }
  };

  const useLocal = async () => {
    setApplying(true);
    try {
      const applied = api.applyConnection({ ...DEFAULT_CONNECTION, ...draft, mode: "local" });
      close();
      await applied;
    } finally {
      setApplying(false);
    }
  };

  // Adding opens the new workspace in place of this one: unsaved edits leave the screen,
  // so it asks first, as the title bar's switch does.
  const add = async () => {
    if (adding) return;
    if (api.store.anyDirty()) {
      let accepted = false;
      try {
        accepted = await confirmAsync(t("data.confirmSwitch"));
      } catch {
        accepted = false;
      }
      if (!accepted) return;
    }
    setAdding(true);
    try {
      await api.createLocalWorkspace(newName.trim() || t("data.dialog.promptNewWorkspace"));
      setNewName("");
    } catch (err) {
      window.alert(err instanceof Error ? err.message : String(err));
    } finally {
      setAdding(false);
    }
  };

  const status = api.connStatus;
  const dot = status === "ok" ? "ok" : status === "error" ? "error" : "connecting";
  const listsWorkspaces = connection.mode === "local" && draft.mode === "local";

  return (
    <div className="mv-db-backdrop" onMouseDown={(e) => e.target === e.currentTarget && close()}>
      <div className="mv-db" role="dialog" aria-modal="true" aria-label={t("data.dialog.title")} data-testid="db-manager">
        <header className="mv-db-head">
          <Icon.Database size={17} />
          <h2>{t("data.dialog.title")}</h2>
          <button type="button" className="mv-db-x" aria-label={t("data.dialog.close")} onClick={close}>
            <Icon.Close size={15} />
          </button>
        </header>
        <div className="mv-db-tabs" role="tablist" aria-label={t("data.dialog.tabsAria")}>
          <button
            type="button"
            role="tab"
            aria-selected={tab === "local"}
            className={tab === "local" ? "mv-db-tab mv-active" : "mv-db-tab"}
            onClick={() => {
              setTab("local");
              setDraft((d) => ({ ...d, mode: "local" }));
              setResult(null);
            }}
            data-testid="db-tab-local"
          >
            <Icon.Disk size={13} />
            {t("data.dialog.local")}
          </button>
          <button
            type="button"
            role="tab"
            aria-selected={tab === "remote"}
            className={tab === "remote" ? "mv-db-tab mv-active" : "mv-db-tab"}
            onClick={() => setTab("remote")}
            data-testid="db-tab-remote"
          >
            <Icon.Globe size={13} />
            {t("data.dialog.remote")}
            <span className="mv-db-badge">{t("data.dialog.soon")}</span>
          </button>
        </div>
        <div className="mv-db-body">
          {tab === "local" ? (
            <>
              <p className="mv-db-active">
                <span className={`mv-db-dot mv-db-${dot}${status === "connecting" || status === "idle" ? " mv-db-blink" : ""}`} />
                {t("data.dialog.active")}{" "}
                {connection.mode === "local" ? t("data.dialog.localOffline") : `${connection.label || t("data.dialog.remote")} ${connection.remoteUrl}`}
                {status === "error" ? (
                  <>
                    {" — "}
                    {api.connError}{" "}
                    <button type="button" className="mv-db-link" onClick={() => void api.loadData()}>
                      {t("data.dialog.retry")}
                    </button>
                  </>
                ) : null}
              </p>
              {result ? (
                <p className={result.ok ? "mv-db-result mv-db-ok" : "mv-db-result mv-db-fail"} data-testid="db-test-result">
                  {result.ok ? result.message || t("data.dialog.ok") : t("data.dialog.failed", { error: result.error ?? "" })}
                </p>
              ) : null}
              <div className="mv-db-info">
                <p>{t("data.dialog.localInfo")}</p>
                <p>
                  {t("data.dialog.databaseLabel")} <code data-testid="db-path">{dbPath ?? DB_PATH_PLACEHOLDER}</code>
                </p>
              </div>
              {listsWorkspaces ? (
                <div className="mv-db-workspaces">
                  <h3>{t("data.dialog.workspaces")}</h3>
                  <div className="mv-db-add">
                    <input
                      value={newName}
                      placeholder={t("data.dialog.newWorkspace")}
                      spellCheck={false}
                      data-no-variables
                      disabled={adding}
                      onChange={(e) => setNewName(e.target.value)}
                      onKeyDown={(e) => {
                        if (e.key === "Enter") {
                          e.preventDefault();
                          void add();
                        }
                      }}
                    />
                    <Action disabled={adding} onClick={() => void add()}>
                      {t("data.dialog.add")}
                    </Action>
                  </div>
                  {api.localWorkspaces.length === 0 ? <p className="mv-db-dim">{t("data.dialog.noWorkspaces")}</p> : null}
                  <ul>
                    {api.localWorkspaces.map((w) => (
                      <li key={w.id} className="mv-db-ws">
                        <div>
                          <div className="mv-db-ws-name">
                            {w.name || w.id}
                            {w.id === api.localWorkspaceId ? <span className="mv-db-pill">{t("data.dialog.activeWorkspace")}</span> : null}
                          </div>
                          <code className="mv-db-dim">{w.id}</code>
                        </div>
                        <Action
                          title={t("data.dialog.openWorkspaceTitle")}
                          disabled={connection.mode !== "local"}
                          onClick={() => {
                            close();
                            openWorkspacesPage(w.id);
                          }}
                        >
                          {t("data.dialog.openWorkspace")}
                        </Action>
                      </li>
                    ))}
                  </ul>
                </div>
              ) : null}
            </>
          ) : (
            <RemoteInfo hosts={api.hosts.length} />
          )}
        </div>
        <footer className="mv-db-foot">
          {tab === "local" ? (
            <>
              <Action onClick={close}>{t("data.dialog.close")}</Action>
              <span className="mv-db-spacer" />
              <Action disabled={testing} onClick={() => void test()} data-testid="db-test">
                {testing ? t("data.dialog.testing") : t("data.dialog.test")}
              </Action>
              <Action tone="primary" disabled={applying} onClick={() => void useLocal()}>
                {applying ? t("data.dialog.saving") : t("data.dialog.useLocal")}
              </Action>
            </>
          ) : (
            <>
              <Action onClick={close}>{t("data.dialog.close")}</Action>
              <span className="mv-db-spacer" />
              <Action onClick={() => setHelpOpen(true)}>{t("data.remote.whatIs")}</Action>
            </>
          )}
        </footer>
      </div>
      {helpOpen ? <RemoteHostHelp onClose={() => setHelpOpen(false)} /> : null}
    </div>
  );
}

function RemoteInfo({ hosts }: { hosts: number }) {
  const t = useT();
  const points = ["selfHosted", "shared", "conflicts", "choice", "connects"] as const;
  return (
    <div className="mv-db-remote" data-testid="db-remote">
      <div className="mv-db-remote-head">
        <Icon.Globe size={22} />
        <h3>{t("data.remote.heading")}</h3>
        <span className="mv-db-badge">{t("data.dialog.planned")}</span>
      </div>
      <p>{bold(t("data.remote.intro", { youRun: "\u0000" }), "\u0000", t("data.remote.youRun"))}</p>
      <p>{t("data.remote.team")}</p>
      <ul>
        {points.map((p) => (
          <li key={p}>
            <strong>{t(`data.remote.${p}`)}</strong> {t(`data.remote.${p}Text`)}
          </li>
        ))}
      </ul>
      {hosts > 0 ? <p className="mv-db-dim">{t("data.remote.keptHosts", { count: hosts })}</p> : null}
    </div>
  );
}

export function RemoteHostHelp({ onClose }: { onClose: () => void }) {
  const t = useT();
  useEscapeLayer(true, LAYER.dbHelp, onClose);
  return (
    <div className="mv-db-help-backdrop" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div className="mv-db-help" role="dialog" aria-label={t("data.help.title")}>
        <header className="mv-db-head">
          <h2>{t("data.help.title")}</h2>
          <button type="button" className="mv-db-x" aria-label={t("data.dialog.close")} onClick={onClose}>
            <Icon.Close size={15} />
          </button>
        </header>
        <div className="mv-db-body">
          <h3>{t("data.help.whatItIs")}</h3>
          <p>{bold(t("data.help.whatItIsBody", { youRun: "\u0000" }), "\u0000", t("data.help.youRun"))}</p>
          <h3>{t("data.help.whatItAdds")}</h3>
          <ul>
            {(["shared", "conflicts", "choice"] as const).map((p) => (
              <li key={p}>
                <strong>{t(`data.help.${p}Title`)}</strong> {t(`data.help.${p}Text`)}
              </li>
            ))}
          </ul>
          <h3>{t("data.help.todayTitle")}</h3>
          <p>{t("data.help.todayBody")}</p>
          <p className="mv-db-dim">{t("data.help.laterBody")}</p>
        </div>
      </div>
    </div>
  );
}
