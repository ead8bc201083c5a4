import { Fragment } from "react";
import { useT } from "../../i18n/react";
import { Group, Note } from "../controls";
import { useSettingsQuery } from "../search";
import type { PanelProps } from "./types";

export function primaryKey(platform: string = typeof navigator !== "undefined" ? navigator.platform || "" : ""): "Cmd" | "Ctrl" {
  return /Mac|iPhone|iPad/.test(platform) ? "Cmd" : "Ctrl";
}

interface KeyRow {
  id: string;
  /** A literal combination, or a catalogue key for a named gesture. */
  keys: string;
  comboKey?: boolean;
}

const GROUPS: readonly { id: string; rows: readonly KeyRow[] }[] = [
  { id: "tabs", rows: [{ id: "closeTab", keys: "PRIMARY+W" }, { id: "middleClick", keys: "middleClick", comboKey: true }] },
  { id: "search", rows: [{ id: "focusSearch", keys: "PRIMARY+F" }, { id: "focusSearchAnywhere", keys: "PRIMARY+Shift+F" }] },
  {
    id: "fields",
    rows: [
      { id: "undo", keys: "PRIMARY+Z" },
      { id: "redo", keys: "PRIMARY+Shift+Z" },
      { id: "insertVariable", keys: "spaceN", comboKey: true },
      { id: "leaveCell", keys: "enter", comboKey: true },
    ],
  },
  { id: "everywhere", rows: [{ id: "openSettings", keys: "PRIMARY+," }, { id: "escape", keys: "escape", comboKey: true }] },
];

// Split at each "+" that joins two parts, so the comma of PRIMARY+, stays a cap of its own.
function caps(combo: string): string[] {
  return combo.split(/\+(?=.)/);
}

export function ShortcutsPanel(_props: PanelProps) {
  const t = useT();
  const query = useSettingsQuery().trim().toLowerCase();
  const primary = primaryKey();
  const text = (key: string, vars?: Record<string, unknown>) => {
    const full = `settings.shortcuts.${key}`;
    const value = t(full, vars);
    return value === full ? "" : value;
  };
  return (
    <>
      {GROUPS.map((group) => {
        const rows = group.rows
          .map((row) => {
            const keys = row.comboKey ? text(`combo.${row.keys}`) : row.keys.replace("PRIMARY", primary);
            const what = text(`${row.id}.what`);
            const note = text(`${row.id}.note`, { key: primary });
            return { row, keys, what, note };
          })
          .filter(({ keys, what, note }) => !query || [keys, what, note].join(" ").toLowerCase().includes(query));
        return (
          <Group key={group.id} title={text(`groups.${group.id}`)}>
            {rows.length > 0 ? (
              <table className="mv-set-keys">
                <tbody>
                  {rows.map(({ row, keys, what, note }) => (
                    <tr key={row.id} data-key-row="">
                      <td>
                        {row.comboKey ? (
                          <kbd>{keys}</kbd>
                        ) : (
                          caps(keys).map((cap, i) => (
                            <Fragment key={i}>
                              <kbd>{cap}</kbd>
                            </Fragment>
                          ))
                        )}
                      </td>
                      <td>
                        <div>{what}</div>
                        {note ? <div className="mv-set-key-note">{note}</div> : null}
                      </td>
                    </tr>
                  ))}
                </tbody>
              </table>
            ) : null}
          </Group>
        );
      })}
      <Note>{t("settings.shortcuts.note")}</Note>
    </>
  );
}
