// The application frame: title bar, the main row (workspace panel, its resize handle and
// the main area) and the status bar, plus the one global shortcut the frame owns.
import { lazy, Suspense, useCallback, useEffect, useRef, useState, type ComponentType, type MouseEvent as ReactMouseEvent } from "react";
import { getAppSettings, setAppSetting, subscribeAppSettings } from "./appSettings";
import { HostsProvider } from "./connection/hosts";
import { HistoryDrawer } from "./HistoryDrawer";
import { Footer } from "./Footer";
import { MainArea } from "./MainArea";
import { clampStoredWidth, dragWidth, initialSidebarWidth, isSettingsShortcut, SIDEBAR_RAIL_WIDTH } from "./frameLayout";
import { useT } from "./i18n/react";
import "./i18n/app";
import { readPref } from "./prefs";
import { setWorkspacesPageOpener } from "./settings/seams";
import { openSettings, useSettingsDialog } from "./settings/settingsStore";
import { SessionBridge } from "./session/persist";
import { Sidebar } from "./sidebar/Sidebar";
import { TitleBar } from "./TitleBar";
import { ApiProvider, setTransferServices } from "./ApiProvider";
import { TransferProvider, useOptionalTransfer, workspaceTransferServices } from "./transfer/TransferContext";
import { closeVariables, openVariables, setFrameFlags, useFrameFlags } from "./frameFlags";
import { VariableOverlay } from "./variables/VariableOverlay";
import { VariablesProvider } from "./variables/VariablesContext";
import { VarFieldStyles } from "./variables/VarField";
import { openWorkspacesPage, useWorkspacesPage } from "./workspaces/pageStore";
import { useHelpState } from "./help/helpStore";
import { useApi } from "./connection/services";
import { FirstRunScreen } from "./onboarding/FirstRunScreen";
import { TourOverlay } from "./tour/TourOverlay";
import { useTourScreen } from "./tour/useTourScreen";
import "./App.css";

setTransferServices(workspaceTransferServices);

// Pages and panels that are closed at start come as chunks of their own, loaded (with their
// styles) when first opened.
function whenOpen<P extends object>(useOpen: (props: P) => boolean, load: () => Promise<ComponentType<P>>): ComponentType<P> {
  const Page = lazy(() => load().then((component) => ({ default: component })));
  return function Gate(props: P) {
    return useOpen(props) ? (
      <Suspense fallback={null}>
        <Page {...props} />
      </Suspense>
    ) : null;
  };
}

const SettingsPage = whenOpen(() => useSettingsDialog().open, () => import("./settings/SettingsPage").then((m) => m.SettingsPage));
const VariablesPage = whenOpen(
  (props: { open: boolean; onClose: () => void }) => props.open,
  () => import("./variables/VariablesPage").then((m) => m.VariablesPage),
);
const WorkspacesPage = whenOpen(() => useWorkspacesPage().open, () => import("./workspaces/WorkspacesPage").then((m) => m.WorkspacesPage));
const DbManager = whenOpen(() => useApi().showDbManager, () => import("./workspaces/DbManager").then((m) => m.DbManager));
const AgentPromptPanel = whenOpen(() => useHelpState().promptOpen, () => import("./help/AgentPromptPanel").then((m) => m.AgentPromptPanel));
const LicensesPanel = whenOpen(() => useHelpState().licensesOpen, () => import("./help/LicensesPanel").then((m) => m.LicensesPanel));
setWorkspacesPageOpener(openWorkspacesPage);

// The welcome screen's import card goes through the one transfer controller.
function FirstRunWithImport() {
  const transfer = useOptionalTransfer();
  return <FirstRunScreen importer={transfer ? { busy: transfer.busy, importFile: transfer.importFile } : undefined} />;
}

const openHistory = () => setFrameFlags({ historyOpen: true });
const closeHistory = () => setFrameFlags({ historyOpen: false });

function useSettingsShortcut(): void {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!isSettingsShortcut(event)) return;
      event.preventDefault();
      openSettings();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
}

export function App() {
  const t = useT();
  const [sidebarWidth, setSidebarWidth] = useState(() => initialSidebarWidth(readPref("sidebarWidth")));
  const [collapsed, setCollapsed] = useState(() => readPref("sidebarCollapsed") === true);
  const [resizing, setResizing] = useState(false);
  const { variablesOpen, historyOpen } = useFrameFlags();
  const layoutRef = useRef<HTMLDivElement>(null);

  useSettingsShortcut();
  // The frame is always on show, so its tour is offered the first time the program is seen.
  useTourScreen("shell");

  // The store publishes only real changes, so these writes and the subscription below
  // do not chase each other.
  useEffect(() => {
    setAppSetting("sidebarWidth", sidebarWidth);
  }, [sidebarWidth]);
  useEffect(() => {
    setAppSetting("sidebarCollapsed", collapsed);
  }, [collapsed]);

  useEffect(
    () =>
      subscribeAppSettings(() => {
        const settings = getAppSettings();
        const width = clampStoredWidth(settings.sidebarWidth);
        if (width !== null) setSidebarWidth(width);
        setCollapsed(settings.sidebarCollapsed === true);
      }),
    [],
  );

  useEffect(() => {
    if (!resizing) return;
    const body = document.body;
    const previousCursor = body.style.cursor;
    const previousSelect = body.style.userSelect;
    body.style.cursor = "col-resize";
    body.style.userSelect = "none";
    const onMove = (event: MouseEvent) => {
      const layout = layoutRef.current;
      if (!layout) return;
      const box = layout.getBoundingClientRect();
      setSidebarWidth(dragWidth(event.clientX - box.left, box.width));
    };
    const onUp = () => setResizing(false);
    document.addEventListener("mousemove", onMove);
    document.addEventListener("mouseup", onUp);
    return () => {
      document.removeEventListener("mousemove", onMove);
      document.removeEventListener("mouseup", onUp);
      body.style.cursor = previousCursor;
      body.style.userSelect = previousSelect;
    };
  }, [resizing]);

  const startResize = useCallback(
    (event: ReactMouseEvent) => {
      if (collapsed || event.button !== 0) return;
      event.preventDefault();
      setResizing(true);
    },
    [collapsed],
  );

  const shellClasses = ["mv-panel-shell"];
  if (collapsed) shellClasses.push("mv-collapsed");
  if (resizing) shellClasses.push("mv-resizing");

  return (
    <HostsProvider>
      <ApiProvider>
        <TransferProvider>
        <SessionBridge />
        <VariablesProvider>
        <FirstRunWithImport />
        <TourOverlay />
        <SettingsPage onOpenVariables={openVariables} onOpenHistory={openHistory} />
        <VariablesPage open={variablesOpen} onClose={closeVariables} />
        <AgentPromptPanel />
        <LicensesPanel />
        <VariableOverlay />
        <HistoryDrawer open={historyOpen} onClose={closeHistory} />
        <VarFieldStyles />
        <WorkspacesPage />
        <DbManager />
        <div className="mv-app" data-testid="app" data-history-open={historyOpen || undefined} data-variables-open={variablesOpen || undefined}>
          <TitleBar />
          <div className="mv-main-row" ref={layoutRef}>
            <div
              className={shellClasses.join(" ")}
              style={{ width: collapsed ? SIDEBAR_RAIL_WIDTH : sidebarWidth, ["--sb-w" as string]: `${sidebarWidth}px` }}
              data-testid="panel-shell"
            >
              <Sidebar
                collapsed={collapsed}
                onCollapse={() => setCollapsed(true)}
                onExpand={() => setCollapsed(false)}
                onOpenHistory={openHistory}
                onOpenVariables={openVariables}
              />
            </div>
            <div
              className={resizing ? "mv-resize-handle mv-active" : collapsed ? "mv-resize-handle mv-collapsed" : "mv-resize-handle"}
              role="separator"
              aria-orientation="vertical"
              aria-label={t("app.resizePanel")}
              title={t("app.resizePanelTitle")}
              onMouseDown={startResize}
              data-testid="resize-handle"
            />
            <main className="mv-main-area" data-testid="main-area">
              <MainArea />
            </main>
          </div>
          <Footer />
        </div>
        </VariablesProvider>
        </TransferProvider>
      </ApiProvider>
    </HostsProvider>
  );
}
