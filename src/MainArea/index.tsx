// The main area: follows the active request into a tab, renders the pane of the active tab
// and owns what must outlive a tab switch: the running sends, the per-tab response states
// and the splitter position.
import { useCallback, useEffect, useMemo, useState, useSyncExternalStore } from "react";
import { useT } from "../i18n/react";
import { getResponseMeta, getTabs, setActiveTabId, setTabs, useActiveTabId, useTabs, type TabRecord } from "../session/store";
import { useApi } from "../workspace/ApiProvider";
import { getActiveIds } from "../workspace/activeIds";
import { useActiveIds, useWorkspaceVersion } from "../workspace/useWorkspace";
import type { WorkspaceStore } from "../workspace/store";
import { useMonacoPreload } from "./monacoSetup";
import { usePlainMode } from "./response/ResponseBody";
import { RequestPane } from "./RequestPane";
import { SPLIT_DEFAULT_PCT } from "./split";
import { createSendRegistry, createTabResponseStates, shownResponseState, type TabSendBinding } from "./sendRun";
import "./texts";
import "./MainArea.css";

function tabRecordFor(store: WorkspaceStore, requestId: string): TabRecord | null {
  const node = store.getNode(requestId);
  if (!node || node.type !== "request") return null;
  return {
    id: node.id,
    requestId: node.id,
    projectId: store.isDraft(node.id) ? null : store.getProjectIdOf(node.id),
    name: String(node.name ?? ""),
    method: String(node.method ?? "GET"),
  };
}

export function MainArea() {
  const t = useT();
  const api = useApi();
  const { store } = api;
  const activeIds = useActiveIds();
  const version = useWorkspaceVersion();
  const tabs = useTabs();
  const activeTabId = useActiveTabId();
  const [registry] = useState(createSendRegistry);
  const [states] = useState(createTabResponseStates);
  const [splitPct, setSplitPct] = useState(SPLIT_DEFAULT_PCT);
  useMonacoPreload(usePlainMode());

  // A request that becomes active opens (or shows) its tab.
  useEffect(() => {
    const id = activeIds.request;
    if (!id) return;
    const record = tabRecordFor(store, id);
    if (!record) return;
    if (!getTabs().some((tab) => tab.requestId === id)) setTabs((list) => [...list, record]);
    setActiveTabId(record.id);
  }, [activeIds.request, store]);

  // The active tab decides the active project and request; another project's tab resets
  // the environment to that project's first and the credential to none.
  useEffect(() => {
    const tab = getTabs().find((t) => t.id === activeTabId);
    if (!tab) return;
    const projectId = store.isDraft(tab.requestId) ? getActiveIds().project : (store.getProjectIdOf(tab.requestId) ?? tab.projectId);
    api.setActiveIds((current) => {
      if (current.project === projectId) return { project: projectId, request: tab.requestId };
      const project = store.getNode(projectId);
      const envs = Array.isArray(project?.baseUrls) ? (project.baseUrls as { id?: string }[]) : [];
      return { project: projectId, request: tab.requestId, urlId: envs[0]?.id ?? null, tokenId: null };
    });
  }, [activeTabId, store, api]);

  // Names and methods on the tabs are display copies, refreshed from the tree.
  useEffect(() => {
    setTabs((list) => {
      let changed = false;
      const next = list.map((tab) => {
        const node = store.getNode(tab.requestId);
        if (!node) return tab;
        const name = String(node.name ?? "");
        const method = String(node.method ?? "GET");
        if (name === tab.name && method === tab.method) return tab;
        changed = true;
        return { ...tab, name, method };
      });
      return changed ? next : list;
    });
  }, [version, store]);

  const tab = tabs.find((x) => x.id === activeTabId) ?? null;
  const tabId = tab?.id ?? "";
  const subscribe = useCallback((fn: () => void) => (tabId ? states.subscribe(tabId, fn) : () => {}), [states, tabId]);
  const getLive = useCallback(() => (tabId ? states.get(tabId) : null), [states, tabId]);
  const live = useSyncExternalStore(subscribe, getLive, getLive);
  const shown = useMemo(() => shownResponseState(live, tabId ? getResponseMeta(tabId) : null), [live, tabId]);

  const binding = useMemo<TabSendBinding>(
    () => ({
      getState: () => states.get(tabId),
      setState: (next) => states.set(tabId, next),
      beginSend: () => registry.start(tabId),
      endSend: (token) => registry.finish(tabId, token),
      cancelSend: () => registry.cancel(tabId),
    }),
    [states, registry, tabId],
  );

  const request = tab ? store.getNode(tab.requestId) : undefined;
  const requestId = request?.id;
  const onSave = useCallback(() => {
    if (!requestId) return;
    if (store.isDraft(requestId)) void api.saveDraft(requestId);
    else void api.saveRequest(requestId);
  }, [requestId, store, api]);
  if (!tab || !request || request.type !== "request") {
    return (
      <div className="mv-main-empty" data-testid="main-empty">
        {t("main.empty")}
      </div>
    );
  }
  const projectId = store.isDraft(request.id) ? activeIds.project : store.getProjectIdOf(request.id);
  const project = store.getNode(projectId);

  return (
    <RequestPane
      key={tab.id}
      tabId={tab.id}
      request={request}
      project={project}
      activeIds={activeIds}
      updateNode={api.updateNode}
      responseState={shown}
      tab={binding}
      isDirty={api.isRequestDirty}
      onSave={onSave}
      splitPct={splitPct}
      setSplitPct={setSplitPct}
    />
  );
}

export default MainArea;
