// The pure layer that makes a badge atomic inside an editable field: text offsets against
// document positions, caret steps, snapping, deletion, serialising and rebuilding.
import { refPattern } from "./syntax";

export const CHIP_SELECTOR = "[data-var-chip]";

export type Segment =
  | { type: "text"; value: string; start: number }
  | { type: "ref"; name: string; value: string; start: number };

export interface RefSpan {
  start: number;
  end: number;
  name: string;
}

export function segments(text: string): Segment[] {
  const out: Segment[] = [];
  let last = 0;
  for (const m of text.matchAll(refPattern())) {
    if (m.index > last) out.push({ type: "text", value: text.slice(last, m.index), start: last });
    out.push({ type: "ref", name: m[1], value: m[0], start: m.index });
    last = m.index + m[0].length;
  }
  if (last < text.length) out.push({ type: "text", value: text.slice(last), start: last });
  return out;
}

function isChip(node: Node): node is HTMLElement {
  return node.nodeType === 1 && (node as Element).hasAttribute("data-var-chip");
}

function chipText(node: Element): string {
  return `{{${node.getAttribute("data-var-chip") ?? ""}}}`;
}

function lengthOf(node: Node): number {
  if (node.nodeType === 3) return (node as Text).length;
  if (isChip(node)) return chipText(node).length;
  return node.textContent?.length ?? 0;
}

export function serialize(field: Element | null | undefined): string {
  if (!field) return "";
  let out = "";
  for (const child of Array.from(field.childNodes)) {
    if (child.nodeType === 3) out += (child as Text).data;
    else if (isChip(child)) out += chipText(child);
    else if (child.nodeName === "BR") continue;
    else out += child.textContent ?? "";
  }
  return out;
}

export function offsetOf(field: Element | null | undefined, node: Node | null | undefined, offset: number): number {
  if (!field || !node) return 0;
  const children = Array.from(field.childNodes);
  if (node === field) {
    let total = 0;
    for (let i = 0; i < Math.min(offset, children.length); i += 1) total += lengthOf(children[i]);
    return total;
  }
  let total = 0;
  for (const child of children) {
    if (child === node) {
      if (child.nodeType === 3) return total + Math.min(offset, (child as Text).length);
      if (isChip(child)) return offset === 0 ? total : total + lengthOf(child);
      return total;
    }
    if (child.contains(node)) return isChip(child) ? total + lengthOf(child) : total;
    total += lengthOf(child);
  }
  return total;
}

export function positionAt(field: Element, offset: number): { node: Node; offset: number } {
  let remaining = Math.max(0, offset);
  const children = Array.from(field.childNodes);
  for (let i = 0; i < children.length; i += 1) {
    const child = children[i];
    const len = lengthOf(child);
    if (remaining <= len) {
      if (child.nodeType === 3) return { node: child, offset: remaining };
      return { node: field, offset: remaining === 0 ? i : i + 1 };
    }
    remaining -= len;
  }
  return { node: field, offset: children.length };
}

export function refSpans(text: string): RefSpan[] {
  const out: RefSpan[] = [];
  for (const m of text.matchAll(refPattern())) out.push({ start: m.index, end: m.index + m[0].length, name: m[1] });
  return out;
}

export function refContaining(text: string, offset: number): RefSpan | null {
  for (const span of refSpans(text)) if (span.start < offset && offset < span.end) return span;
  return null;
}

const clamp = (text: string, offset: number) => Math.max(0, Math.min(offset, text.length));

export function stepLeft(text: string, offset: number): number {
  const at = clamp(text, offset);
  const spans = refSpans(text);
  const inside = spans.find((s) => s.start < at && at < s.end);
  if (inside) return inside.start;
  if (at === 0) return 0;
  const ending = spans.find((s) => s.end === at);
  return ending ? ending.start : at - 1;
}

export function stepRight(text: string, offset: number): number {
  const at = clamp(text, offset);
  const spans = refSpans(text);
  const inside = spans.find((s) => s.start < at && at < s.end);
  if (inside) return inside.end;
  if (at === text.length) return at;
  const starting = spans.find((s) => s.start === at);
  return starting ? starting.end : at + 1;
}

export function expandToRefs(text: string, start: number, end: number): [number, number] {
  let lo = clamp(text, Math.min(start, end));
  let hi = clamp(text, Math.max(start, end));
  for (const s of refSpans(text)) {
    if (s.start < lo && lo < s.end) lo = s.start;
    if (s.start < hi && hi < s.end) hi = s.end;
  }
  return [lo, hi];
}

export function selectedText(text: string, start: number, end: number): string {
  const [lo, hi] = expandToRefs(text, start, end);
  return text.slice(lo, hi);
}

export interface Edit {
  value: string;
  caret: number;
}

// What Backspace and Delete share: a selection, or a caret inside a reference, goes whole.
function deleteWhole(text: string, start: number, end: number): Edit | null {
  if (end > start) {
    const [lo, hi] = expandToRefs(text, start, end);
    return { value: text.slice(0, lo) + text.slice(hi), caret: lo };
  }
  const inside = refContaining(text, clamp(text, start));
  return inside ? { value: text.slice(0, inside.start) + text.slice(inside.end), caret: inside.start } : null;
}

export function deleteBackward(text: string, start: number, end: number): Edit {
  const whole = deleteWhole(text, start, end);
  if (whole) return whole;
  const at = clamp(text, start);
  if (at === 0) return { value: text, caret: 0 };
  const from = stepLeft(text, at);
  return { value: text.slice(0, from) + text.slice(at), caret: from };
}

export function deleteForward(text: string, start: number, end: number): Edit {
  const whole = deleteWhole(text, start, end);
  if (whole) return whole;
  const at = clamp(text, start);
  if (at === text.length) return { value: text, caret: at };
  const to = stepRight(text, at);
  return { value: text.slice(0, at) + text.slice(to), caret: at };
}

export function refSignature(text: string): string {
  return refSpans(text)
    .map((s) => `${s.start}:${s.name}`)
    .join("|");
}

export function domSignature(field: Element): string {
  const parts: string[] = [];
  let total = 0;
  for (const child of Array.from(field.childNodes)) {
    if (isChip(child)) parts.push(`${total}:${child.getAttribute("data-var-chip")}`);
    total += lengthOf(child);
  }
  return parts.join("|");
}

export interface ChipLook {
  defined: boolean;
  label?: string;
  scope?: string | null;
  title?: string;
}

function makeChip(doc: Document, name: string): HTMLElement {
  const chip = doc.createElement("span");
  chip.setAttribute("data-var-chip", name);
  chip.setAttribute("contenteditable", "false");
  chip.setAttribute("draggable", "false");
  return chip;
}

function dressChip(chip: HTMLElement, name: string, look: ChipLook): void {
  const className = look.defined ? "mv-chip" : "mv-chip is-undefined";
  if (chip.className !== className) chip.className = className;
  if (look.scope) {
    if (chip.getAttribute("data-scope") !== look.scope) chip.setAttribute("data-scope", look.scope);
  } else if (chip.hasAttribute("data-scope")) chip.removeAttribute("data-scope");
  const label = look.label || name;
  if (chip.textContent !== label) chip.textContent = label;
  const title = look.title || name;
  if (chip.title !== title) chip.title = title;
}

/**
 * Shows `text` in the field, keeping every node that can stay: a text node whose data
 * changes repaints only itself, while a node added or removed in the window's nested
 * flex layout lays out and repaints the whole pane around it (tens of ms a frame).
 */
export function renderInto(field: Element, text: string, resolve: (name: string) => ChipLook): void {
  const doc = field.ownerDocument;
  const wanted = segments(text);
  // The field always ends in a text node, so the caret has somewhere to go after a chip.
  if (wanted.length === 0 || wanted[wanted.length - 1].type !== "text") wanted.push({ type: "text", value: "", start: text.length });
  let node: ChildNode | null = field.firstChild;
  for (const seg of wanted) {
    if (seg.type === "text") {
      if (node && node.nodeType === 3) {
        if ((node as Text).data !== seg.value) (node as Text).data = seg.value;
      } else {
        const made = doc.createTextNode(seg.value);
        if (node && !isChip(node)) field.replaceChild(made, node);
        else field.insertBefore(made, node);
        node = made;
      }
    } else {
      let chip: HTMLElement;
      if (node && isChip(node) && node.getAttribute("data-var-chip") === seg.name) chip = node;
      else {
        chip = makeChip(doc, seg.name);
        if (node && node.nodeType !== 3) field.replaceChild(chip, node);
        else field.insertBefore(chip, node);
      }
      dressChip(chip, seg.name, resolve(seg.name));
      node = chip;
    }
    node = node.nextSibling;
  }
  while (node) {
    const next: ChildNode | null = node.nextSibling;
    node.remove();
    node = next;
  }
}
