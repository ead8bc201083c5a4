import { useState } from "react";
import { setAppSetting, useAppSettings } from "../../appSettings";
import { Dropdown } from "../../Dropdown";
import { useT } from "../../i18n/react";
import { approxSize, HIGHLIGHT_LIMIT_OPTIONS } from "../../MainArea/responseFormat";
import { readPref, writePref } from "../../prefs";
import { Group, Note, NumberField, Row, Segmented, Toggle } from "../controls";
import type { PanelProps } from "./types";

const num = (v: unknown, fallback: number) => (typeof v === "number" && Number.isFinite(v) && v !== 0 ? v : fallback);
export const SKELETON_RULE = { min: 16, max: 8192, empty: 16 };

export function ResponsePanel(_props: PanelProps) {
  const t = useT();
  const k = (key: string, vars?: Record<string, unknown>) => t(`settings.response.${key}`, vars);
  const s = useAppSettings();
  // Not an application setting: the viewer reads it when it next opens a response.
  const [limit, setLimit] = useState(() => readPref("highlightLimit"));
  const option = HIGHLIGHT_LIMIT_OPTIONS.find((o) => o.value === limit) ?? HIGHLIGHT_LIMIT_OPTIONS[2];

  return (
    <>
      <Group title={k("groups.arrival")} caption={k("groups.arrivalCaption")}>
        <Row label={k("defaultView.label")} hint={k("defaultView.hint")} keywords={k("defaultView.keywords")}>
          <Segmented
            ariaLabel={k("defaultView.ariaLabel")}
            value={s.respDefaultView}
            onChange={(v) => setAppSetting("respDefaultView", String(v))}
            options={[
              { value: "preview", label: k("defaultView.preview") },
              { value: "pretty", label: k("defaultView.pretty") },
              { value: "raw", label: k("defaultView.raw") },
            ]}
          />
        </Row>
        <Row label={k("formatLimit.label")} hint={k("formatLimit.hint")} keywords={k("formatLimit.keywords")}>
          <NumberField ariaLabel={k("formatLimit.label")} value={num(s.respFormatLimitMb, 2)} rule={{ min: 1, max: 512, empty: 1 }} unit={t("common.unit.mb")} onCommit={(v) => setAppSetting("respFormatLimitMb", v)} />
        </Row>
      </Group>
      <Group title={k("groups.highlight")} caption={k("groups.highlightCaption")}>
        <Row
          label={k("highlightLimit.label")}
          hint={
            <>
              {t(option.descriptionKey)} <em>{k("highlightLimit.next")}</em>
            </>
          }
          keywords={k("highlightLimit.keywords")}
        >
          <Dropdown
            ariaLabel={k("highlightLimit.label")}
            value={option.value}
            align="right"
            onChange={(v) => {
              setLimit(String(v));
              writePref("highlightLimit", String(v));
            }}
            options={HIGHLIGHT_LIMIT_OPTIONS.map((o) => ({ value: o.value, label: t(o.labelKey), description: t(o.descriptionKey) }))}
          />
        </Row>
      </Group>
      <Note>{k("highlightLimit.note")}</Note>
      <Group title={k("groups.layout")} caption={k("groups.layoutCaption")}>
        <Row label={k("wrap.label")} hint={k("wrap.hint")} keywords={k("wrap.keywords")}>
          <Toggle label={k("wrap.label")} checked={s.respWrap} onChange={(v) => setAppSetting("respWrap", v)} />
        </Row>
        <Row label={k("lineNumbers.label")} hint={k("lineNumbers.hint")} keywords={k("lineNumbers.keywords")}>
          <Toggle label={k("lineNumbers.label")} checked={s.respLineNumbers} onChange={(v) => setAppSetting("respLineNumbers", v)} />
        </Row>
      </Group>
      <Group title={k("groups.copying")} caption={k("groups.copyingCaption")}>
        <Row label={k("copyLimit.label")} hint={k("copyLimit.hint")} keywords={k("copyLimit.keywords")}>
          <NumberField ariaLabel={k("copyLimit.label")} value={num(s.respCopyLimitMb, 16)} rule={{ min: 1, max: 512, empty: 1 }} unit={t("common.unit.mb")} onCommit={(v) => setAppSetting("respCopyLimitMb", v)} />
        </Row>
        <SkeletonRow />
      </Group>
    </>
  );
}

export function SkeletonRow() {
  const t = useT();
  const s = useAppSettings();
  const kb = num(s.skeletonThresholdKb, 512);
  return (
    <Row label={t("settings.response.skeleton.label")} hint={t("settings.response.skeleton.hint", { size: approxSize(kb * 1024) })} keywords={t("settings.response.skeleton.keywords")}>
      <NumberField
        ariaLabel={t("settings.response.skeleton.label")}
        value={kb}
        rule={SKELETON_RULE}
        spinMin={64}
        step={64}
        unit={t("common.unit.kb")}
        onCommit={(v) => setAppSetting("skeletonThresholdKb", v)}
      />
    </Row>
  );
}
