// A one-line text field that draws every `{{name}}` as an atomic badge. It is an editable
// element driven by the pure layer of fieldText: the caret is read as text offsets, keys
// that would walk into a badge are answered here, everything else is the browser's own.
import {
  useCallback,
  useLayoutEffect,
  useRef,
  type ClipboardEvent,
  type HTMLAttributes,
  type KeyboardEvent,
  type MouseEvent,
  type Ref,
} from "react";
import { SECRET_MASK, scopedVariableLabel } from "./model";
import {
  deleteBackward,
  deleteForward,
  domSignature,
  expandToRefs,
  offsetOf,
  positionAt,
  refSignature,
  renderInto,
  selectedText,
  serialize,
  stepLeft,
  stepRight,
  type ChipLook,
} from "./fieldText";
import { createHistory, isRedoKey, isUndoKey, record, redo, undo, type History } from "./fieldHistory";
import { normalizeRefs } from "./syntax";
import type { ScopeMap } from "./resolve";
import { useVariables } from "./VariablesContext";
import type { FieldHandle } from "./triggers";

export interface VarFieldProps extends Omit<HTMLAttributes<HTMLDivElement>, "onChange" | "placeholder"> {
  value?: string;
  /**
   * For an owner that does not re-render on each keystroke: a new `valueSource` hands `value`
   * over to be shown even when it equals the last `value` handed, which the field has since
   * typed past (an edit undone from elsewhere, for one).
   */
  valueSource?: unknown;
  onChange?: (text: string) => void;
  placeholder?: string;
  className?: string;
  varField?: string;
  secret?: boolean;
  onEnter?: (event: KeyboardEvent<HTMLDivElement>) => void;
  onBackspaceAtStart?: (event: KeyboardEvent<HTMLDivElement>) => void;
  ref?: Ref<HTMLDivElement>;
}

export interface Caret {
  start: number;
  end: number;
  anchor: number;
  focus: number;
}

export function readCaret(el: HTMLElement): Caret | null {
  const sel = el.ownerDocument.getSelection();
  if (!sel || sel.rangeCount === 0) return null;
  const range = sel.getRangeAt(0);
  if (!el.contains(range.startContainer)) return null;
  const a = offsetOf(el, range.startContainer, range.startOffset);
  const b = offsetOf(el, range.endContainer, range.endOffset);
  const start = Math.min(a, b);
  const end = Math.max(a, b);
  const inside = (n: Node | null) => !!n && el.contains(n);
  const anchor = inside(sel.anchorNode) ? offsetOf(el, sel.anchorNode, sel.anchorOffset) : start;
  const focus = inside(sel.focusNode) ? offsetOf(el, sel.focusNode, sel.focusOffset) : end;
  return { start, end, anchor, focus };
}

export function writeCaret(el: HTMLElement, anchor: number, focus: number = anchor): void {
  const sel = el.ownerDocument.getSelection();
  if (!sel) return;
  const a = positionAt(el, anchor);
  const f = positionAt(el, focus);
  if (typeof sel.setBaseAndExtent === "function") {
    sel.setBaseAndExtent(a.node, a.offset, f.node, f.offset);
    return;
  }
  const range = el.ownerDocument.createRange();
  const [lo, hi] = anchor <= focus ? [a, f] : [f, a];
  range.setStart(lo.node, lo.offset);
  range.setEnd(hi.node, hi.offset);
  sel.removeAllRanges();
  sel.addRange(range);
}

export const UNDEFINED_TITLE_SUFFIX = " — not defined in any scope";

export function chipLook(scopeMap: ScopeMap | null | undefined, name: string): ChipLook {
  const entry = scopeMap?.get(name);
  if (!entry) return { defined: false, title: `${name}${UNDEFINED_TITLE_SUFFIX}` };
  const shown = entry.variable.secret ? SECRET_MASK : entry.value;
  return { defined: true, scope: entry.scope, title: `${name} = ${shown}\n${scopedVariableLabel(entry.scope)}` };
}

type HandleHost = HTMLElement & { __mvField?: FieldHandle };

// The placeholder follows the text the field shows, also between renders: a field whose
// owner does not re-render for each keystroke still drops it at the first character.
function markEmpty(el: HTMLElement, text: string): void {
  if (text) el.removeAttribute("data-empty");
  else el.setAttribute("data-empty", "true");
}

export function VarField({
  value = "",
  valueSource,
  onChange,
  placeholder,
  className,
  varField,
  secret,
  onEnter,
  onBackspaceAtStart,
  ref,
  ...rest
}: VarFieldProps) {
  const elRef = useRef<HTMLDivElement | null>(null);
  const vars = useVariables();
  const scopeMap = vars?.scopeMap ?? null;
  const historyRef = useRef<History | null>(null);
  if (historyRef.current === null) historyRef.current = createHistory(normalizeRefs(value));
  const composing = useRef(false);
  const latest = useRef({ value, onChange, onEnter, onBackspaceAtStart, scopeMap });
  latest.current = { value, onChange, onEnter, onBackspaceAtStart, scopeMap };

  const setRefs = useCallback(
    (el: HTMLDivElement | null) => {
      elRef.current = el;
      if (typeof ref === "function") ref(el);
      else if (ref) (ref as { current: HTMLDivElement | null }).current = el;
    },
    [ref],
  );

  const resolve = useCallback((name: string) => chipLook(latest.current.scopeMap, name), []);

  const commit = useCallback(
    (text: string, caret: number, kind: string) => {
      const el = elRef.current;
      if (!el) return;
      // The caret the edit started from, so that undoing it puts the caret back there.
      const before = readCaret(el);
      if (before) historyRef.current = record(historyRef.current!, { value: serialize(el), caret: before.start }, kind);
      historyRef.current = record(historyRef.current!, { value: text, caret }, kind);
      renderInto(el, text, resolve);
      markEmpty(el, text);
      if (el.ownerDocument.activeElement === el) writeCaret(el, caret);
      latest.current.value = text;
      latest.current.onChange?.(text);
    },
    [resolve],
  );

  // Repaint rule: the canonical value drives the field; identical chips are never rebuilt,
  // but a change of the variables in scope redresses them (defined, scope, tooltip).
  const dressedFor = useRef<ScopeMap | null>(scopeMap);
  useLayoutEffect(() => {
    const el = elRef.current;
    if (!el || composing.current) return;
    const canon = normalizeRefs(value);
    if (historyRef.current!.present.value !== canon) historyRef.current = createHistory(canon);
    const shown = serialize(el);
    const sameLook = dressedFor.current === scopeMap;
    dressedFor.current = scopeMap;
    if (sameLook && shown === canon && domSignature(el) === refSignature(canon)) return;
    const caret = shown === canon && el.ownerDocument.activeElement === el ? readCaret(el) : null;
    renderInto(el, canon, resolve);
    if (caret) writeCaret(el, caret.anchor, caret.focus);
  }, [value, valueSource, scopeMap, resolve]);

  useLayoutEffect(() => {
    const el = elRef.current as HandleHost | null;
    if (!el) return;
    const handle: FieldHandle = {
      getText: () => serialize(el),
      setText: (text, caret) => commit(text, caret ?? text.length, "insert"),
      getSelection: () => {
        const c = readCaret(el);
        return c ? { start: c.start, end: c.end } : { start: 0, end: 0 };
      },
      setSelection: (start, end = start) => writeCaret(el, start, end),
      focus: () => el.focus(),
    };
    el.__mvField = handle;
    return () => {
      if (el.__mvField === handle) delete el.__mvField;
    };
  }, [commit]);

  const onTyped = () => {
    const el = elRef.current;
    if (!el || composing.current) return;
    const text = serialize(el);
    const caret = readCaret(el);
    const at = caret ? caret.start : text.length;
    if (domSignature(el) !== refSignature(text)) {
      renderInto(el, text, resolve);
      writeCaret(el, at);
    }
    historyRef.current = record(historyRef.current!, { value: text, caret: at }, "type");
    markEmpty(el, text);
    // Against the text last handed on, which is newer than the last render's when the owner
    // does not re-render for each keystroke.
    if (text !== latest.current.value) {
      latest.current.value = text;
      latest.current.onChange?.(text);
    }
  };

  const show = (h: History | null) => {
    const el = elRef.current;
    if (!h || !el) return;
    historyRef.current = h;
    renderInto(el, h.present.value, resolve);
    markEmpty(el, h.present.value);
    writeCaret(el, h.present.caret);
    latest.current.value = h.present.value;
    latest.current.onChange?.(h.present.value);
  };

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    rest.onKeyDown?.(e);
    if (e.defaultPrevented) return;
    const el = elRef.current!;
    if (e.key === "Enter") {
      e.preventDefault();
      if (!e.shiftKey && !e.ctrlKey && !e.metaKey && !e.altKey) latest.current.onEnter?.(e);
      return;
    }
    if (isUndoKey(e)) {
      e.preventDefault();
      show(undo(historyRef.current!));
      return;
    }
    if (isRedoKey(e)) {
      e.preventDefault();
      show(redo(historyRef.current!));
      return;
    }
    if (e.ctrlKey || e.metaKey || e.altKey) return;
    if (e.key === "ArrowLeft" || e.key === "ArrowRight") {
      const c = readCaret(el);
      if (!c) return;
      e.preventDefault();
      const text = serialize(el);
      const step = e.key === "ArrowLeft" ? stepLeft : stepRight;
      if (e.shiftKey) writeCaret(el, c.anchor, step(text, c.focus));
      else if (c.end > c.start) writeCaret(el, e.key === "ArrowLeft" ? c.start : c.end);
      else writeCaret(el, step(text, c.start));
      return;
    }
    if (e.key === "Backspace" || e.key === "Delete") {
      const c = readCaret(el);
      if (!c) return;
      if (e.key === "Backspace" && latest.current.onBackspaceAtStart && c.start === 0 && c.end === 0) {
        e.preventDefault();
        latest.current.onBackspaceAtStart(e);
        return;
      }
      e.preventDefault();
      const text = serialize(el);
      const edit = (e.key === "Backspace" ? deleteBackward : deleteForward)(text, c.start, c.end);
      if (edit.value !== text) commit(edit.value, edit.caret, "delete");
    }
  };

  const copySelection = (e: ClipboardEvent<HTMLDivElement>): Caret | null => {
    const el = elRef.current!;
    const c = readCaret(el);
    if (!c || c.end <= c.start || !e.clipboardData) return null;
    e.preventDefault();
    e.clipboardData.setData("text/plain", selectedText(serialize(el), c.start, c.end));
    return c;
  };

  const onCut = (e: ClipboardEvent<HTMLDivElement>) => {
    const c = copySelection(e);
    if (!c) return;
    const text = serialize(elRef.current!);
    const [lo, hi] = expandToRefs(text, c.start, c.end);
    commit(text.slice(0, lo) + text.slice(hi), lo, "cut");
  };

  const onPaste = (e: ClipboardEvent<HTMLDivElement>) => {
    e.preventDefault();
    const el = elRef.current!;
    const insert = normalizeRefs(e.clipboardData?.getData("text/plain") ?? "").replace(/[\r\n]+/g, " ");
    const text = serialize(el);
    const c = readCaret(el) ?? { start: text.length, end: text.length };
    const [lo, hi] = expandToRefs(text, c.start, c.end);
    commit(text.slice(0, lo) + insert + text.slice(hi), lo + insert.length, "paste");
  };

  const onMouseDown = (e: MouseEvent<HTMLDivElement>) => {
    rest.onMouseDown?.(e);
    const el = elRef.current!;
    const chip = (e.target as Element).closest?.("[data-var-chip]");
    if (e.button !== 0 || !chip || !el.contains(chip)) return;
    e.preventDefault();
    if (el.ownerDocument.activeElement !== el) el.focus();
    const box = chip.getBoundingClientRect();
    const index = Array.from(el.childNodes).indexOf(chip as ChildNode);
    const after = e.clientX >= box.left + box.width / 2;
    const pos = offsetOf(el, el, after ? index + 1 : index);
    writeCaret(el, pos);
  };

  const onMouseUp = (e: MouseEvent<HTMLDivElement>) => {
    rest.onMouseUp?.(e);
    const el = elRef.current!;
    const c = readCaret(el);
    if (!c || c.end <= c.start) return;
    const [lo, hi] = expandToRefs(serialize(el), c.start, c.end);
    if (lo === c.start && hi === c.end) return;
    if (c.focus >= c.anchor) writeCaret(el, lo, hi);
    else writeCaret(el, hi, lo);
  };

  const classes = ["mv-varfield"];
  if (className) classes.push(className);
  return (
    <div
      {...rest}
      ref={setRefs}
      contentEditable
      suppressContentEditableWarning
      role="textbox"
      spellCheck={false}
      className={classes.join(" ")}
      data-placeholder={placeholder}
      data-empty={value ? undefined : "true"}
      data-secret={secret ? "true" : undefined}
      data-var-field={varField || undefined}
      onInput={onTyped}
      onCompositionStart={() => {
        composing.current = true;
      }}
      onCompositionEnd={() => {
        composing.current = false;
        onTyped();
      }}
      onKeyDown={onKeyDown}
      onCopy={(e) => void copySelection(e)}
      onCut={onCut}
      onPaste={onPaste}
      onMouseDown={onMouseDown}
      onMouseUp={onMouseUp}
    />
  );
}

/** The badge rules, mounted once by the frame. */
export const VAR_FIELD_CSS = `
.mv-varfield { position: relative; outline: none; white-space: pre; overflow-x: auto; overflow-y: hidden; scrollbar-width: none; cursor: text; min-width: 0; }
.mv-varfield::-webkit-scrollbar { height: 0; }
.mv-varfield[data-empty="true"]::before { content: attr(data-placeholder); color: var(--mv-text-faint); pointer-events: none; }
.mv-varfield[data-secret] { -webkit-text-security: disc; }
.mv-varfield[data-secret] .mv-chip, .mv-varfield[data-secret]::before { -webkit-text-security: none; }
.mv-varfield.mv-auth-input { line-height: 28px; }
.mv-chip { display: inline-block; vertical-align: baseline; margin: 0 1px; padding: 0 6px; border-radius: 9px; font-size: 0.92em; line-height: 1.5; font-family: 'SFMono-Regular', ui-monospace, Consolas, monospace; background: var(--mv-accent-soft); color: var(--mv-accent-hover); border: 1px solid var(--mv-accent-border); cursor: pointer; white-space: nowrap; }
.mv-chip:hover { background: var(--mv-accent); color: var(--mv-on-accent); }
.mv-chip[data-scope="project"] { background: rgba(240,168,48,0.14); color: var(--mv-warn); border-color: rgba(240,168,48,0.45); }
.mv-chip[data-scope="request"] { background: rgba(78,201,138,0.14); color: var(--mv-success); border-color: rgba(78,201,138,0.45); }
.mv-chip.is-undefined { background: var(--mv-danger-soft); color: var(--mv-danger); border: 1px dashed var(--mv-danger); }
.mv-chip.is-open { outline: 2px solid var(--mv-accent); outline-offset: 1px; max-width: 24ch; overflow: hidden; text-overflow: ellipsis; vertical-align: bottom; }
`;

export function VarFieldStyles() {
  return <style data-mv="varfield">{VAR_FIELD_CSS}</style>;
}
