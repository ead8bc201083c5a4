// One document-level listener that gives every text field variables: the Space+N and
// Space+V chords, the badge click cycle, and the three small cards they open.
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from "react";
import { createPortal } from "react-dom";
import { Icon } from "../Icon";
import { useT } from "../i18n/react";
import { isValidName, SECRET_MASK, scopeHint, scopeLabel, scopeLabelLower, scopedVariableLabel, SCOPE_ORDER, suggestName, type Scope } from "./model";
import { rankVariables } from "./ranking";
import { openRefAt, wrap } from "./syntax";
import {
  ACTION_ARM,
  ACTION_CREATE,
  ACTION_PICK,
  ACTION_REPEAT,
  decide,
  fieldApi,
  IDLE,
  isEligible,
  MAX_HOLD_MS,
  selectionOf,
  varFieldOf,
  type ArmedState,
} from "./triggers";
import { fieldLabel } from "./usageIndex";
import { useVariables, type VariablesValue } from "./VariablesContext";
import "./overlay.css";

interface Rect {
  top: number;
  left: number;
}

export type Popup =
  | { kind: "create"; target: Element; rect: Rect; replaceFrom: number; replaceTo: number; initialValue: string; initialName: string }
  | { kind: "pick"; target: Element; rect: Rect; replaceFrom: number; replaceTo: number; initialQuery: string }
  | { kind: "inspect"; target: Element; rect: Rect; name: string };

const POP_SELECTOR = ".mv-var-pop";

function fieldBox(el: Element): Rect {
  const box = el.getBoundingClientRect?.();
  if (!box) return { top: 0, left: 0 };
  return { top: box.bottom + 6, left: box.left };
}

function focusLater(target: Element, caret?: number): void {
  requestAnimationFrame(() => {
    const handle = fieldApi(target);
    if (handle.focus) handle.focus();
    else (target as HTMLElement).focus?.();
    if (caret !== undefined) handle.setSelection(caret);
  });
}

interface Revealed {
  chip: HTMLElement;
  text: string;
  minWidth: string;
}

export function VariableOverlay() {
  const vars = useVariables();
  const [popup, setPopup] = useState<Popup | null>(null);
  const armed = useRef<ArmedState>(IDLE);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const revealed = useRef<Revealed | null>(null);
  const varsRef = useRef(vars);
  varsRef.current = vars;
  const present = vars !== null;

  useEffect(() => {
    if (!present) return;
    const doc = document;

    const unreveal = () => {
      const r = revealed.current;
      revealed.current = null;
      if (!r || !r.chip.isConnected) return;
      r.chip.textContent = r.text;
      r.chip.classList.remove("is-open");
      r.chip.style.minWidth = r.minWidth;
    };

    const reveal = (chip: HTMLElement) => {
      unreveal();
      const name = chip.getAttribute("data-var-chip") ?? "";
      const entry = varsRef.current?.scopeMap.get(name);
      revealed.current = { chip, text: chip.textContent ?? "", minWidth: chip.style.minWidth };
      chip.style.minWidth = `${chip.getBoundingClientRect().width}px`;
      if (entry) chip.textContent = entry.variable.secret ? SECRET_MASK : entry.value === "" ? "(empty)" : entry.value;
      chip.classList.add("is-open");
    };

    const release = () => {
      if (timer.current !== null) clearTimeout(timer.current);
      timer.current = null;
      const state = armed.current;
      armed.current = IDLE;
      if (state.swallowed && state.sel && state.target?.isConnected) {
        const handle = fieldApi(state.target);
        const caret = handle.replaceRange(state.sel.start, state.sel.end, " ");
        handle.setSelection(caret);
      }
    };

    const onKeyDown = (e: KeyboardEvent) => {
      const target = e.target as Element | null;
      if (target?.closest?.(POP_SELECTOR)) return;
      unreveal();
      if (!target || !isEligible(target)) {
        release();
        return;
      }
      const { action, rewind } = decide(e, armed.current, target, Date.now());
      if (action === ACTION_REPEAT) {
        release();
        return;
      }
      if (action === ACTION_ARM) {
        release();
        const sel = selectionOf(target);
        if (sel) e.preventDefault();
        armed.current = { armedAt: Date.now(), target, swallowed: !!sel, sel };
        timer.current = setTimeout(release, MAX_HOLD_MS);
        return;
      }
      if (action === ACTION_CREATE || action === ACTION_PICK) {
        e.preventDefault();
        e.stopPropagation();
        if (timer.current !== null) clearTimeout(timer.current);
        timer.current = null;
        const state = armed.current;
        armed.current = IDLE;
        const handle = fieldApi(target);
        let sel = state.swallowed ? state.sel : selectionOf(target);
        if (rewind === 1) {
          const { start } = handle.getSelection();
          if (start > 0) {
            const caret = handle.replaceRange(start - 1, start, "");
            handle.setSelection(caret);
          }
          if (!state.swallowed) sel = null;
        }
        const caret = handle.getSelection().start;
        const rect = fieldBox(target);
        if (action === ACTION_CREATE) {
          const text = sel?.text ?? "";
          setPopup({
            kind: "create",
            target,
            rect,
            replaceFrom: sel ? sel.start : caret,
            replaceTo: sel ? sel.end : caret,
            initialValue: text,
            initialName: text ? suggestName(text) : "",
          });
        } else {
          const open = sel ? null : openRefAt(handle.getText(), caret);
          setPopup({
            kind: "pick",
            target,
            rect,
            replaceFrom: sel ? sel.start : open ? open.start : caret,
            replaceTo: sel ? sel.end : caret,
            initialQuery: open?.query ?? "",
          });
        }
        return;
      }
      release();
    };

    const onKeyUp = (e: KeyboardEvent) => {
      if (e.key === " ") release();
    };

    const onClick = (e: MouseEvent) => {
      const target = e.target as Element | null;
      if (target?.closest?.(POP_SELECTOR)) return;
      const chip = target?.closest?.("[data-var-chip]") as HTMLElement | null;
      if (!chip) {
        unreveal();
        return;
      }
      const sel = doc.getSelection();
      if (sel && !sel.isCollapsed) {
        unreveal();
        return;
      }
      e.preventDefault();
      e.stopPropagation();
      release();
      if (revealed.current?.chip === chip) {
        unreveal();
        const box = chip.getBoundingClientRect();
        setPopup({
          kind: "inspect",
          name: chip.getAttribute("data-var-chip") ?? "",
          target: chip.closest(".mv-varfield") ?? chip.parentElement ?? chip,
          rect: { top: box.bottom + 6, left: box.left },
        });
        return;
      }
      setPopup(null);
      reveal(chip);
    };

    doc.addEventListener("keydown", onKeyDown, true);
    doc.addEventListener("keyup", onKeyUp, true);
    doc.addEventListener("mousedown", release, true);
    doc.addEventListener("click", onClick, true);
    window.addEventListener("blur", release);
    return () => {
      doc.removeEventListener("keydown", onKeyDown, true);
      doc.removeEventListener("keyup", onKeyUp, true);
      doc.removeEventListener("mousedown", release, true);
      doc.removeEventListener("click", onClick, true);
      window.removeEventListener("blur", release);
      if (timer.current !== null) clearTimeout(timer.current);
      timer.current = null;
      armed.current = IDLE;
    };
  }, [present]);

  if (!vars || !popup) return null;
  return createPortal(<Card popup={popup} vars={vars} onClose={() => setPopup(null)} onPopup={setPopup} />, document.body);
}

function Card({ popup, vars, onClose, onPopup }: { popup: Popup; vars: VariablesValue; onClose: () => void; onPopup: (p: Popup) => void }) {
  const boxRef = useRef<HTMLDivElement>(null);

  const close = () => {
    onClose();
    focusLater(popup.target);
  };
  const closeRef = useRef(close);
  closeRef.current = close;

  useEffect(() => {
    const inside = (e: Event) => !!boxRef.current && boxRef.current.contains(e.target as Node);
    const onResize = () => closeRef.current();
    const onScroll = (e: Event) => {
      if (!inside(e)) closeRef.current();
    };
    const onPress = (e: Event) => {
      if (!inside(e)) closeRef.current();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.stopPropagation();
      e.preventDefault();
      closeRef.current();
    };
    window.addEventListener("resize", onResize);
    document.addEventListener("scroll", onScroll, true);
    document.addEventListener("mousedown", onPress, true);
    document.addEventListener("keydown", onKey, true);
    return () => {
      window.removeEventListener("resize", onResize);
      document.removeEventListener("scroll", onScroll, true);
      document.removeEventListener("mousedown", onPress, true);
      document.removeEventListener("keydown", onKey, true);
    };
  }, []);

  const insert = (name: string) => {
    if (popup.kind === "inspect") return;
    const handle = fieldApi(popup.target);
    const caret = handle.replaceRange(popup.replaceFrom, popup.replaceTo, wrap(name));
    onClose();
    focusLater(popup.target, caret);
  };

  return (
    <div
      ref={boxRef}
      className={`mv-var-pop mv-var-pop-${popup.kind}`}
      style={{ top: popup.rect.top, left: popup.rect.left }}
      data-no-variables
      data-testid={`var-pop-${popup.kind}`}
    >
      {popup.kind === "create" && <CreateCard popup={popup} vars={vars} onInsert={insert} onCancel={close} />}
      {popup.kind === "pick" && <PickCard popup={popup} vars={vars} onInsert={insert} />}
      {popup.kind === "inspect" && <InspectCard popup={popup} vars={vars} onClose={close} onPopup={onPopup} />}
    </div>
  );
}

function ScopeButtons({
  vars,
  chosen,
  onChoose,
  tooltip,
}: {
  vars: VariablesValue;
  chosen: Scope | null;
  onChoose: (scope: Scope) => void;
  tooltip: (scope: Scope, usable: boolean) => string;
}) {
  return (
    <div className="mv-var-scopes">
      {SCOPE_ORDER.map((scope) => {
        const usable = vars.canUseScope(scope);
        return (
          <button
            key={scope}
            type="button"
            className={scope === chosen ? "mv-var-scope is-on" : "mv-var-scope"}
            disabled={!usable}
            title={tooltip(scope, usable)}
            onClick={() => onChoose(scope)}
          >
            {scopeLabel(scope)}
          </button>
        );
      })}
    </div>
  );
}

function CreateCard({
  popup,
  vars,
  onInsert,
  onCancel,
}: {
  popup: Extract<Popup, { kind: "create" }>;
  vars: VariablesValue;
  onInsert: (name: string) => void;
  onCancel: () => void;
}) {
  const t = useT();
  const [name, setName] = useState(popup.initialName);
  const [value, setValue] = useState(popup.initialValue);
  const [scope, setScope] = useState<Scope>("global");
  const nameRef = useRef<HTMLInputElement>(null);
  useLayoutEffect(() => {
    nameRef.current?.focus();
    nameRef.current?.select();
  }, []);
  const trimmed = name.trim();
  const valid = isValidName(trimmed) && vars.canUseScope(scope);
  const clash = vars.allVariables.some((v) => v.name === trimmed && v.scope === scope);
  const note = !trimmed
    ? t("variables.overlay.needsName")
    : !isValidName(trimmed)
      ? t("variables.overlay.badName")
      : clash
        ? t("variables.overlay.replaces", { scope: scopeLabelLower(scope) })
        : scopeHint(scope);
  const save = () => {
    if (!valid) return;
    const made = vars.addVariable({ name: trimmed, value, scope });
    if (made) onInsert(made.name);
  };
  const onKey = (e: ReactKeyboardEvent) => {
    if (e.key === "Enter") {
      e.preventDefault();
      save();
    }
  };
  return (
    <>
      <div className="mv-var-pop-head">
        <span className="mv-var-pop-title">{t("variables.overlay.newVariable")}</span>
        <button type="button" className="mv-var-icon is-ok" title={t("variables.overlay.save")} disabled={!valid} onClick={save}>
          <Icon.Check size={14} />
        </button>
        <button type="button" className="mv-var-icon is-no" title={t("variables.overlay.cancel")} onClick={onCancel}>
          <Icon.Close size={14} />
        </button>
      </div>
      <input ref={nameRef} className="mv-var-input" placeholder="variable_name" value={name} onChange={(e) => setName(e.target.value)} onKeyDown={onKey} data-testid="var-create-name" />
      <input className="mv-var-input is-mono" placeholder="value" value={value} onChange={(e) => setValue(e.target.value)} onKeyDown={onKey} data-testid="var-create-value" />
      <ScopeButtons
        vars={vars}
        chosen={scope}
        onChoose={setScope}
        tooltip={(s, usable) => (usable ? scopeHint(s) : t("variables.overlay.noScopeActive", { scope: scopeLabelLower(s) }))}
      />
      <div className="mv-var-note">{note}</div>
    </>
  );
}

function PickCard({ popup, vars, onInsert }: { popup: Extract<Popup, { kind: "pick" }>; vars: VariablesValue; onInsert: (name: string) => void }) {
  const t = useT();
  const [query, setQuery] = useState(popup.initialQuery);
  const [active, setActive] = useState(0);
  const context = useMemo(() => varFieldOf(popup.target), [popup.target]);
  const rows = rankVariables(vars.allVariables, query, context, vars.tagsOf);
  const at = Math.min(active, Math.max(0, rows.length - 1));
  const inputRef = useRef<HTMLInputElement>(null);
  useLayoutEffect(() => inputRef.current?.focus(), []);
  const onKey = (e: ReactKeyboardEvent) => {
    if (e.key === "ArrowDown") {
      e.preventDefault();
      setActive(Math.min(at + 1, rows.length - 1));
    } else if (e.key === "ArrowUp") {
      e.preventDefault();
      setActive(Math.max(at - 1, 0));
    } else if (e.key === "Enter") {
      e.preventDefault();
      if (rows[at]) onInsert(rows[at].name);
    }
  };
  return (
    <>
      <input
        ref={inputRef}
        className="mv-var-input"
        placeholder={t("variables.overlay.search")}
        value={query}
        onChange={(e) => {
          setQuery(e.target.value);
          setActive(0);
        }}
        onKeyDown={onKey}
        data-testid="var-pick-search"
      />
      <div className="mv-var-list" role="listbox">
        {rows.length === 0 && (
          <div className="mv-var-note">{vars.allVariables.length === 0 ? t("variables.overlay.empty") : t("variables.overlay.noMatch")}</div>
        )}
        {rows.map((v, i) => {
          const tags = vars.tagsOf(v.name);
          return (
            <div
              key={`${v.scope}:${v.id}`}
              role="option"
              aria-selected={i === at}
              className={i === at ? "mv-var-row is-active" : "mv-var-row"}
              onMouseEnter={() => setActive(i)}
              onMouseDown={(e) => e.preventDefault()}
              onClick={() => onInsert(v.name)}
            >
              <div className="mv-var-row-top">
                <span className="mv-var-name">{v.name}</span>
                <span className={`mv-var-badge is-${v.scope}`}>{scopeLabel(v.scope)}</span>
              </div>
              <div className="mv-var-row-bottom">
                {v.secret ? (
                  <span className="mv-var-value">{SECRET_MASK}</span>
                ) : v.value === "" ? (
                  <em className="mv-var-value">{t("variables.page.empty")}</em>
                ) : (
                  <span className="mv-var-value">{v.value}</span>
                )}
                {tags.map((tag) => (
                  <span key={tag} className="mv-var-tag">
                    {fieldLabel(tag)}
                  </span>
                ))}
              </div>
            </div>
          );
        })}
      </div>
      <div className="mv-var-note">{t("variables.overlay.pickerHint")}</div>
    </>
  );
}

function InspectCard({
  popup,
  vars,
  onClose,
  onPopup,
}: {
  popup: Extract<Popup, { kind: "inspect" }>;
  vars: VariablesValue;
  onClose: () => void;
  onPopup: (p: Popup) => void;
}) {
  const t = useT();
  const entry = vars.scopeMap.get(popup.name);
  const row = entry ? vars.allVariables.find((v) => v.name === popup.name && v.scope === entry.scope) : undefined;
  const [value, setValue] = useState(entry?.value ?? "");
  const [armedDelete, setArmedDelete] = useState(false);
  const inputRef = useRef<HTMLInputElement>(null);
  useLayoutEffect(() => {
    inputRef.current?.focus();
    inputRef.current?.select();
  }, []);

  if (!entry || !row) {
    return (
      <>
        <div className="mv-var-pop-head">
          <span className="mv-var-pop-title">{t("variables.overlay.undefined")}</span>
          <button type="button" className="mv-var-icon is-no" title={t("variables.overlay.close")} onClick={onClose}>
            <Icon.Close size={14} />
          </button>
        </div>
        <div className="mv-var-bigname">{popup.name}</div>
        <input ref={inputRef} className="mv-var-input is-mono" placeholder="value" value={value} onChange={(e) => setValue(e.target.value)} />
        <ScopeButtons
          vars={vars}
          chosen={null}
          onChoose={(scope) => {
            vars.addVariable({ name: popup.name, value, scope });
            onClose();
          }}
          tooltip={(s) => scopeHint(s)}
        />
        <div className="mv-var-note">{t("variables.overlay.undefinedHint")}</div>
      </>
    );
  }

  const save = () => {
    vars.updateVariable(row.scope, row.ownerId ?? null, row.id, { value });
    onClose();
  };
  const tags = vars.tagsOf(row.name);
  return (
    <>
      <div className="mv-var-pop-head">
        <span className="mv-var-pop-title">{scopedVariableLabel(row.scope)}</span>
        <button type="button" className="mv-var-icon is-ok" title={t("variables.overlay.save")} onClick={save}>
          <Icon.Check size={14} />
        </button>
        <button type="button" className="mv-var-icon is-no" title={t("variables.overlay.close")} onClick={onClose}>
          <Icon.Close size={14} />
        </button>
      </div>
      <div className="mv-var-bigname">{row.name}</div>
      <input
        ref={inputRef}
        type={row.secret ? "password" : "text"}
        className="mv-var-input is-mono"
        placeholder="value"
        value={value}
        onChange={(e) => setValue(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter") {
            e.preventDefault();
            save();
          }
        }}
      />
      <ScopeButtons
        vars={vars}
        chosen={row.scope}
        onChoose={(scope) => {
          if (scope === row.scope) return;
          if (vars.moveVariable(row.scope, row.ownerId ?? null, row.id, scope)) onPopup({ ...popup });
        }}
        tooltip={(s) => (s === row.scope ? scopeHint(s) : t("variables.overlay.moveTo", { scope: scopeLabelLower(s) }))}
      />
      <div className="mv-var-foot">
        <div className="mv-var-tags">
          {tags.map((tag) => (
            <span key={tag} className="mv-var-tag">
              {fieldLabel(tag)}
            </span>
          ))}
        </div>
        {armedDelete ? (
          <>
            <button
              type="button"
              className="mv-var-icon is-danger"
              title={t("variables.overlay.deleteUsed", { count: vars.usageCount(row.name) })}
              onClick={() => {
                vars.deleteVariable(row.scope, row.ownerId ?? null, row.id);
                onClose();
              }}
            >
              <Icon.Trash size={14} />
            </button>
            <button type="button" className="mv-var-icon is-no" title={t("variables.overlay.keep")} onClick={() => setArmedDelete(false)}>
              <Icon.Close size={14} />
            </button>
          </>
        ) : (
          <button type="button" className="mv-var-icon" title={t("variables.overlay.delete")} onClick={() => setArmedDelete(true)}>
            <Icon.Trash size={14} />
          </button>
        )}
      </div>
    </>
  );
}
