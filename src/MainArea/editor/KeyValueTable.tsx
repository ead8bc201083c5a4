// The one table of enabled / key / value / remove rows that Params and Headers share. It
// only shows rows and reports edits; its caller owns the rows.
import type { KeyboardEvent, ReactNode } from "react";
import { Icon } from "../../Icon";
import { useT } from "../../i18n/react";
import { VarField } from "../../variables/VarField";
import { isEnabled, rowCountText } from "./params";

export interface KvRow {
  id: string;
  key?: string;
  value?: string;
  enabled?: boolean;
}

export interface KeyValueTableProps {
  rows: readonly KvRow[];
  varField: string;
  keyHead?: string;
  valueHead?: string;
  keyPlaceholder?: string;
  valuePlaceholder?: string;
  addLabel?: string;
  emptyText?: string;
  toolbar?: ReactNode;
  onChange: (id: string, field: "enabled" | "key" | "value", value: string | boolean) => void;
  onAdd: () => void;
  onRemove: (id: string) => void;
  testId?: string;
}

export function CheckCell({ on, label, onToggle }: { on: boolean; label: string; onToggle: (on: boolean) => void }) {
  return (
    <td className="mv-kv-check">
      <input type="checkbox" checked={on} aria-label={label} onChange={(e) => onToggle(e.target.checked)} />
    </td>
  );
}

export function RemoveCell({ label, onRemove }: { label: string; onRemove: () => void }) {
  return (
    <td className="mv-kv-remove">
      <button type="button" className="mv-icon-btn" aria-label={label} onClick={onRemove}>
        <Icon.Trash width={13} height={13} aria-hidden="true" />
      </button>
    </td>
  );
}

export function AddRowButton({ label, onAdd }: { label: string; onAdd: () => void }) {
  return (
    <button type="button" className="mv-kv-add" onClick={onAdd}>
      <Icon.Plus width={12} height={12} aria-hidden="true" />
      {label}
    </button>
  );
}

// Enter leaves the cell; the edit is already stored.
const leave = (event: KeyboardEvent<HTMLDivElement>) => {
  event.preventDefault();
  event.currentTarget.blur();
};

export function KeyValueTable(props: KeyValueTableProps) {
  const t = useT();
  const { rows, varField, toolbar, onChange, onAdd, onRemove } = props;
  const keyHead = props.keyHead ?? t("main.kv.key");
  const valueHead = props.valueHead ?? t("main.kv.value");
  return (
    <div className="mv-kv" data-testid={props.testId}>
      {toolbar || rows.length > 0 ? (
        <div className="mv-kv-head">
          {toolbar}
          <span className="mv-kv-grow" />
          {rows.length > 0 ? <span className="mv-kv-count">{rowCountText(rows)}</span> : null}
        </div>
      ) : null}
      <table className="mv-kv-table">
        <thead>
          <tr>
            <th className="mv-kv-check" />
            <th>{keyHead}</th>
            <th>{valueHead}</th>
            <th className="mv-kv-remove" />
          </tr>
        </thead>
        <tbody>
          {rows.length === 0 ? (
            <tr>
              <td colSpan={4} className="mv-kv-empty">
                {props.emptyText ?? t("main.kv.empty")}
              </td>
            </tr>
          ) : (
            rows.map((row) => {
              const name = row.key ?? "";
              return (
                <tr key={row.id} className={isEnabled(row) ? undefined : "is-off"} data-row-id={row.id}>
                  <CheckCell on={isEnabled(row)} label={name ? t("main.kv.sendRow", { name }) : t("main.kv.sendThisRow")} onToggle={(on) => onChange(row.id, "enabled", on)} />
                  <td>
                    <VarField className="mv-kv-field" value={name} varField={varField} placeholder={props.keyPlaceholder ?? t("main.kv.key")} onChange={(v) => onChange(row.id, "key", v)} onEnter={leave} />
                  </td>
                  <td>
                    <VarField className="mv-kv-field" value={row.value ?? ""} varField={varField} placeholder={props.valuePlaceholder ?? t("main.kv.value")} onChange={(v) => onChange(row.id, "value", v)} onEnter={leave} />
                  </td>
                  <RemoveCell label={name ? t("main.kv.removeRow", { name }) : t("main.kv.removeThisRow")} onRemove={() => onRemove(row.id)} />
                </tr>
              );
            })
          )}
        </tbody>
      </table>
      <AddRowButton label={props.addLabel ?? t("main.kv.addRow")} onAdd={onAdd} />
    </div>
  );
}
