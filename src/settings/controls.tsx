// The kit every settings panel is made of. Rows answer the search for themselves; groups
// and section blocks with no visible row left are hidden by the page's style rules.
import { useEffect, useState, type ButtonHTMLAttributes, type ReactNode } from "react";
import { useT } from "../i18n/react";
import { commitNumber, rowMatches, type NumberRule } from "./logic";
import { useSettingsQuery } from "./search";

export function Group({ title, caption, children }: { title: string; caption?: string; children?: ReactNode }) {
  return (
    <section className="mv-set-group" data-settings-group="">
      <h3 className="mv-set-group-title">{title}</h3>
      {caption ? <p className="mv-set-group-caption">{caption}</p> : null}
      <div className="mv-set-group-box">{children}</div>
    </section>
  );
}

export interface RowProps {
  label: string;
  hint?: ReactNode;
  keywords?: string;
  phase?: "live" | "next" | "soon";
  stacked?: boolean;
  children?: ReactNode;
  testId?: string;
}

export function Row({ label, hint, keywords, phase = "live", stacked, children, testId }: RowProps) {
  const t = useT();
  const query = useSettingsQuery();
  if (!rowMatches(query, label, hint, keywords)) return null;
  const classes = ["mv-set-row"];
  if (stacked) classes.push("mv-stacked");
  if (phase !== "live") classes.push("mv-dimmed");
  return (
    <div className={classes.join(" ")} data-setting-row="" data-testid={testId}>
      <div className="mv-set-row-text">
        <div className="mv-set-row-label">
          {label}
          {phase === "next" ? (
            <span className="mv-set-pill" title={t("settings.control.nextPhaseTitle")}>
              {t("settings.control.nextPhase")}
            </span>
          ) : phase === "soon" ? (
            <span className="mv-set-pill mv-soon" title={t("settings.control.soonTitle")}>
              {t("settings.control.soon")}
            </span>
          ) : null}
        </div>
        {hint ? <div className="mv-set-row-hint">{hint}</div> : null}
      </div>
      {children !== undefined ? <div className="mv-set-row-control">{children}</div> : null}
    </div>
  );
}

export function Toggle({ checked, onChange, disabled, label }: { checked: boolean; onChange: (on: boolean) => void; disabled?: boolean; label: string }) {
  const t = useT();
  return (
    <label className={disabled ? "mv-set-toggle mv-disabled" : "mv-set-toggle"}>
      <input type="checkbox" role="switch" aria-label={label} checked={checked} disabled={disabled} onChange={(e) => onChange(e.target.checked)} />
      <span className="mv-set-switch" aria-hidden="true" />
      <span className="mv-set-toggle-state">{checked ? t("settings.control.on") : t("settings.control.off")}</span>
    </label>
  );
}

export interface SegmentedOption {
  value: string | number;
  label: ReactNode;
  icon?: ReactNode;
  description?: string;
}

export function Segmented({
  value,
  onChange,
  options,
  disabled,
  ariaLabel,
}: {
  value: unknown;
  onChange: (value: string | number) => void;
  options: readonly SegmentedOption[];
  disabled?: boolean;
  ariaLabel?: string;
}) {
  return (
    <div className="mv-set-seg" role="group" aria-label={ariaLabel}>
      {options.map((o) => {
        const pressed = String(o.value) === String(value);
        return (
          <button
            key={String(o.value)}
            type="button"
            className={pressed ? "mv-set-seg-btn mv-pressed" : "mv-set-seg-btn"}
            aria-pressed={pressed}
            disabled={disabled}
            title={o.description ?? (typeof o.label === "string" ? o.label : undefined)}
            onClick={() => onChange(o.value)}
          >
            {o.icon}
            {o.label}
          </button>
        );
      })}
    </div>
  );
}

/**
 * A number input that holds what is typed and commits on Enter or on leaving the field:
 * clamping each keystroke would turn the "5" of "50" into the minimum before the "0" came.
 */
export function NumberField({
  value,
  onCommit,
  rule,
  disabled,
  unit,
  step,
  spinMin,
  spinMax,
  ariaLabel,
}: {
  value: number;
  onCommit: (value: number) => void;
  rule: NumberRule;
  disabled?: boolean;
  unit?: string;
  step?: number;
  spinMin?: number;
  spinMax?: number;
  ariaLabel: string;
}) {
  const [draft, setDraft] = useState<string | null>(null);
  useEffect(() => setDraft(null), [value]);
  const commit = () => {
    if (draft === null) return;
    const next = commitNumber(draft, rule);
    setDraft(null);
    if (next !== null && next !== value) onCommit(next);
  };
  return (
    <span className="mv-set-number">
      <input
        type="number"
        aria-label={ariaLabel}
        value={draft ?? String(value)}
        min={spinMin ?? rule.min}
        max={spinMax ?? (Number.isFinite(rule.max) ? rule.max : undefined)}
        step={step}
        disabled={disabled}
        data-no-variables=""
        onChange={(e) => setDraft(e.target.value)}
        onBlur={commit}
        onKeyDown={(e) => {
          if (e.key === "Enter") {
            e.preventDefault();
            commit();
          } else if (e.key === "Escape" && draft !== null) {
            e.preventDefault();
            e.stopPropagation();
            setDraft(null);
          }
        }}
      />
      {unit ? <span className="mv-set-unit">{unit}</span> : null}
    </span>
  );
}

export function ReadOnlyField({ value, placeholder, ariaLabel }: { value: string; placeholder?: string; ariaLabel: string }) {
  return (
    <input
      className="mv-set-readonly"
      readOnly
      value={value}
      placeholder={placeholder}
      aria-label={ariaLabel}
      spellCheck={false}
      data-no-variables=""
      onFocus={(e) => e.currentTarget.select()}
    />
  );
}

export interface ActionProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  tone?: "default" | "primary" | "danger";
  icon?: ReactNode;
  ariaLabel?: string;
}

/** The shared button of the full-window pages (settings, workspaces). */
export function Action({ tone = "default", icon, ariaLabel, className, children, type = "button", ...rest }: ActionProps) {
  const classes = ["mv-set-action", `mv-tone-${tone}`];
  if (className) classes.push(className);
  return (
    <button type={type} className={classes.join(" ")} aria-label={ariaLabel ?? rest["aria-label"]} {...rest}>
      {icon}
      {children}
    </button>
  );
}

export function Readout({ tone = "default", mono, title, children, testId }: { tone?: "default" | "muted" | "success" | "warn" | "danger"; mono?: boolean; title?: string; children?: ReactNode; testId?: string }) {
  return (
    <span className={`mv-set-readout mv-tone-${tone}${mono ? " mv-mono" : ""}`} title={title} data-testid={testId}>
      {children}
    </span>
  );
}

export function Note({ tone = "info", children }: { tone?: "info" | "warn"; children?: ReactNode }) {
  return (
    <div className={`mv-set-note mv-tone-${tone}`} data-settings-note="" role="note">
      {children}
    </div>
  );
}

export function Facts({ rows }: { rows: readonly { key: string; value: string; mono?: boolean }[] }) {
  return (
    <dl className="mv-set-facts" data-settings-facts="">
      {rows.map((r) => (
        <div key={r.key} className="mv-set-fact">
          <dt>{r.key}</dt>
          <dd className={r.mono ? "mv-mono" : undefined}>{r.value}</dd>
        </div>
      ))}
    </dl>
  );
}

/** A button that shows a passing state for a while after its work settles. */
export function useFlash(ms: number): [string | null, (state: string) => void] {
  const [state, setState] = useState<string | null>(null);
  useEffect(() => {
    if (state === null) return;
    const timer = setTimeout(() => setState(null), ms);
    return () => clearTimeout(timer);
  }, [state, ms]);
  return [state, setState];
}
