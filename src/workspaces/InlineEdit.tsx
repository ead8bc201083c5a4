// A field that shows the stored value until edited and commits on blur or Enter
// (Ctrl/Cmd + Enter when multi-line). Escape abandons the edit and is not passed on.
import { useEffect, useRef, useState, type KeyboardEvent } from "react";

export interface InlineEditProps {
  value: string;
  onCommit: (text: string) => void;
  multiline?: boolean;
  maxLength?: number;
  placeholder?: string;
  title?: string;
  ariaLabel?: string;
  className?: string;
  spellCheck?: boolean;
  disabled?: boolean;
}

export function InlineEdit({ value, onCommit, multiline, maxLength, placeholder, title, ariaLabel, className, spellCheck, disabled }: InlineEditProps) {
  const [text, setText] = useState(value);
  const [editing, setEditing] = useState(false);
  const abandoned = useRef(false);

  useEffect(() => {
    if (!editing) setText(value);
  }, [value, editing]);

  const commit = () => {
    if (text !== value) onCommit(text);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement | HTMLTextAreaElement>) => {
    if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      abandoned.current = true;
      setText(value);
      event.currentTarget.blur();
      return;
    }
    if (event.key === "Enter" && (!multiline || event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      event.currentTarget.blur();
    }
  };

  const common = {
    value: text,
    maxLength,
    placeholder,
    title,
    "aria-label": ariaLabel,
    className: ["mv-inline-edit", className].filter(Boolean).join(" "),
    spellCheck: spellCheck ?? false,
    disabled,
    "data-no-variables": true,
    onFocus: () => {
      abandoned.current = false;
      setEditing(true);
    },
    onBlur: () => {
      setEditing(false);
      if (abandoned.current) {
        abandoned.current = false;
        setText(value);
        return;
      }
      commit();
    },
    onKeyDown,
  };
  return multiline ? (
    <textarea {...common} rows={3} onChange={(e) => setText(e.target.value)} />
  ) : (
    <input {...common} type="text" autoComplete="off" onChange={(e) => setText(e.target.value)} />
  );
}
