// The confirmation before a node and everything under it are deleted.
import { useEffect, useRef } from "react";
import { createPortal } from "react-dom";
import { useT } from "../i18n/react";
import type { NodeRecord } from "../workspace/store";
import { useEscape } from "./useEscape";

export interface DeleteNodeDialogProps {
  node: NodeRecord | null | undefined;
  onConfirm(): void;
  onCancel(): void;
}

export function DeleteNodeDialog({ node, onConfirm, onCancel }: DeleteNodeDialogProps) {
  const t = useT();
  const confirmRef = useRef<HTMLButtonElement>(null);
  const open = !!node;

  useEscape(open, onCancel);
  useEffect(() => {
    if (open) confirmRef.current?.focus();
  }, [open]);

  if (!node) return null;
  const type = node.type === "project" || node.type === "folder" ? node.type : "request";
  const name = typeof node.name === "string" && node.name ? node.name : t("sidebar.delete.untitled");
  return createPortal(
    <div className="sb-backdrop sb-delete-backdrop" onMouseDown={(e) => e.target === e.currentTarget && onCancel()}>
      <div className="sb-delete" role="alertdialog" aria-modal="true" aria-labelledby="sb-delete-title" data-testid="delete-dialog">
        <h2 id="sb-delete-title" className="sb-delete-title">
          {t(`sidebar.delete.title.${type}`)}
        </h2>
        <p className="sb-delete-body">
          <strong>{`\u201C${name}\u201D`}</strong>
          {type !== "request" ? <> {t("sidebar.delete.warnChildren")}</> : null}
        </p>
        <div className="sb-delete-buttons">
          <button type="button" className="sb-btn" onClick={onCancel}>
            {t("common.action.cancel")}
          </button>
          <button type="button" className="sb-btn sb-btn-danger" ref={confirmRef} onClick={onConfirm}>
            {t("common.action.delete")}
          </button>
        </div>
      </div>
    </div>,
    document.body,
  );
}
