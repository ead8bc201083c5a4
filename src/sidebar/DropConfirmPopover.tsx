// The prompt at a drop point: Move, Copy or Cancel. It is modal: a press outside does not
// close it but nudges it.
import { useLayoutEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { useT } from "../i18n/react";
import { Icon } from "../Icon";
import { useEscape } from "./useEscape";

export interface DropConfirmPopoverProps {
  open: boolean;
  x: number;
  y: number;
  count: number;
  onCopy(): void;
  onMove(): void;
  onCancel(): void;
}

export function placePrompt(x: number, y: number, size: { width: number; height: number }, win: { width: number; height: number }) {
  return {
    left: Math.min(Math.max(x + 12, 8), win.width - size.width - 8),
    top: Math.min(Math.max(y + 12, 8), win.height - size.height - 8),
  };
}

export function DropConfirmPopover({ open, x, y, count, onCopy, onMove, onCancel }: DropConfirmPopoverProps) {
  const t = useT();
  const boxRef = useRef<HTMLDivElement>(null);
  const [pos, setPos] = useState<{ left: number; top: number } | null>(null);

  useLayoutEffect(() => {
    if (!open) {
      setPos(null);
      return;
    }
    const box = boxRef.current;
    const size = box && box.offsetWidth ? { width: box.offsetWidth, height: box.offsetHeight } : { width: 190, height: 37 };
    setPos(placePrompt(x, y, size, { width: window.innerWidth, height: window.innerHeight }));
    box?.querySelector<HTMLButtonElement>("button")?.focus();
  }, [open, x, y]);

  useEscape(open, onCancel);

  if (!open) return null;

  const nudge = () => {
    const box = boxRef.current;
    if (!box) return;
    box.classList.remove("is-nudging");
    void box.offsetWidth;
    box.classList.add("is-nudging");
  };

  return createPortal(
    <>
      <div className="sb-drop-backdrop" data-testid="drop-backdrop" onPointerDown={(e) => (e.preventDefault(), nudge())} />
      <div
        ref={boxRef}
        className="sb-drop-prompt"
        role="menu"
        aria-label={t("dialogs.drop.aria")}
        data-testid="drop-prompt"
        style={pos ? { left: pos.left, top: pos.top } : { left: x + 12, top: y + 12, visibility: "hidden" }}
        onAnimationEnd={(e) => {
          if (e.animationName === "mv-drop-glow") e.currentTarget.classList.remove("is-nudging");
        }}
      >
        {count > 1 ? (
          <span className="sb-drop-count" title={t("dialogs.drop.count", { count })}>
            {count}
          </span>
        ) : null}
        <button type="button" role="menuitem" className="sb-drop-btn primary" title={t("dialogs.drop.moveTitle")} onClick={onMove}>
          {t("dialogs.drop.move")}
        </button>
        <button type="button" role="menuitem" className="sb-drop-btn" title={t("dialogs.drop.copyTitle")} onClick={onCopy}>
          {t("dialogs.drop.copy")}
        </button>
        <button
          type="button"
          role="menuitem"
          className="sb-drop-btn icon"
          aria-label={t("dialogs.drop.cancel")}
          title={t("dialogs.drop.cancelTitle")}
          onClick={onCancel}
        >
          <Icon.Close size={13} />
        </button>
      </div>
    </>,
    document.body,
  );
}
