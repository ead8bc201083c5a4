// The chrome shared by the two project-list popups: the arrow, the popup shell, and a text
// field that commits on blur (each commit saves the whole project, so never per keystroke).
import { useEffect, useLayoutEffect, useRef, useState, type InputHTMLAttributes, type KeyboardEvent, type ReactNode, type RefObject } from "react";
import { createPortal } from "react-dom";
import { useMenuTriggerTitle } from "../../hoverTooltip";
import { Icon } from "../../Icon";
import { placePopover, type Placement } from "./placement";
import "./popover.css";

export interface PopoverArrowProps {
  open: boolean;
  expanded?: boolean;
  title?: string;
  ariaLabel?: string;
  onClick?: () => void;
  className?: string;
  dataTour?: string;
  ref?: RefObject<HTMLButtonElement | null>;
}

export function PopoverArrow({ open, expanded = false, title, ariaLabel, onClick, className, dataTour, ref }: PopoverArrowProps) {
  const own = useRef<HTMLButtonElement>(null);
  const shownTitle = useMenuTriggerTitle(title, open, ref ?? own);
  const cls = ["mv-pop-arrow", open ? "is-open" : "", expanded ? "is-expanded" : "", className ?? ""].filter(Boolean).join(" ");
  return (
    <button ref={ref ?? own} type="button" className={cls} aria-haspopup="dialog" aria-expanded={open} aria-label={ariaLabel} title={shownTitle} data-tour={dataTour} onClick={onClick}>
      <Icon.ChevronRight width={13} height={13} aria-hidden="true" />
    </button>
  );
}

export interface PopoverProps {
  anchorRef: RefObject<HTMLElement | null>;
  onClose: () => void;
  width?: number;
  ariaLabel?: string;
  className?: string;
  children?: ReactNode;
}

const inPickerMenu = (target: EventTarget | null) => target instanceof Element && !!target.closest(".mv-dd-menu");

export function Popover({ anchorRef, onClose, width = 420, ariaLabel, className, children }: PopoverProps) {
  const ref = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<Placement | null>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  useLayoutEffect(() => {
    const measure = () => {
      const anchor = anchorRef.current;
      if (!anchor) return;
      setPlace(placePopover(anchor.getBoundingClientRect(), width, { width: window.innerWidth, height: window.innerHeight }));
    };
    measure();
    window.addEventListener("scroll", measure, true);
    window.addEventListener("resize", measure);
    return () => {
      window.removeEventListener("scroll", measure, true);
      window.removeEventListener("resize", measure);
    };
  }, [anchorRef, width]);

  useEffect(() => {
    const frame = requestAnimationFrame(() => ref.current?.focus());
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (event.key !== "Escape") return;
      const target = event.target;
      if (target instanceof HTMLInputElement && ref.current?.contains(target)) return;
      if (inPickerMenu(target)) return;
      // Taken here: the layers beneath (the tree's selection, a page) keep theirs.
      event.preventDefault();
      closeRef.current();
    };
    const onDown = (event: MouseEvent) => {
      const target = event.target as Node | null;
      if (target && (ref.current?.contains(target) || anchorRef.current?.contains(target))) return;
      if (inPickerMenu(event.target)) return;
      closeRef.current();
    };
    document.addEventListener("keydown", onKey);
    document.addEventListener("mousedown", onDown, true);
    return () => {
      cancelAnimationFrame(frame);
      document.removeEventListener("keydown", onKey);
      document.removeEventListener("mousedown", onDown, true);
    };
  }, [anchorRef]);

  const side = place?.side ?? "bottom";
  return createPortal(
    <div
      ref={ref}
      role="dialog"
      aria-label={ariaLabel}
      tabIndex={-1}
      className={["mv-pop-menu", `mv-pop-${side}`, className ?? ""].filter(Boolean).join(" ")}
      style={{
        left: place?.left ?? 0,
        top: place?.top ?? 0,
        width: place?.width ?? width,
        transform: side === "top" ? "translateY(-100%)" : undefined,
        visibility: place ? undefined : "hidden",
      }}
      onClick={(e) => e.stopPropagation()}
      onMouseDown={(e) => e.stopPropagation()}
    >
      {children}
    </div>,
    document.body,
  );
}

export interface CommitInputProps extends Omit<InputHTMLAttributes<HTMLInputElement>, "value" | "onChange"> {
  value?: string | null;
  onCommit: (text: string) => void;
  ref?: RefObject<HTMLInputElement | null>;
}

export function CommitInput({ value, onCommit, onFocus, onBlur, onKeyDown, ref, ...rest }: CommitInputProps) {
  const stored = value ?? "";
  const [text, setText] = useState(stored);
  const [editing, setEditing] = useState(false);
  const cancelled = useRef(false);
  const shown = editing ? text : stored;
  const onKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") event.currentTarget.blur();
    else if (event.key === "Escape") {
      cancelled.current = true;
      setText(stored);
      event.currentTarget.blur();
    }
    onKeyDown?.(event);
  };
  return (
    <input
      {...rest}
      ref={ref}
      value={shown}
      onChange={(e) => setText(e.target.value)}
      onFocus={(e) => {
        cancelled.current = false;
        setText(stored);
        setEditing(true);
        onFocus?.(e);
      }}
      onBlur={(e) => {
        setEditing(false);
        const typed = e.currentTarget.value;
        if (!cancelled.current && typed !== stored) onCommit(typed);
        cancelled.current = false;
        onBlur?.(e);
      }}
      onKeyDown={onKey}
    />
  );
}

/** The popup's head: its title and the Add button. */
export function PopHead({ title, addLabel, disabled, onAdd, addTestId }: { title: string; addLabel: string; disabled: boolean; onAdd: () => void; addTestId?: string }) {
  return (
    <div className="mv-pop-head">
      {title}
      <span className="mv-pop-grow" />
      <button type="button" className="mv-pop-add" disabled={disabled} onClick={onAdd} data-testid={addTestId}>
        <Icon.Plus width={11} height={11} aria-hidden="true" />
        {addLabel}
      </button>
    </div>
  );
}

export function PopEmpty({ title, hint }: { title: string; hint: string }) {
  return (
    <div className="mv-pop-empty">
      <span className="mv-pop-empty-title">{title}</span>
      <span className="mv-pop-empty-hint">{hint}</span>
    </div>
  );
}

/** A full-width choice; `picked` marks a state the request is in. */
export function PopChoice({ label, desc, picked, disabled, globe, onClick }: { label: string; desc: string; picked?: boolean; disabled?: boolean; globe?: boolean; onClick: () => void }) {
  return (
    <button type="button" className={picked ? "mv-pop-choice is-picked" : "mv-pop-choice"} disabled={disabled} onClick={onClick}>
      <span className="mv-pop-choice-label">
        {globe ? <Icon.Globe width={13} height={13} aria-hidden="true" /> : null}
        {label}
      </span>
      <span className="mv-pop-choice-desc">{desc}</span>
    </button>
  );
}

/** A row's own pick control (not the whole row, whose fields would otherwise pick it). */
export function PopPick({ picked, title, onPick }: { picked: boolean; title: string; onPick: () => void }) {
  return (
    <button type="button" className="mv-pop-pick" aria-pressed={picked} title={title} onClick={onPick}>
      {picked ? <Icon.Check width={13} height={13} aria-hidden="true" /> : <span className="mv-pop-dot" />}
    </button>
  );
}

export function PopRemove({ label, onRemove }: { label: string; onRemove: () => void }) {
  return (
    <button type="button" className="mv-pop-remove" title={label} aria-label={label} onClick={onRemove}>
      <Icon.Trash width={13} height={13} aria-hidden="true" />
    </button>
  );
}
