// The workspace panel: header, filter, tree, rail, and the overlays that belong to the tree.
import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore, type KeyboardEvent as ReactKeyboardEvent, type ReactNode } from "react";
import { getAppSetting } from "../appSettings";
import { Dropdown } from "../Dropdown";
import { useEscapeLayer } from "../escapeLayers";
import { useT } from "../i18n/react";
import { Icon } from "../Icon";
import { LAYER } from "../layers";
import { startSpan } from "../perf";
import { SearchBox } from "../search/SearchBox";
import { clearQuery, isSearchExpanded, isSearching, useIsSearching, useMatchCount, visibleRowOrder } from "../search/searchStore";
import { useSearchShortcut } from "../search/shortcut";
import { useSearchLifecycle } from "../search/useSearch";
import { isExpanded, revealNode } from "../tree/expansion";
import { clearSelection, pruneSelection, selectOnly, useSelectionSize } from "../tree/selection";
import { getActiveIds, setActiveIds } from "../workspace/activeIds";
import { useApi, type ApiValue } from "../connection/services";
import { useActiveIds, useNode, useProjectIds } from "../workspace/useWorkspace";
import { DeleteNodeDialog } from "./DeleteNodeDialog";
import { DragLayer } from "./DragLayer";
import { DropConfirmPopover } from "./DropConfirmPopover";
import { HeaderButton } from "./HeaderButton";
import { ProjectDialog } from "./ProjectDialog";
import { closeProjectDialog, getProjectDialog, openNewProjectDialog, openProjectDialog, useProjectDialog } from "./projectDialogStore";
import { consumeRename, requestRename } from "./pendingRename";
import { requestRowActions } from "./rowActionsSignal";
import { subscribeReveal } from "./revealStore";
import { openFilePicker, reportImport } from "./rowTransfer";
import { SidebarContext, type SidebarServices } from "./SidebarContext";
import { treeKeyAction } from "./treeKeys";
import { TreeList, type TreeListHandle } from "./TreeList";
import { openRow, toggleRow, treeRowDomId } from "./TreeRow";
import { useDropController } from "./useDropController";
import "./texts";
import "./Sidebar.css";

export interface SidebarProps {
  collapsed: boolean;
  onCollapse(): void;
  onExpand(): void;
  onOpenHistory(): void;
  onOpenVariables(): void;
}

const REVEAL_FRAMES = 31;
const isOpenRow = (id: string) => isExpanded(id) || isSearchExpanded(id);

function ProjectPicker() {
  const t = useT();
  const api = useApi();
  const ids = useProjectIds();
  // Only the projects' names: a keystroke in a request leaves this picker alone.
  const names = () => ids.map((id) => String(api.store.getNode(id)?.name ?? "")).join("\u0000");
  useSyncExternalStore(api.store.subscribeAny, names, names);
  const active = useActiveIds().project;
  const options = ids.map((id) => {
    const name = api.store.getNode(id)?.name;
    return { value: id, label: typeof name === "string" && name ? name : t("sidebar.header.untitledProject") };
  });
  return (
    <Dropdown
      className="sb-picker"
      size="sm"
      options={options}
      value={active && ids.includes(active) ? active : undefined}
      placeholder={ids.length === 0 ? t("sidebar.header.noProjects") : t("sidebar.header.selectProject")}
      ariaLabel={t("sidebar.header.activeProject")}
      disabled={ids.length === 0}
      onChange={(value) => setActiveIds({ project: String(value), focusId: String(value) })}
    />
  );
}

function SelectionChip() {
  const t = useT();
  const size = useSelectionSize();
  if (size <= 1) return null;
  return (
    <span className="sb-selected" title={t("sidebar.header.selectedTitle")} data-testid="selection-count">
      {t("sidebar.header.selected", { count: size })}
    </span>
  );
}

// The parts of the panel that follow the filter's state, apart from the rest: a key that
// starts or ends a filter, or changes its count, re-renders them and not the whole panel.
function SidebarRoot({ collapsed, children }: { collapsed: boolean; children: ReactNode }) {
  const searching = useIsSearching();
  const classes = ["sidebar"];
  if (searching) classes.push("is-filtering");
  if (collapsed) classes.push("is-collapsed");
  return (
    <div className={classes.join(" ")} data-testid="sidebar">
      {children}
    </div>
  );
}

function NoMatchesNote() {
  const t = useT();
  const searching = useIsSearching();
  const count = useMatchCount();
  return searching && count === 0 ? <div className="sb-note">{t("sidebar.tree.noMatches")}</div> : null;
}

export function Sidebar({ collapsed, onCollapse, onExpand, onOpenHistory, onOpenVariables }: SidebarProps) {
  const t = useT();
  const api = useApi();
  const store = api.store;
  const apiRef = useRef<ApiValue>(api);
  apiRef.current = api;
  const areaRef = useRef<HTMLDivElement>(null);
  const inputRef = useRef<HTMLInputElement>(null);
  const listRef = useRef<TreeListHandle>(null);
  const [deletingId, setDeletingId] = useState<string | null>(null);
  const dialog = useProjectDialog();
  const projectIds = useProjectIds();
  const activeProject = useActiveIds().project;
  const hasActiveProject = !!activeProject && projectIds.includes(activeProject);
  const onExpandRef = useRef(onExpand);
  onExpandRef.current = onExpand;

  useSearchLifecycle(store);
  useSearchShortcut(inputRef, collapsed, onExpand);

  const visibleRows = useCallback(() => visibleRowOrder(isOpenRow), []);
  const drop = useDropController(store, () => apiRef.current, areaRef, visibleRows);

  const services = useMemo<SidebarServices>(
    () => ({
      api: () => apiRef.current,
      visibleRows,
      openFilePicker,
      reportImport,
      showNewRow(id) {
        // The list is windowed: a row below the fold would mount (and take the focus for its
        // rename field) only when scrolled to. One that cannot be shown (a filter hides it)
        // forgets its rename, so it never takes the focus later.
        let frames = 0;
        const step = () => {
          frames += 1;
          if (listRef.current?.scrollToRow(id, "nearest", false)) return;
          if (frames < REVEAL_FRAMES) requestAnimationFrame(step);
          else consumeRename(id);
        };
        step();
      },
      requestDelete(id) {
        if (!id) return;
        if (getAppSetting("confirmDelete") !== false) setDeletingId(id);
        else {
          apiRef.current.deleteNode(id);
          pruneSelection((x) => apiRef.current.store.hasNode(x));
        }
      },
    }),
    [visibleRows],
  );

  // Devtools figure: a whole-workspace load to the next painted frame of the tree.
  useEffect(
    () =>
      store.subscribeReplace(() => {
        const end = startSpan("tree: render after load");
        requestAnimationFrame(() => setTimeout(end, 0));
      }),
    [store],
  );

  // Pruning: whenever the project list changes.
  useEffect(() => store.subscribeRoot(() => pruneSelection((id) => store.hasNode(id))), [store]);

  // Revealing a node asked for elsewhere.
  useEffect(
    () =>
      subscribeReveal((id) => {
        if (!store.hasNode(id)) return;
        clearQuery();
        onExpandRef.current();
        revealNode(id, (x) => store.getParentId(x));
        selectOnly(id);
        const node = store.getNode(id);
        if (node?.type === "request") {
          setActiveIds((ids) => ({ request: id, project: store.getProjectIdOf(id) ?? ids.project, focusId: id }));
        } else setActiveIds({ focusId: id });
        let frames = 0;
        const step = () => {
          frames += 1;
          if (listRef.current?.scrollToRow(id, "center", true)) return;
          if (frames < REVEAL_FRAMES) requestAnimationFrame(step);
        };
        requestAnimationFrame(step);
      }),
    [store],
  );

  // The tree is one stop in the Tab order; its keys move the focused row (one of the active
  // ids) among the rows on screen.
  const onTreeKey = (event: ReactKeyboardEvent<HTMLDivElement>) => {
    if (event.target !== event.currentTarget || event.altKey || event.ctrlKey || event.metaKey) return;
    const action = treeKeyAction(event.key, event.shiftKey, getActiveIds().focusId, {
      rows: visibleRows(),
      isContainer: (id) => store.getNode(id)?.type !== "request" && store.hasNode(id),
      isOpen: isOpenRow,
      parentOf: (id) => store.getParentId(id),
    });
    if (!action) return;
    event.preventDefault();
    const { id } = action;
    const type = store.getNode(id)?.type;
    if (action.kind === "focus") {
      selectOnly(id);
      setActiveIds({ focusId: id });
      listRef.current?.scrollToRow(id, "nearest", false);
    } else if (action.kind === "open" || action.kind === "close") toggleRow(id);
    else if (action.kind === "activate") openRow(id, type === "project" || type === "folder" ? type : "request");
    else if (action.kind === "rename") requestRename(id);
    else requestRowActions(id);
  };
  const cursorId = useActiveIds().focusId;

  const revealMatch = useCallback((id: string) => {
    listRef.current?.scrollToRow(id, "nearest", false);
  }, []);

  const openMatch = useCallback(
    (id: string) => {
      const node = store.getNode(id);
      if (!node) return;
      selectOnly(id);
      setActiveIds(node.type === "request" ? { request: id, focusId: id } : { focusId: id });
    },
    [store],
  );

  // Escape: a running search first, then the selection. The panel is the floor of the
  // Escape layers, so a page, drawer or dialog open above takes the key instead; the
  // tree's own dialogs handle theirs.
  const blocked = useRef(false);
  blocked.current = !!drop.pendingDrop || !!deletingId || dialog.open;
  useEscapeLayer(true, LAYER.frame, () => {
    if (blocked.current || getProjectDialog().open) return false;
    if (isSearching()) clearQuery();
    else clearSelection();
  });

  const deletingNode = useNode(deletingId);
  const closeDelete = useCallback(() => setDeletingId(null), []);
  const confirmDelete = useCallback(() => {
    if (deletingId) {
      apiRef.current.deleteNode(deletingId);
      pruneSelection((x) => apiRef.current.store.hasNode(x));
    }
    setDeletingId(null);
  }, [deletingId]);

  const newRequest = () => api.newDraftRequest();
  const openEnv = () => {
    if (hasActiveProject) openProjectDialog(activeProject);
  };

  return (
    <SidebarContext.Provider value={services}>
      <SidebarRoot collapsed={collapsed}>
        <div className="sb-panel" aria-hidden={collapsed} inert={collapsed}>
          <div className="sb-header">
            <button
              type="button"
              className="sb-collapse"
              title={t("sidebar.header.hidePanel")}
              aria-label={t("sidebar.header.hidePanelAria")}
              onClick={onCollapse}
            >
              <Icon.PanelLeft size={15} />
            </button>
            <div className="sb-row sb-row-tools">
              <HeaderButton showLabel label={t("sidebar.header.history")} icon={<Icon.History size={15} />} onClick={onOpenHistory} testId="sb-history" />
              <HeaderButton
                showLabel
                label={t("sidebar.header.variables")}
                icon={<span className="sb-braces">{"{ }"}</span>}
                onClick={onOpenVariables}
                dataTour="shell.variables"
                testId="sb-variables"
              />
              <HeaderButton label={t("sidebar.header.newRequest")} icon={<Icon.Send size={15} />} plus onClick={newRequest} testId="sb-new-request" />
              <SelectionChip />
            </div>
            <div className="sb-row sb-row-project">
              <ProjectPicker />
              <button
                type="button"
                className="sb-env"
                title={t("sidebar.header.env")}
                disabled={!hasActiveProject}
                onClick={openEnv}
                data-testid="sb-env"
              >
                <Icon.Sliders size={13} />
                <span>{t("sidebar.header.env")}</span>
              </button>
              <HeaderButton label={t("sidebar.header.newProject")} icon={<Icon.Folder size={15} />} plus caption="right" onClick={openNewProjectDialog} testId="sb-new-project" />
            </div>
            <div className="sb-row">
              <SearchBox inputRef={inputRef} onRevealMatch={revealMatch} onOpenMatch={openMatch} />
            </div>
          </div>
          <div
            className="sb-tree"
            ref={areaRef}
            role="tree"
            tabIndex={0}
            aria-label={t("sidebar.tree.aria")}
            aria-activedescendant={cursorId && store.hasNode(cursorId) ? treeRowDomId(cursorId) : undefined}
            onKeyDown={onTreeKey}
            data-testid="tree-area"
            onPointerDown={(e) => {
              const target = e.target as Element;
              if (target === e.currentTarget || target.classList.contains("tree-spacer")) clearSelection();
            }}
          >
            {projectIds.length === 0 ? (
              <div className="sb-note">{t("sidebar.tree.noProjects")}</div>
            ) : (
              <TreeList ref={listRef} store={store} areaRef={areaRef} />
            )}
            {projectIds.length > 0 ? <NoMatchesNote /> : null}
          </div>
        </div>
        <div
          className="sb-rail"
          aria-hidden={!collapsed}
          inert={!collapsed}
          title={t("sidebar.rail.show")}
          aria-label={t("sidebar.rail.show")}
          role="button"
          data-testid="sb-rail"
          onClick={onExpand}
        >
          <HeaderButton label={t("sidebar.rail.showPanel")} icon={<Icon.PanelLeft size={15} className="mirrored" />} caption="side" onClick={onExpand} testId="rail-show" />
          <span className="sb-rail-sep" />
          <HeaderButton label={t("sidebar.header.newRequest")} icon={<Icon.Send size={15} />} plus caption="side" onClick={newRequest} testId="rail-new-request" />
          <HeaderButton label={t("sidebar.header.history")} icon={<Icon.History size={15} />} caption="side" onClick={onOpenHistory} testId="rail-history" />
          <HeaderButton label={t("sidebar.header.variables")} icon={<span className="sb-braces">{"{ }"}</span>} caption="side" onClick={onOpenVariables} testId="rail-variables" />
          <HeaderButton label={t("sidebar.header.env")} icon={<Icon.Sliders size={15} />} caption="side" disabled={!hasActiveProject} onClick={openEnv} testId="rail-env" />
          <HeaderButton label={t("sidebar.header.newProject")} icon={<Icon.Folder size={15} />} plus caption="side" onClick={openNewProjectDialog} testId="rail-new-project" />
        </div>
      </SidebarRoot>
      <DragLayer store={store} />
      <DropConfirmPopover
        open={!!drop.pendingDrop}
        x={drop.pendingDrop?.x ?? 0}
        y={drop.pendingDrop?.y ?? 0}
        count={drop.pendingDrop?.sourceIds.length ?? 0}
        onCopy={() => drop.answerDrop("copy")}
        onMove={() => drop.answerDrop("move")}
        onCancel={drop.cancelDrop}
      />
      <DeleteNodeDialog node={deletingNode} onConfirm={confirmDelete} onCancel={closeDelete} />
      <ProjectDialog open={dialog.open} mode={dialog.mode} projectId={dialog.projectId} onClose={closeProjectDialog} />
    </SidebarContext.Provider>
  );
}

