import { useMemo, useState } from "react";
import { setAppSetting, useAppSettings } from "../../appSettings";
import { formatNumber } from "../../i18n/format";
import { T, useT } from "../../i18n/react";
import { removePref } from "../../prefs";
import { readGlobalsMirror } from "../../variables/globalsMirror";
import { useVariables, type VariablesValue } from "../../variables/VariablesContext";
import { useApi } from "../../connection/services";
import { Action, Group, Note, Readout, Row, Toggle } from "../controls";
import { strandedGlobals, type StrandedGlobal } from "../logic";
import type { PanelProps } from "./types";

/**
 * Adds every stranded entry to the globals, each on the list the previous one produced,
 * then drops the retired key. Answers how many were added.
 */
export function recoverStranded(vars: Pick<VariablesValue, "globals" | "writeGlobals">, stranded: readonly StrandedGlobal[]): number {
  let list: unknown[] = [...vars.globals];
  for (const entry of stranded) {
    const at = list.findIndex((v) => (v as { name?: unknown }).name === entry.name);
    if (at >= 0) list = list.map((v, i) => (i === at ? { ...(v as object), value: entry.value } : v));
    else list = [...list, { name: entry.name, value: entry.value }];
  }
  vars.writeGlobals(list);
  removePref("globalsFallback");
  removePref("globalsFallbackWorkspace");
  return stranded.length;
}

export function VariablesPanel({ onOpenVariables }: PanelProps) {
  const t = useT();
  const k = (key: string, vars?: Record<string, unknown>) => t(`settings.variables.${key}`, vars);
  const s = useAppSettings();
  const vars = useVariables();
  const api = useApi();
  const [recovered, setRecovered] = useState<number | null>(null);
  const globals = vars?.globals ?? [];
  // Only a mirror of this workspace (or an untagged one an older build left) is offered.
  const stranded = useMemo(() => strandedGlobals(readGlobalsMirror(api.localWorkspaceId || null), globals), [globals, api.localWorkspaceId]);

  return (
    <>
      <Group title={k("groups.yours")} caption={k("groups.yoursCaption")}>
        <Row label={k("defined.label")} keywords={k("defined.keywords")}>
          <Readout>{formatNumber(vars?.allVariables.length ?? 0)}</Readout>
        </Row>
        <Row label={k("globals.label")} keywords={k("globals.keywords")}>
          <Readout>{formatNumber(globals.length)}</Readout>
        </Row>
        <Row label={k("manage.label")} hint={k("manage.hint")} keywords={k("manage.keywords")}>
          <Action tone="primary" disabled={!onOpenVariables} onClick={onOpenVariables}>
            {k("manage.action")}
          </Action>
        </Row>
      </Group>
      <Group title={k("groups.behaviour")} caption={k("groups.behaviourCaption")}>
        <Row label={k("warn.label")} hint={s.warnUnresolved ? k("warn.hintOn") : k("warn.hintOff")} keywords={k("warn.keywords")}>
          <Toggle label={k("warn.label")} checked={s.warnUnresolved} onChange={(v) => setAppSetting("warnUnresolved", v)} />
        </Row>
      </Group>
      <Note>
        <T k="settings.variables.spacingNote" v={{ spaced: <code>{"{{ name }}"}</code>, tight: <code>{"{{name}}"}</code> }} />
      </Note>
      <Group title={k("groups.repair")} caption={k("groups.repairCaption")}>
        <Row
          label={k("recover.label")}
          hint={
            recovered !== null
              ? k("recover.hintDone", { count: formatNumber(recovered) })
              : stranded.length > 0
                ? t("settings.variables.recover.hintStranded", { count: stranded.length })
                : k("recover.hintNone")
          }
          keywords={k("recover.keywords")}
        >
          {recovered !== null ? (
            <Action disabled>{k("recover.done")}</Action>
          ) : stranded.length > 0 && vars ? (
            <Action tone="primary" onClick={() => setRecovered(recoverStranded(vars, stranded))}>
              {k("recover.action", { count: formatNumber(stranded.length) })}
            </Action>
          ) : (
            <Action disabled>{k("recover.idle")}</Action>
          )}
        </Row>
      </Group>
    </>
  );
}
