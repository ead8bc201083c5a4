// One row of the workspace tree. Its state comes through one hook that listens on each
// store's channel for the row's id, so a change elsewhere does not repaint it.
import { memo, useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent, type MouseEvent } from "react";
import { Icon } from "../Icon";
import { methodColor } from "../methodColors";
import { HighlightedText } from "../search/HighlightedText";
import { collapseSearchExpanded, isSearchExpanded } from "../search/searchStore";
import { didJustDrag, useDragSource } from "../tree/dragSession";
import { isExpanded, setExpanded, toggleExpanded } from "../tree/expansion";
import { isSelected, selectOnly, selectRange, toggleSelected } from "../tree/selection";
import { setActiveIds } from "../workspace/activeIds";
import { openProjectDialog } from "./projectDialogStore";
import { consumeRename, requestRename } from "./pendingRename";
import { RowActions } from "./RowActions";
import { useRowState } from "./rowState";
import { openFilePicker as openPicker, reportImport as report } from "./rowTransfer";
import { useSidebarServices } from "./SidebarContext";

export const ROW_HEIGHT = 26;
export const ROW_PITCH = 28;
export const INDENT = 22;

/** Opens or shuts a row; a row held open only by the search leaves the search's set. */
export function toggleRow(id: string): void {
  if (isSearchExpanded(id) && !isExpanded(id)) collapseSearchExpanded(id);
  else toggleExpanded(id);
}

/** A plain click, or Enter on the tree's cursor: a request opens, a container opens or shuts. */
export function openRow(id: string, type: "project" | "folder" | "request"): void {
  selectOnly(id);
  if (type === "request") setActiveIds({ request: id, focusId: id });
  else {
    setActiveIds(type === "project" ? { project: id, focusId: id } : { focusId: id });
    toggleRow(id);
  }
}

/** The document id of a row, for the tree's active descendant. */
export const treeRowDomId = (id: string) => `mv-tree-row-${id}`;

export interface TreeRowProps {
  id: string;
  depth: number;
  top: number;
  entering: boolean;
}

export const TreeRow = memo(function TreeRow({ id, depth, top, entering }: TreeRowProps) {
  const { node, selected, userOpen, searchOpen, active, highlight, searchCursor, indicator, dragged, pending, cursor } = useRowState(id);
  const services = useSidebarServices();
  // The row's place can show another node after the list changes: a rename belongs to its node.
  const [renamingId, setRenamingId] = useState<string | null>(null);
  const renaming = renamingId === id;
  if (renamingId !== null && !renaming) setRenamingId(null);
  const [draftName, setDraftName] = useState("");
  const inputRef = useRef<HTMLInputElement>(null);
  const type = node?.type === "project" || node?.type === "folder" ? node.type : "request";
  const container = type !== "request";
  const open = container && (userOpen || searchOpen);
  const name = typeof node?.name === "string" ? node.name : "";
  const onPointerDownDrag = useDragSource(id, { disabled: type === "project" || renaming });
  // The action toolbar's handlers stay the same objects while the row shows the same node,
  // so a row that only moves (the filter narrowing, a folder opening above it) leaves its
  // toolbar alone; each call reaches this render's handlers.
  const handlers = useRef<{ startRename: () => void; addChild: (childType: "folder" | "request") => void }>(null!);
  const actions = useMemo(
    () => ({
      onRename: () => handlers.current.startRename(),
      onEnv: () => openProjectDialog(id),
      onAdd: (childType: "folder" | "request") => handlers.current.addChild(childType),
      onDuplicate: () => services.api().duplicateRequestAsNew(id),
      onDelete: () => services.requestDelete(id),
      transfer: { openRow: () => setExpanded(id, true), openFilePicker: openPicker, reportImport: report },
    }),
    [id, services],
  );

  // Set once a rename has ended, so the blur that follows (the focus going back to the tree)
  // does not end it a second time.
  const ended = useRef(false);
  const startRename = useCallback(() => {
    ended.current = false;
    setDraftName(typeof node?.name === "string" ? node.name : "");
    setRenamingId(id);
  }, [node, id]);

  useEffect(() => {
    if (pending && consumeRename(id)) startRename();
  }, [pending, id, startRename]);

  useEffect(() => {
    if (!renaming) return;
    const input = inputRef.current;
    input?.focus();
    input?.select();
  }, [renaming]);

  if (!node) return null;

  const commitRename = () => {
    if (!renaming || ended.current) return;
    ended.current = true;
    setRenamingId(null);
    services.api().updateNode(id, { name: draftName });
  };

  // A rename ended from the keyboard hands the focus back to the tree it came from.
  const backToTree = () => inputRef.current?.closest<HTMLElement>("[role=tree]")?.focus();
  const onRenameKey = (event: KeyboardEvent<HTMLInputElement>) => {
    event.stopPropagation();
    if (event.key === "Enter") {
      event.preventDefault();
      commitRename();
      backToTree();
    } else if (event.key === "Escape") {
      event.preventDefault();
      ended.current = true;
      setDraftName(name);
      setRenamingId(null);
      backToTree();
    }
  };

  const onPointerDown = (event: React.PointerEvent) => {
    if (event.button !== 0) return;
    if (!event.shiftKey && !event.ctrlKey && !event.metaKey && !isSelected(id)) {
      selectOnly(id);
      setActiveIds({ focusId: id });
    }
    onPointerDownDrag(event);
  };

  const onClick = (event: MouseEvent) => {
    if (renaming || didJustDrag()) return;
    const additive = event.ctrlKey || event.metaKey;
    if (event.shiftKey) {
      selectRange(id, services.visibleRows(), { additive });
      setActiveIds({ focusId: id });
      return;
    }
    if (additive) {
      toggleSelected(id);
      setActiveIds({ focusId: id });
      return;
    }
    openRow(id, type);
  };

  const addChild = (childType: "folder" | "request") => {
    const newId = services.api().addNode(id, childType);
    setExpanded(id, true);
    if (!newId) return;
    selectOnly(newId);
    setActiveIds(childType === "request" ? { request: newId, focusId: newId } : { focusId: newId });
    requestRename(newId);
    services.showNewRow(newId);
  };

  handlers.current = { startRename, addChild };

  const classes = ["tree-item", type];
  if (active) classes.push("active");
  if (selected) classes.push("selected");
  if (indicator) classes.push(indicator === "blocked" ? "drop-blocked" : `drop-${indicator}`);
  if (dragged) classes.push("is-dragging");
  if (searchCursor) classes.push("search-cursor");
  if (cursor) classes.push("kb-cursor");
  if (entering) classes.push("tree-enter");

  // The depth is a custom property only while the row draws a drop line from it: an inherited
  // property changing restyles the row's whole content, which a filter key does to every row.
  const style: Record<string, string | number> = { transform: `translateY(${top}px)`, paddingLeft: 4 + depth * INDENT };
  if (indicator === "before" || indicator === "after") style["--depth"] = depth;

  return (
    <div
      className={classes.join(" ")}
      style={style}
      id={treeRowDomId(id)}
      data-tree-id={id}
      data-tree-container={container ? "true" : "false"}
      data-tree-expanded={open ? "true" : "false"}
      role="treeitem"
      aria-level={depth + 1}
      aria-selected={selected}
      aria-expanded={container ? open : undefined}
      onPointerDown={onPointerDown}
      onClick={onClick}
    >
      {depth > 0 ? <span className="tree-guides" style={{ width: depth * INDENT }} aria-hidden="true" /> : null}
      <span className="tree-marker" aria-hidden="true">
        {container ? (
          <Icon.ChevronRight size={14} className={open ? "tree-chevron open" : "tree-chevron"} />
        ) : (
          <span className="tree-dot" style={{ ["--dot" as string]: methodColor(node.method) }} />
        )}
      </span>
      {renaming ? (
        <input
          ref={inputRef}
          className="tree-rename"
          value={draftName}
          spellCheck={false}
          onChange={(e) => setDraftName(e.target.value)}
          onKeyDown={onRenameKey}
          onBlur={commitRename}
          onClick={(e) => e.stopPropagation()}
          onPointerDown={(e) => e.stopPropagation()}
        />
      ) : (
        <HighlightedText className="tree-name" text={name} query={highlight} />
      )}
      {renaming ? null : (
        <RowActions nodeId={id} nodeType={type} canDuplicate={services.api().connection.mode !== "remote"} {...actions} />
      )}
    </div>
  );
});
