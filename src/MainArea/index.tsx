// The main area: follows the active request into a tab, renders the pane of the active tab
// and owns what must outlive a tab switch: the running sends, the per-tab response states
// and the splitter position.
import { memo, useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { useT } from "../i18n/react";
import { requestReveal } from "../sidebar/revealStore";
import { getActiveTabId, getResponseMeta, getTabs, removeTabUi, setActiveTabId, setTabs, tabProjectOf, useActiveTabId, useTabs, type TabRecord } from "../session/store";
import { useApi } from "../connection/services";
import { getActiveIds, type ActiveIds } from "../workspace/activeIds";
import { useActiveIds, useNode, useWorkspaceSelect } from "../workspace/useWorkspace";
import type { WorkspaceStore } from "../workspace/store";
import { useMonacoCancelGuard } from "./monacoSetup";
import { RequestPane, type RequestPaneProps } from "./RequestPane";
import { SPLIT_DEFAULT_PCT } from "./split";
import { createSendRegistry, createTabResponseStates, shownResponseState, type TabResponseStates, type TabSendBinding } from "./sendRun";
import { OpenRequestsDrawer } from "./OpenRequestsDrawer";
import { RequestCrumbs } from "./RequestCrumbs";
import { RequestHistoryDrawer } from "./RequestHistoryDrawer";
import { RequestTabs } from "./RequestTabs";
import { activeAfterClose } from "./requestTabGroups";
import { envSelectionOnProjectChange, type EnvSelectionMemory } from "./projectSelection";
import { UnsavedRequestDialog } from "./UnsavedRequestDialog";
import { useTabCloseShortcut } from "./useTabCloseShortcut";
import { useSendingShown } from "./useSendingShown";
import "./texts";
import "./tabsTexts";
import "./MainArea.css";
import "./tabs.css";

interface CloseGuard {
  tabId: string;
  requestId: string;
  projectId: string | null;
  name: string;
}

const isRequest = (store: WorkspaceStore, id: string) => store.getNode(id)?.type === "request";

/**
 * What the tab bar shows of the tabs' requests, as one string: whether each still exists, its
 * name, method, project and the project's name. The main area renders when this changes (a
 * rename, a move, a deletion), not for a keystroke, a save settling or an edit elsewhere.
 */
function tabsView(store: WorkspaceStore, tabs: readonly TabRecord[]): string {
  let out = "";
  for (const tab of tabs) {
    const node = store.getNode(tab.requestId);
    if (!node || node.type !== "request") {
      out += `${tab.requestId}\u0001\u0000`;
      continue;
    }
    const projectId = tabProjectOf(store, tab.requestId, tab.projectId);
    out += `${tab.requestId}\u0001${String(node.name ?? "")}\u0001${String(node.method ?? "GET")}\u0001${projectId ?? ""}\u0001${String(store.getNode(projectId)?.name ?? "")}\u0000`;
  }
  return out;
}

function tabRecordFor(store: WorkspaceStore, requestId: string): TabRecord | null {
  const node = store.getNode(requestId);
  if (!node || node.type !== "request") return null;
  return {
    id: node.id,
    requestId: node.id,
    projectId: tabProjectOf(store, node.id, getActiveIds().project),
    name: String(node.name ?? ""),
    method: String(node.method ?? "GET"),
  };
}

/**
 * The active tab's pane with its response. The response is read here, in what unmounts
 * with the tab, never in the main area: a component that stays keeps its last render's
 * values (and every closure over them) until it renders twice more, and for a closed tab
 * that would be its whole body.
 */
function TabPane({ states, tabId, ...pane }: Omit<RequestPaneProps, "responseState" | "tabId"> & { states: TabResponseStates; tabId: string }) {
  const subscribe = useCallback((fn: () => void) => states.subscribe(tabId, fn), [states, tabId]);
  const getLive = useCallback(() => states.get(tabId), [states, tabId]);
  const live = useSyncExternalStore(subscribe, getLive, getLive);
  const shown = useSendingShown(useMemo(() => shownResponseState(live, getResponseMeta(tabId)), [live, tabId]));
  return <RequestPane {...pane} tabId={tabId} responseState={shown} sending={!!live?.loading} />;
}

export function MainArea() {
  const t = useT();
  const api = useApi();
  const { store } = api;
  const activeIds = useActiveIds();
  const tabs = useTabs();
  const view = useWorkspaceSelect(() => tabsView(store, getTabs()));
  const activeTabId = useActiveTabId();
  const [registry] = useState(createSendRegistry);
  const [states] = useState(createTabResponseStates);
  const [splitPct, setSplitPct] = useState(SPLIT_DEFAULT_PCT);
  const [guard, setGuard] = useState<CloseGuard | null>(null);
  const [busy, setBusy] = useState(false);
  const [drawerOpen, setDrawerOpen] = useState(false);
  const [revealNonce, setRevealNonce] = useState(0);
  const [historyFor, setHistoryFor] = useState<string | null>(null);
  const selections = useRef<EnvSelectionMemory>(new Map());
  useMonacoCancelGuard();

  // A request that becomes active opens (or shows) its tab.
  useEffect(() => {
    const id = activeIds.request;
    if (!id) return;
    const record = tabRecordFor(store, id);
    if (!record) return;
    if (!getTabs().some((tab) => tab.requestId === id)) setTabs((list) => [...list, record]);
    setActiveTabId(record.id);
  }, [activeIds.request, store]);

  // The active tab decides the active project and request. Another project's tab brings its
  // own environment and credential: the ones last picked there, else its first environment
  // and no credential.
  useEffect(() => {
    const tab = getTabs().find((t) => t.id === activeTabId);
    // A tab whose request is gone is closed below; it never makes dead ids active.
    if (!tab || !isRequest(store, tab.requestId)) return;
    const projectId = tabProjectOf(store, tab.requestId, tab.projectId);
    api.setActiveIds((current) => {
      if (current.project === projectId) return { project: projectId, request: tab.requestId };
      const picked = envSelectionOnProjectChange(current, store.getNode(projectId), selections.current);
      return { project: projectId, request: tab.requestId, ...picked };
    });
    setHistoryFor(null);
  }, [activeTabId, store, api]);

  const tab = tabs.find((x) => x.id === activeTabId) ?? null;
  const tabId = tab?.id ?? "";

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

  const completeTabClose = useCallback(
    (tabId: string) => {
      // Its response has nowhere left to land.
      registry.cancel(tabId);
      const before = getTabs();
      if (!before.some((x) => x.id === tabId)) return;
      const next = activeAfterClose(before, getActiveTabId(), tabId);
      setTabs((list) => list.filter((x) => x.id !== tabId));
      setActiveTabId(next);
      if (next === null) api.setActiveIds({ request: null });
      states.remove(tabId);
      removeTabUi(tabId);
    },
    [registry, states, api],
  );

  // A deleted request (or its deleted project) takes its tab with it. Names, methods and
  // projects on the tabs are display copies, refreshed from the tree: a saved draft moves to
  // the project it was saved into.
  useEffect(() => {
    const gone = getTabs().filter((x) => !isRequest(store, x.requestId));
    for (const x of gone) completeTabClose(x.id);
    if (gone.length > 0) setGuard((g) => (g && gone.some((x) => x.id === g.tabId) ? null : g));
    setTabs((list) => {
      let changed = false;
      const next = list.map((tab) => {
        const node = store.getNode(tab.requestId);
        if (!node) return tab;
        const name = String(node.name ?? "");
        const method = String(node.method ?? "GET");
        const projectId = tabProjectOf(store, tab.requestId, tab.projectId);
        if (name === tab.name && method === tab.method && projectId === tab.projectId) return tab;
        changed = true;
        return { ...tab, name, method, projectId };
      });
      return changed ? next : list;
    });
  }, [view, store, completeTabClose]);

  const attemptCloseTab = useCallback(
    (tabId: string) => {
      const closing = getTabs().find((x) => x.id === tabId);
      if (!closing) return;
      if (!api.isRequestDirty(closing.requestId)) {
        completeTabClose(tabId);
        return;
      }
      const node = store.getNode(closing.requestId);
      setGuard({ tabId, requestId: closing.requestId, projectId: closing.projectId, name: String(node?.name ?? "") || "Request" });
    },
    [api, store, completeTabClose],
  );
  useTabCloseShortcut(activeTabId, attemptCloseTab);

  const onDiscard = useCallback(() => {
    if (!guard) return;
    if (store.isDraft(guard.requestId)) api.discardDraft(guard.requestId);
    else api.revertRequestToSaved(guard.requestId);
    completeTabClose(guard.tabId);
    setGuard(null);
  }, [guard, store, api, completeTabClose]);

  const onGuardSave = useCallback(async () => {
    if (!guard) return;
    setBusy(true);
    let ok = false;
    try {
      ok = store.isDraft(guard.requestId) ? (await api.saveDraft(guard.requestId)) !== null : await api.saveRequest(guard.requestId);
    } catch {
      ok = false;
    } finally {
      setBusy(false);
    }
    // A failed save keeps the dialog, the tab and its edits; the store has said why.
    if (!ok) return;
    completeTabClose(guard.tabId);
    setGuard(null);
  }, [guard, store, api, completeTabClose]);

  const onDuplicate = useCallback(async () => {
    if (!guard) return;
    registry.cancel(guard.tabId);
    setBusy(true);
    let copy: Awaited<ReturnType<typeof api.duplicateEditedRequestAsNew>>;
    try {
      copy = await api.duplicateEditedRequestAsNew(guard.requestId);
    } catch {
      setBusy(false);
      return;
    }
    setBusy(false);
    if (!copy) {
      setGuard(null);
      return;
    }
    const copyTab: TabRecord = {
      id: copy.id,
      requestId: copy.id,
      projectId: tabProjectOf(store, copy.id, guard.projectId),
      name: String(copy.name ?? "") || "Copy",
      method: String(copy.method ?? "") || "GET",
    };
    setTabs((list) => {
      const rest = list.filter((x) => x.id !== guard.tabId);
      return rest.some((x) => x.id === copy.id) ? rest : [...rest, copyTab];
    });
    states.remove(guard.tabId);
    removeTabUi(guard.tabId);
    setActiveTabId(copy.id);
    api.setActiveIds({ project: copyTab.projectId, request: copy.id, focusId: copy.id });
    setHistoryFor(null);
    setGuard(null);
  }, [guard, registry, states, api, store]);

  const onSaveTabs = useCallback(
    async (list: TabRecord[]) => {
      const ids = [...new Set(list.map((x) => x.requestId))].filter((id) => !store.isDraft(id) && api.isRequestDirty(id));
      if (ids.length === 0) return true;
      return api.saveRequests(ids);
    },
    [store, api],
  );
  const isTabDirty = useCallback((x: TabRecord) => api.isRequestDirty(x.requestId), [api]);
  const closeDrawer = useCallback(() => setDrawerOpen(false), []);
  const closeHistory = useCallback(() => setHistoryFor(null), []);
  const shownRequestId = tab?.requestId ?? null;
  const toggleHistory = useCallback(() => setHistoryFor((open) => (open === shownRequestId ? null : shownRequestId)), [shownRequestId]);

  const requestId = tab?.requestId;
  const onSave = useCallback(() => {
    if (!requestId) return;
    if (store.isDraft(requestId)) void api.saveDraft(requestId);
    else void api.saveRequest(requestId);
  }, [requestId, store, api]);
  const onLocate = useCallback(() => {
    if (!requestId) return;
    requestReveal(requestId);
    setRevealNonce((n) => n + 1);
  }, [requestId]);
  const overlays = (
    <>
      <UnsavedRequestDialog
        open={guard !== null}
        requestName={guard?.name}
        busy={busy}
        onDiscard={onDiscard}
        onSave={() => void onGuardSave()}
        onDuplicateBranch={() => void onDuplicate()}
        onCancel={() => setGuard(null)}
      />
      <OpenRequestsDrawer
        open={drawerOpen}
        onClose={closeDrawer}
        openTabs={tabs}
        activeTabId={activeTabId}
        getNode={store.getNode}
        onSelectTab={setActiveTabId}
        onCloseTab={attemptCloseTab}
        isTabDirty={isTabDirty}
        onSaveTabs={onSaveTabs}
      />
    </>
  );
  const bar =
    tabs.length > 0 ? (
      <div className="mv-tabs-row">
        <button type="button" className="mv-tabs-menu" onClick={() => setDrawerOpen(true)} title={t("main.openRequestsTitle")} aria-label={t("main.openRequestsTitle")} data-testid="open-requests-button">
          ≡
        </button>
        <RequestTabs
          openTabs={tabs}
          activeTabId={activeTabId}
          onSelect={setActiveTabId}
          onClose={attemptCloseTab}
          getNode={store.getNode}
          isTabDirty={isTabDirty}
          revealNonce={revealNonce}
        />
      </div>
    ) : null;

  if (!tab || !isRequest(store, tab.requestId)) {
    return (
      <>
        {bar}
        <div className="mv-main-empty" data-testid="main-empty">
          {t("main.empty")}
        </div>
        {overlays}
      </>
    );
  }

  return (
    <>
      {bar}
      <OpenRequest
        tab={tab}
        states={states}
        binding={binding}
        activeIds={activeIds}
        onSave={onSave}
        onLocate={onLocate}
        splitPct={splitPct}
        setSplitPct={setSplitPct}
        historyFor={historyFor}
        onToggleHistory={toggleHistory}
        onCloseHistory={closeHistory}
      />
      {overlays}
    </>
  );
}

const HistoryDrawer = memo(RequestHistoryDrawer);

interface OpenRequestProps {
  tab: TabRecord;
  states: TabResponseStates;
  binding: TabSendBinding;
  activeIds: ActiveIds;
  onSave: () => void;
  onLocate: () => void;
  splitPct: number;
  setSplitPct: (pct: number) => void;
  historyFor: string | null;
  onToggleHistory: () => void;
  onCloseHistory: () => void;
}

/**
 * The active tab's request: its crumbs, pane and history. It follows that request's record
 * and its project's, so an edit of the request renders from here down and the main area
 * above stays as it is; a render of the main area for another tab leaves it alone.
 */
const OpenRequest = memo(function OpenRequest({ tab, states, binding, activeIds, onSave, onLocate, splitPct, setSplitPct, historyFor, onToggleHistory, onCloseHistory }: OpenRequestProps) {
  const api = useApi();
  const { store } = api;
  const request = useNode(tab.requestId);
  const project = useNode(request ? tabProjectOf(store, request.id, tab.projectId) : null);
  if (!request || request.type !== "request") return null;
  const historyLabel = `${String(project?.name ?? "") || "Project"} — ${String(request.name ?? "") || "Request"}`;
  return (
    <>
      <RequestCrumbs
        requestId={request.id}
        name={String(request.name ?? "")}
        method={String(request.method ?? "GET")}
        getNode={store.getNode}
        getParentId={store.getParentId}
        updateNode={api.updateNode}
        onLocate={onLocate}
      />
      <TabPane
        key={tab.id}
        tabId={tab.id}
        states={states}
        request={request}
        project={project}
        activeIds={activeIds}
        updateNode={api.updateNode}
        tab={binding}
        isDirty={api.isRequestDirty}
        onSave={onSave}
        splitPct={splitPct}
        setSplitPct={setSplitPct}
        historyOpen={historyFor === request.id}
        onToggleHistory={onToggleHistory}
      />
      <HistoryDrawer open={historyFor === request.id} onClose={onCloseHistory} requestId={request.id} requestLabel={historyLabel} />
    </>
  );
});

export default MainArea;
