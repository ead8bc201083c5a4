// The chip under the pointer during a tree drag; moved by writing its transform directly.
import { useEffect, useRef } from "react";
import { createPortal } from "react-dom";
import { useT } from "../i18n/react";
import { Icon } from "../Icon";
import { getSourceId, getSourceIds, subscribePointer, useIsDragging } from "../tree/dragSession";
import type { WorkspaceStore } from "../workspace/store";

export function DragLayer({ store }: { store: WorkspaceStore }) {
  const t = useT();
  const dragging = useIsDragging();
  const chipRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!dragging) return;
    return subscribePointer((x, y) => {
      const chip = chipRef.current;
      if (chip) chip.style.transform = `translate(${x + 14}px, ${y + 12}px)`;
    });
  }, [dragging]);

  if (!dragging) return null;
  const count = getSourceIds().length;
  const pressed = store.getNode(getSourceId());
  const name = typeof pressed?.name === "string" && pressed.name ? pressed.name : t("sidebar.delete.untitled");
  return createPortal(
    <div className={count > 1 ? "sb-drag-chip is-stack" : "sb-drag-chip"} ref={chipRef} data-testid="drag-chip" aria-hidden="true">
      {pressed?.type === "request" ? <Icon.Send size={13} /> : <Icon.Folder size={13} />}
      <span className="sb-drag-label">{count > 1 ? t("dialogs.drop.count", { count }) : name}</span>
    </div>,
    document.body,
  );
}
