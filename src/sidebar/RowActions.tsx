// A row's action toolbar: one three-dots button that slides the row's buttons out.
import { memo, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode, type SyntheticEvent } from "react";
import { Dropdown, type DropdownOption } from "../Dropdown";
import { useEscapeLayer } from "../escapeLayers";
import { refreshHoverTooltip } from "../hoverTooltip";
import { useT } from "../i18n/react";
import { Icon } from "../Icon";
import { LAYER } from "../layers";
import { subscribeRowActions } from "./rowActionsSignal";
import { getRowTransferMenu, type RowTransferContext } from "./rowTransfer";

export interface RowActionsProps {
  nodeId: string;
  nodeType: "project" | "folder" | "request";
  canDuplicate: boolean;
  onRename(): void;
  onEnv(): void;
  onAdd(type: "folder" | "request"): void;
  onDuplicate(): void;
  onDelete(): void;
  transfer: Omit<RowTransferContext, "nodeId" | "nodeType">;
}

const stopIfMenu = (event: SyntheticEvent) => {
  const target = event.target as Element | null;
  if (target?.closest?.(".mv-dd-menu")) event.stopPropagation();
};

function MenuButton(props: { options: DropdownOption[]; minWidth: number; title: string; ariaLabel: string; icon: ReactNode }) {
  return (
    <Dropdown
      variant="menu"
      options={props.options}
      menuMinWidth={props.minWidth}
      align="right"
      title={props.title}
      renderTrigger={({ open: _open, onClick, ...trigger }) => (
        <button
          {...trigger}
          className="row-act"
          aria-label={props.ariaLabel}
          onClick={(e) => {
            e.stopPropagation();
            onClick();
          }}
        >
          {props.icon}
        </button>
      )}
    />
  );
}

export const RowActions = memo(function RowActions(props: RowActionsProps) {
  const { nodeId, nodeType } = props;
  const t = useT();
  // The row's place can show another node after the list changes: the open list belongs to
  // the node it was opened for.
  const [shownFor, setShownFor] = useState<string | null>(null);
  const shown = shownFor === nodeId;
  if (shownFor !== null && !shown) setShownFor(null);
  const setShown = (next: boolean) => setShownFor(next ? nodeId : null);
  const rootRef = useRef<HTMLDivElement>(null);
  const latest = useRef(props);
  latest.current = props;

  const wasShown = useRef(shown);
  useLayoutEffect(() => {
    if (wasShown.current !== shown) refreshHoverTooltip();
    wasShown.current = shown;
  }, [shown]);

  useEffect(() => {
    if (!shown) return;
    const onPress = (event: MouseEvent) => {
      const target = event.target as Element | null;
      if (rootRef.current?.contains(target) || target?.closest?.(".mv-dd-menu")) return;
      setShown(false);
    };
    document.addEventListener("mousedown", onPress, true);
    return () => {
      document.removeEventListener("mousedown", onPress, true);
    };
  }, [shown]);
  // Shown after the panel's own layer, so Escape hides the list and leaves the selection;
  // a list opened from the keyboard gives the focus back to the tree.
  useEscapeLayer(shown, LAYER.frame, () => {
    const root = rootRef.current;
    if (root?.contains(document.activeElement)) root.closest<HTMLElement>("[role=tree]")?.focus();
    setShown(false);
  });

  useEffect(
    () =>
      subscribeRowActions(nodeId, () => {
        setShown(true);
        requestAnimationFrame(() => rootRef.current?.querySelector<HTMLElement>(".row-actions-list button")?.focus());
      }),
    [nodeId],
  );

  const addOptions = useMemo<DropdownOption[]>(
    () => [
      { value: "folder", label: t("sidebar.rowActions.addFolder"), icon: <Icon.Folder size={14} />, onSelect: () => latest.current.onAdd("folder") },
      { value: "request", label: t("sidebar.rowActions.addRequest"), icon: <Icon.Send size={14} />, onSelect: () => latest.current.onAdd("request") },
    ],
    [t],
  );

  // Built when the list slides out, not for every row on screen; a new provider comes with a
  // change of language.
  const transferProvider = shown ? getRowTransferMenu() : null;
  const transferOptions = useMemo(
    () => (transferProvider ? transferProvider({ nodeId, nodeType, ...latest.current.transfer }) : []),
    [transferProvider, nodeId, nodeType],
  );

  const stop = (fn: () => void) => (event: SyntheticEvent) => {
    event.stopPropagation();
    fn();
  };

  return (
    <div
      ref={rootRef}
      className={shown ? "row-actions is-open" : "row-actions"}
      onClick={stopIfMenu}
      onPointerDown={stopIfMenu}
      onMouseDown={stopIfMenu}
    >
      {shown ? (
        <div className="row-actions-list">
          <button type="button" className="row-act" title={t("sidebar.rowActions.rename")} aria-label={t("sidebar.rowActions.rename")} onClick={stop(props.onRename)}>
            <Icon.Edit size={14} />
          </button>
          {nodeType === "project" ? (
            <button type="button" className="row-act" title={t("sidebar.rowActions.env")} aria-label={t("sidebar.rowActions.env")} onClick={stop(props.onEnv)}>
              <Icon.Sliders size={14} />
            </button>
          ) : null}
          {nodeType !== "request" ? (
            <MenuButton options={addOptions} minWidth={150} title={t("sidebar.rowActions.add")} ariaLabel={t("sidebar.rowActions.add")} icon={<Icon.Plus size={14} />} />
          ) : null}
          {transferOptions.length > 0 ? (
            <MenuButton
              options={transferOptions}
              minWidth={250}
              title={t(`sidebar.rowActions.transferTitle.${nodeType}`)}
              ariaLabel={t(`sidebar.rowActions.transferAria.${nodeType}`)}
              icon={<Icon.Export size={14} />}
            />
          ) : null}
          {nodeType === "request" && props.canDuplicate ? (
            <button type="button" className="row-act" title={t("sidebar.rowActions.duplicate")} aria-label={t("sidebar.rowActions.duplicate")} onClick={stop(props.onDuplicate)}>
              <Icon.Duplicate size={14} />
            </button>
          ) : null}
          <button type="button" className="row-act danger" title={t("sidebar.rowActions.delete")} aria-label={t("sidebar.rowActions.delete")} onClick={stop(props.onDelete)}>
            <Icon.Trash size={14} />
          </button>
        </div>
      ) : null}
      <button
        type="button"
        className="row-act row-dots"
        title={shown ? t("sidebar.rowActions.hideActions") : t("sidebar.rowActions.actions")}
        aria-label={shown ? t("sidebar.rowActions.hideActions") : t("sidebar.rowActions.actions")}
        aria-expanded={shown}
        tabIndex={-1}
        onClick={stop(() => setShown(!shown))}
      >
        <Icon.MoreVertical size={14} />
      </button>
    </div>
  );
});
