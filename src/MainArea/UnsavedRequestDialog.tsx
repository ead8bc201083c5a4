// Asked before a tab with unsaved edits closes: discard, cancel, keep as a copy, or save.
import { createPortal } from "react-dom";
import { useT } from "../i18n/react";

export interface UnsavedRequestDialogProps {
  open: boolean;
  requestName?: string | null;
  busy: boolean;
  onDiscard: () => void;
  onSave: () => void;
  onDuplicateBranch: () => void;
  onCancel: () => void;
}

export function UnsavedRequestDialog({ open, requestName, busy, onDiscard, onSave, onDuplicateBranch, onCancel }: UnsavedRequestDialogProps) {
  const t = useT();
  if (!open) return null;
  const name = requestName || t("main.unsaved.thisRequest");
  return createPortal(
    <div className="mv-unsaved-layer" onClick={busy ? undefined : onCancel} data-testid="unsaved-dialog-backdrop">
      <div
        className="mv-unsaved-box"
        role="alertdialog"
        aria-modal="true"
        aria-labelledby="mv-unsaved-title"
        aria-describedby="mv-unsaved-body"
        onClick={(e) => e.stopPropagation()}
        data-testid="unsaved-dialog"
      >
        <h2 id="mv-unsaved-title" className="mv-unsaved-title">
          {t("main.unsaved.title")}
        </h2>
        <p id="mv-unsaved-body" className="mv-unsaved-body">
          {t("main.unsaved.body", { name })}
        </p>
        <div className="mv-unsaved-actions">
          <button type="button" className="mv-btn" disabled={busy} onClick={onDiscard} data-testid="unsaved-discard">
            {t("main.unsaved.discard")}
          </button>
          <button type="button" className="mv-btn" disabled={busy} onClick={onCancel} data-testid="unsaved-cancel">
            {t("common.action.cancel")}
          </button>
          <button type="button" className="mv-btn mv-unsaved-dup" disabled={busy} onClick={onDuplicateBranch} data-testid="unsaved-duplicate">
            {t("main.unsaved.duplicate")}
          </button>
          <button type="button" className="mv-btn mv-btn-primary" disabled={busy} onClick={onSave} data-testid="unsaved-save">
            {busy ? t("main.unsaved.saving") : t("main.unsaved.save")}
          </button>
        </div>
      </div>
    </div>,
    document.body,
  );
}
