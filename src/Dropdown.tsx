// The one pick list and menu of the interface. The menu is rendered into the page body,
// outside every scrolling container and modal, so it is never clipped.
import {
  useCallback,
  useEffect,
  useId,
  useLayoutEffect,
  useRef,
  useState,
  type CSSProperties,
  type KeyboardEvent as ReactKeyboardEvent,
  type ReactNode,
  type Ref,
} from "react";
import { createPortal } from "react-dom";
import { useMenuTriggerTitle } from "./hoverTooltip";
import { Icon } from "./Icon";
import {
  initialActive,
  isInert,
  moveActive,
  placeMenu,
  selectedIndex,
  type DropdownOption,
  type MenuPlacement,
} from "./dropdownLogic";
import { useT } from "./i18n/react";
import "./i18n/common";

export type { DropdownOption } from "./dropdownLogic";

export interface DropdownTriggerProps {
  ref: Ref<HTMLButtonElement>;
  type: "button";
  "aria-haspopup": "listbox";
  "aria-expanded": boolean;
  "aria-label"?: string;
  title?: string;
  disabled?: boolean;
  onClick: () => void;
  onKeyDown: (event: ReactKeyboardEvent<HTMLButtonElement>) => void;
  "data-tour"?: string;
}

export interface DropdownProps {
  options?: readonly DropdownOption[];
  value?: unknown;
  onChange?: (value: unknown) => void;
  variant?: "select" | "menu";
  label?: ReactNode;
  leadingIcon?: ReactNode;
  placeholder?: ReactNode;
  size?: "md" | "sm";
  align?: "left" | "right";
  menuMinWidth?: number;
  disabled?: boolean;
  ariaLabel?: string;
  /** The trigger's tooltip. */
  title?: string;
  className?: string;
  style?: CSSProperties;
  dataTour?: string;
  renderTrigger?: (props: DropdownTriggerProps & { open: boolean }) => ReactNode;
}

const OPEN_KEYS = new Set(["ArrowDown", "ArrowUp", "Enter", " "]);

export function Dropdown({
  options = [],
  value,
  onChange,
  variant = "select",
  label,
  leadingIcon,
  placeholder,
  size = "md",
  align = "left",
  menuMinWidth,
  disabled,
  ariaLabel,
  title,
  className,
  style,
  dataTour,
  renderTrigger,
}: DropdownProps) {
  const t = useT();
  const [open, setOpen] = useState(false);
  const [active, setActive] = useState(-1);
  const [placement, setPlacement] = useState<MenuPlacement | null>(null);
  const triggerRef = useRef<HTMLButtonElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  const listId = useId();
  const triggerTitle = useMenuTriggerTitle(title, open, triggerRef);

  const isSelect = variant === "select";
  const selected = isSelect ? selectedIndex(options, value) : -1;
  const selectedOption = selected >= 0 ? options[selected] : undefined;

  const place = useCallback(() => {
    const trigger = triggerRef.current;
    if (!trigger) return;
    const r = trigger.getBoundingClientRect();
    setPlacement(
      placeMenu(
        { left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: r.width },
        { width: window.innerWidth, height: window.innerHeight },
        { menuMinWidth, align, tall: variant === "menu" },
      ),
    );
  }, [menuMinWidth, align, variant]);

  const openMenu = useCallback(() => {
    if (disabled) return;
    setActive(initialActive(options, isSelect ? value : undefined));
    place();
    setOpen(true);
  }, [disabled, options, isSelect, value, place]);

  const close = useCallback((focusTrigger: boolean) => {
    setOpen(false);
    if (focusTrigger) triggerRef.current?.focus();
  }, []);

  const pick = useCallback(
    (index: number) => {
      const option = options[index];
      if (!option || isInert(option)) return;
      if (option.onSelect) option.onSelect();
      else onChange?.(option.value);
      close(true);
    },
    [options, onChange, close],
  );

  // The menu takes the focus on the frame after it opens.
  useEffect(() => {
    if (!open) return;
    const frame = requestAnimationFrame(() => menuRef.current?.focus());
    return () => cancelAnimationFrame(frame);
  }, [open]);

  // While open: follow scrolls anywhere and window resizes; close on a press outside.
  useLayoutEffect(() => {
    if (!open) return;
    const onPress = (event: MouseEvent) => {
      const target = event.target as Node | null;
      if (target && (menuRef.current?.contains(target) || triggerRef.current?.contains(target))) return;
      setOpen(false);
    };
    window.addEventListener("scroll", place, true);
    window.addEventListener("resize", place);
    document.addEventListener("mousedown", onPress, true);
    return () => {
      window.removeEventListener("scroll", place, true);
      window.removeEventListener("resize", place);
      document.removeEventListener("mousedown", onPress, true);
    };
  }, [open, place]);

  // Keep the active option in view while moving with the keys.
  useEffect(() => {
    if (!open || active < 0) return;
    const el = menuRef.current?.querySelector<HTMLElement>(`[data-index="${active}"]`);
    el?.scrollIntoView?.({ block: "nearest" });
  }, [open, active]);

  const onTriggerKey = (event: ReactKeyboardEvent<HTMLButtonElement>) => {
    if (open || disabled || !OPEN_KEYS.has(event.key)) return;
    event.preventDefault();
    openMenu();
  };

  const onMenuKey = (event: ReactKeyboardEvent<HTMLDivElement>) => {
    switch (event.key) {
      case "ArrowDown":
      case "ArrowUp":
      case "Home":
      case "End":
        event.preventDefault();
        setActive((current) => moveActive(options, current, event.key as "ArrowDown"));
        break;
      case "Enter":
      case " ":
        event.preventDefault();
        if (active >= 0) pick(active);
        break;
      case "Escape":
        event.preventDefault();
        event.stopPropagation();
        close(true);
        break;
      case "Tab":
        close(false);
        triggerRef.current?.focus();
        break;
    }
  };

  const triggerProps: DropdownTriggerProps = {
    ref: triggerRef,
    type: "button",
    "aria-haspopup": "listbox",
    "aria-expanded": open,
    "aria-label": ariaLabel,
    title: triggerTitle,
    disabled,
    onClick: () => (open ? close(false) : openMenu()),
    onKeyDown: onTriggerKey,
    "data-tour": dataTour,
  };

  let triggerText: ReactNode;
  let empty = false;
  if (!isSelect) triggerText = label;
  else if (selectedOption) triggerText = selectedOption.label;
  else {
    empty = true;
    triggerText = placeholder ?? t("common.select");
  }

  const trigger = renderTrigger ? (
    renderTrigger({ ...triggerProps, open })
  ) : (
    <button
      {...triggerProps}
      className={["mv-dd-trigger", size === "sm" ? "mv-dd-sm" : "mv-dd-md", open ? "mv-dd-open" : "", className ?? ""]
        .filter(Boolean)
        .join(" ")}
      style={style}
    >
      {leadingIcon ? <span className="mv-dd-lead">{leadingIcon}</span> : null}
      <span className={empty ? "mv-dd-text mv-dd-placeholder" : "mv-dd-text"}>{triggerText}</span>
      <Icon.ChevronDown className="mv-dd-chevron" size={size === "sm" ? 13 : 14} />
    </button>
  );

  const menuStyle: CSSProperties | undefined = placement
    ? {
        left: placement.left,
        top: placement.top,
        width: placement.width,
        maxHeight: placement.maxHeight,
        transform: placement.above ? "translateY(-100%)" : undefined,
      }
    : undefined;

  const menu =
    open && placement && typeof document !== "undefined"
      ? createPortal(
          <div
            ref={menuRef}
            id={listId}
            className={placement.above ? "mv-dd-menu mv-dd-above" : "mv-dd-menu"}
            role="listbox"
            tabIndex={-1}
            aria-label={ariaLabel}
            aria-activedescendant={active >= 0 ? `${listId}-${active}` : undefined}
            style={menuStyle}
            onKeyDown={onMenuKey}
          >
            {options.map((option, index) => {
              if (option.divider) return <div key={index} className="mv-dd-sep" role="separator" />;
              if (option.header != null)
                return (
                  <div key={index} className="mv-dd-head" role="presentation">
                    {option.header}
                  </div>
                );
              const isSelected = isSelect && index === selected;
              const classes = ["mv-dd-item"];
              if (index === active) classes.push("mv-dd-active");
              if (isSelected) classes.push("mv-dd-selected");
              if (option.disabled) classes.push("mv-dd-disabled");
              return (
                <div
                  key={index}
                  id={`${listId}-${index}`}
                  data-index={index}
                  className={classes.join(" ")}
                  role="option"
                  aria-selected={isSelect ? isSelected : undefined}
                  aria-disabled={option.disabled || undefined}
                  title={option.title}
                  onMouseEnter={() => !option.disabled && setActive(index)}
                  onMouseDown={(event) => event.preventDefault()}
                  onClick={() => pick(index)}
                >
                  {option.icon ? <span className="mv-dd-icon">{option.icon}</span> : null}
                  <span className="mv-dd-body">
                    <span className="mv-dd-label">{option.label}</span>
                    {option.description ? <span className="mv-dd-desc">{option.description}</span> : null}
                  </span>
                  {isSelected ? <Icon.Check className="mv-dd-check" size={14} /> : null}
                </div>
              );
            })}
          </div>,
          document.body,
        )
      : null;

  return (
    <>
      {trigger}
      {menu}
    </>
  );
}
