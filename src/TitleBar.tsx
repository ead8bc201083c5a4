// The window's own chrome: product mark, database and workspace controls, reload and
// settings, the drag areas and the window buttons of the undecorated window.
import { useContext, useEffect, useState, useSyncExternalStore } from "react";
import { Dropdown } from "./Dropdown";
import { HelpMenu } from "./HelpMenu";
import { Icon } from "./Icon";
import { useT } from "./i18n/react";
import "./i18n/titlebar";
import {
  closeWindow,
  isMaximized,
  minimizeWindow,
  onWindowResized,
  toggleMaximizeWindow,
} from "./desktopWindow";
import { usesMultiWorkspaceBackend } from "./connection/model";
import { ApiContext } from "./connection/services";
import { PRODUCT_NAME } from "./product";
import { openWorkspacesPage } from "./workspaces/pageStore";
import { openSettings } from "./settings/settingsStore";
import { openAgentPrompt } from "./help/helpStore";
import { TitleBarDataMenu } from "./TitleBarDataMenu";
import { listExportFormats } from "./transfer/catalog";
import { useOptionalTransfer } from "./transfer/TransferContext";
import type { WorkspaceStore } from "./workspace/store";
import { connectionLabel, connectionTitle, connectionTone, isLocal, workspaceValue } from "./titleBarModel";
import "./TitleBar.css";

const DRAG = { "data-mv-drag-region": "" } as const;

function useMaximized(): boolean {
  const [maximized, setMaximized] = useState(false);
  useEffect(() => {
    let alive = true;
    const ask = () => {
      void isMaximized().then((value) => {
        if (alive) setMaximized(value);
      });
    };
    ask();
    const unsubscribe = onWindowResized(ask);
    return () => {
      alive = false;
      unsubscribe();
    };
  }, []);
  return maximized;
}

const noProjects = () => 0;
const noSubscription = () => () => {};

function useProjectCount(store: WorkspaceStore | undefined): number {
  return useSyncExternalStore(
    store ? store.subscribeRoot : noSubscription,
    store ? () => store.getProjectIds().length : noProjects,
    store ? () => store.getProjectIds().length : noProjects,
  );
}

function Separator() {
  return <span className="mv-tb-sep" aria-hidden="true" />;
}

export function TitleBar() {
  const t = useT();
  // Tolerates a missing services provider, so the bar also renders on its own.
  const api = useContext(ApiContext);
  const maximized = useMaximized();

  const status = api?.connStatus ?? "idle";
  const tone = connectionTone(status);
  const local = isLocal(api?.connection);
  const workspaces = api?.localWorkspaces ?? [];
  const showWorkspaces = usesMultiWorkspaceBackend(api?.connection) && workspaces.length > 0;
  const transfer = useOptionalTransfer();
  const projectCount = useProjectCount(api?.store);
  // Looked up at render, so the descriptions follow the language.
  const exportFormats = listExportFormats("workspace").map((f) => ({
    id: f.id,
    label: f.label,
    description: f.descriptionKey ? t(f.descriptionKey) : undefined,
  }));

  return (
    <header className="mv-titlebar" data-testid="titlebar" {...DRAG}>
      <div className="mv-tb-left" {...DRAG}>
        <div className="mv-tb-brand" {...DRAG}>
          <Icon.Logo size={17} className="mv-tb-logo" />
          <span className="mv-tb-name" {...DRAG}>
            {PRODUCT_NAME}
          </span>
        </div>

        <button
          type="button"
          className={`mv-tb-btn mv-tb-conn mv-tone-${tone}`}
          title={connectionTitle(status, api?.connError, t)}
          onClick={() => api?.setShowDbManager(true)}
          data-testid="titlebar-connection"
        >
          <span className={status === "connecting" ? "mv-tb-dot mv-tb-dot-blink" : "mv-tb-dot"} aria-hidden="true" />
          {local ? <Icon.Disk size={13} /> : <Icon.Globe size={13} />}
          <span className="mv-tb-conn-label">{connectionLabel(status, api?.connection, t)}</span>
        </button>

        {showWorkspaces && api ? (
          <>
            <Separator />
            <span className="mv-tb-caption" {...DRAG}>
              {t("titlebar.workspace.label")}
            </span>
            <Dropdown
              size="sm"
              className="mv-tb-ws"
              value={workspaceValue(workspaces, api.localWorkspaceId)}
              options={workspaces.map((w) => ({ value: w.id, label: w.name || w.id }))}
              onChange={(id) => void api.switchLocalWorkspace(String(id))}
              ariaLabel={local ? t("titlebar.workspace.localAria") : t("titlebar.workspace.remoteAria")}
            />
            <button
              type="button"
              className="mv-tb-btn mv-tb-icon mv-tb-manage"
              title={t("titlebar.workspace.manage")}
              aria-label={t("titlebar.workspace.manage")}
              onClick={() => openWorkspacesPage()}
              data-testid="titlebar-manage-workspaces"
            >
              <Icon.Layers size={15} />
            </button>
          </>
        ) : null}

        <Separator />
        <TitleBarDataMenu
          busy={transfer?.busy ?? false}
          hasProjects={projectCount > 0}
          formats={exportFormats}
          onImport={() => void transfer?.importFile()}
          onAgentPrompt={openAgentPrompt}
          onExport={(formatId) => void transfer?.exportAll(formatId)}
        />

        <Separator />
        <button
          type="button"
          className="mv-tb-btn mv-tb-icon mv-tb-reload"
          title={t("titlebar.reload")}
          aria-label={t("titlebar.reload")}
          onClick={() => void api?.loadData()}
          data-testid="titlebar-reload"
        >
          <Icon.Reload size={15} />
        </button>
        <button
          type="button"
          className="mv-tb-btn mv-tb-icon mv-tb-gear"
          title={t("titlebar.settingsTitle")}
          aria-label={t("titlebar.settings")}
          onClick={() => openSettings()}
          data-testid="titlebar-settings"
        >
          <Icon.Gear size={15} />
        </button>
        <HelpMenu />
      </div>

      <div className="mv-tb-drag" data-testid="titlebar-drag" {...DRAG} />

      <div className="mv-tb-window">
        <button
          type="button"
          className="mv-tb-win"
          title={t("titlebar.window.minimize")}
          aria-label={t("titlebar.window.minimize")}
          onClick={() => void minimizeWindow()}
          data-testid="window-minimize"
        >
          <Icon.WinMinimize size={16} />
        </button>
        <button
          type="button"
          className="mv-tb-win"
          title={maximized ? t("titlebar.window.restore") : t("titlebar.window.maximize")}
          aria-label={maximized ? t("titlebar.window.restore") : t("titlebar.window.maximize")}
          onClick={() => void toggleMaximizeWindow()}
          data-testid="window-maximize"
          data-maximized={maximized ? "true" : "false"}
        >
          {maximized ? <Icon.WinRestore size={16} /> : <Icon.WinMaximize size={16} />}
        </button>
        <button
          type="button"
          className="mv-tb-win mv-tb-close"
          title={t("titlebar.window.close")}
          aria-label={t("titlebar.window.close")}
          onClick={() => void closeWindow()}
          data-testid="window-close"
        >
          <Icon.WinClose size={16} />
        </button>
      </div>
    </header>
  );
}
