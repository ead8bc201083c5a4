// Chord decisions (Space+N, Space+V) and one uniform handle over every kind of text field.

export const MIN_HOLD_MS = 120;
export const MAX_HOLD_MS = 2000;
export const ACTION_NONE = "none";
export const ACTION_ARM = "arm";
export const ACTION_REPEAT = "repeat";
export const ACTION_CREATE = "create";
export const ACTION_PICK = "pick";
export type Action = typeof ACTION_NONE | typeof ACTION_ARM | typeof ACTION_REPEAT | typeof ACTION_CREATE | typeof ACTION_PICK;

export const EXCLUDE_SELECTOR = ".sidebar, [data-no-variables]";
export const FIELD_HOST_ATTR = "data-mv-field-host";

export interface HeldSelection {
  start: number;
  end: number;
  text: string;
}

export interface ArmedState {
  armedAt: number | null;
  target: Element | null;
  swallowed: boolean;
  sel: HeldSelection | null;
}

export const IDLE: ArmedState = Object.freeze({ armedAt: null, target: null, swallowed: false, sel: null }) as ArmedState;

export interface FieldHandle {
  getText(): string;
  setText(text: string, caret?: number): void;
  getSelection(): { start: number; end: number };
  setSelection(start: number, end?: number): void;
  getSelectedText?(): string;
  replaceRange?(from: number, to: number, insert: string): number;
  focus?(): void;
}

export type FullHandle = FieldHandle & Required<Pick<FieldHandle, "getSelectedText" | "replaceRange">>;

const TEXT_TYPES = new Set(["text", "search", "url", "tel", "email", "password", "number", ""]);

export function isTextEntry(el: Element | null | undefined): boolean {
  if (!el) return false;
  if (el.tagName === "TEXTAREA") return true;
  if ((el as HTMLElement).isContentEditable || el.getAttribute("contenteditable") === "true" || el.getAttribute("contenteditable") === "") return true;
  if (el.tagName === "INPUT") return TEXT_TYPES.has((el.getAttribute("type") ?? "").toLowerCase());
  return false;
}

export function isEligible(el: Element | null | undefined): boolean {
  if (!el || !isTextEntry(el)) return false;
  if (el.closest(EXCLUDE_SELECTOR)) return false;
  const input = el as HTMLInputElement;
  if (input.readOnly || input.disabled) return false;
  if (el.hasAttribute("readonly") || el.hasAttribute("disabled") || el.getAttribute("aria-readonly") === "true") return false;
  return true;
}

interface KeyLike {
  key: string;
  repeat?: boolean;
  ctrlKey?: boolean;
  metaKey?: boolean;
  altKey?: boolean;
}

export function decide(event: KeyLike, armed: ArmedState, target: Element | null, now: number): { action: Action; rewind: number } {
  const plain = !event.ctrlKey && !event.metaKey && !event.altKey;
  const held =
    armed.armedAt !== null && armed.target === target && now - armed.armedAt >= MIN_HOLD_MS && now - armed.armedAt <= MAX_HOLD_MS;
  if (held && plain && !event.repeat) {
    const key = event.key.toLowerCase();
    const rewind = armed.swallowed ? 0 : 1;
    if (key === "n") return { action: ACTION_CREATE, rewind };
    if (key === "v") return { action: ACTION_PICK, rewind };
  }
  if (event.key === " " && plain) return { action: event.repeat ? ACTION_REPEAT : ACTION_ARM, rewind: 0 };
  return { action: ACTION_NONE, rewind: 0 };
}

export function spliceText(value: string, from: number, to: number, insert: string): { value: string; caret: number } {
  return { value: value.slice(0, from) + insert + value.slice(to), caret: from + insert.length };
}

export function setNativeValue(input: HTMLInputElement | HTMLTextAreaElement, value: string): void {
  const proto = input.tagName === "TEXTAREA" ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  const setter = Object.getOwnPropertyDescriptor(proto, "value")?.set;
  if (setter) setter.call(input, value);
  else input.value = value;
  input.dispatchEvent(new Event("input", { bubbles: true }));
}

export function varFieldOf(el: Element | null | undefined): string | null {
  const host = el?.closest?.("[data-var-field]");
  return host ? host.getAttribute("data-var-field") : null;
}

type Host = Element & { __mvField?: FieldHandle };

function complete(handle: FieldHandle): FullHandle {
  return {
    ...handle,
    getSelectedText:
      handle.getSelectedText ??
      (() => {
        const { start, end } = handle.getSelection();
        return end > start ? handle.getText().slice(start, end) : "";
      }),
    replaceRange:
      handle.replaceRange ??
      ((from, to, insert) => {
        const next = spliceText(handle.getText(), from, to, insert);
        handle.setText(next.value, next.caret);
        return next.caret;
      }),
  };
}

export function fieldApi(el: Element): FullHandle {
  const own = (el as Host).__mvField;
  if (own) return complete(own);
  const host = el.closest(`[${FIELD_HOST_ATTR}]`) as Host | null;
  if (host?.__mvField) return complete(host.__mvField);
  if ((el as HTMLElement).isContentEditable || el.getAttribute("contenteditable") !== null) {
    return complete({
      getText: () => el.textContent ?? "",
      setText: () => {},
      getSelection: () => ({ start: 0, end: 0 }),
      setSelection: () => {},
      replaceRange: () => 0,
    });
  }
  const input = el as HTMLInputElement;
  return complete({
    getText: () => input.value ?? "",
    setText: (text, caret) => {
      setNativeValue(input, text);
      if (caret !== undefined) {
        try {
          input.setSelectionRange(caret, caret);
        } catch {
          // Inputs without a selection (number) keep the browser's caret.
        }
      }
    },
    getSelection: () => {
      try {
        return { start: input.selectionStart ?? 0, end: input.selectionEnd ?? 0 };
      } catch {
        return { start: 0, end: 0 };
      }
    },
    setSelection: (start, end = start) => {
      try {
        input.setSelectionRange(start, end);
      } catch {
        // As above.
      }
    },
    focus: () => input.focus(),
  });
}

export function selectionOf(el: Element): HeldSelection | null {
  const handle = fieldApi(el);
  const { start, end } = handle.getSelection();
  if (end <= start) return null;
  return { start, end, text: handle.getSelectedText() };
}
