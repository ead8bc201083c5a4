import { ACCENTS, EDITOR_FONT_SIZES, EDITOR_FONTS, setAppSetting, useAppSettings } from "../../appSettings";
import { Dropdown } from "../../Dropdown";
import { Icon } from "../../Icon";
import { useLocale, useT } from "../../i18n/react";
import { localeRow } from "../../i18n/locales";
import { usePerfMode } from "../../perfMode";
import { useTheme, useThemeChoice } from "../../theme";
import { Group, Note, Row, Segmented, Toggle } from "../controls";
import type { PanelProps } from "./types";

export function AppearancePanel(_props: PanelProps) {
  const t = useT();
  const k = (key: string, vars?: Record<string, unknown>) => t(`settings.appearance.${key}`, vars);
  const s = useAppSettings();
  const locale = useLocale();
  const [choice, setChoice] = useThemeChoice();
  const [theme] = useTheme();
  const [turbo, setTurbo] = usePerfMode();
  const accent = ACCENTS.find((a) => a.id === s.accent) ?? ACCENTS[0];
  const fontId = EDITOR_FONTS.some((f) => f.id === s.editorFontFamily) ? s.editorFontFamily : "system";

  return (
    <>
      <Group title={k("groups.theme")} caption={k("groups.themeCaption")}>
        <Row
          label={k("colourTheme.label")}
          hint={
            choice === "system"
              ? k("colourTheme.hintSystem", { resolved: theme === "light" ? k("colourTheme.resolvedLight") : k("colourTheme.resolvedDark") })
              : k("colourTheme.hint")
          }
          keywords={k("colourTheme.keywords")}
        >
          <Segmented
            ariaLabel={k("colourTheme.ariaLabel")}
            value={choice}
            onChange={(v) => setChoice(v as never)}
            options={[
              { value: "dark", label: k("colourTheme.dark"), icon: <Icon.Moon size={13} /> },
              { value: "light", label: k("colourTheme.light"), icon: <Icon.Sun size={13} /> },
              { value: "system", label: k("colourTheme.system") },
            ]}
          />
        </Row>
        <Row label={k("accent.label")} hint={k("accent.hint", { accent: t(accent.labelKey).toLocaleLowerCase(localeRow(locale).tag) })} keywords={k("accent.keywords")}>
          <Dropdown
            ariaLabel={k("accent.ariaLabel")}
            value={accent.id}
            onChange={(v) => setAppSetting("accent", String(v))}
            align="right"
            options={ACCENTS.map((a) => ({ value: a.id, label: t(a.labelKey), icon: <span className="mv-set-swatch" style={{ background: a.swatch }} /> }))}
          />
        </Row>
      </Group>
      <Group title={k("groups.editor")} caption={k("groups.editorCaption")}>
        <Row label={k("turbo.label")} hint={k("turbo.hint")} keywords={k("turbo.keywords")}>
          <Toggle label={k("turbo.label")} checked={turbo} onChange={setTurbo} />
        </Row>
        <Row label={k("plainEditor.label")} hint={turbo ? k("plainEditor.hintTurbo") : k("plainEditor.hint")} keywords={k("plainEditor.keywords")}>
          <Toggle label={k("plainEditor.label")} checked={turbo || s.plainEditor} disabled={turbo} onChange={(v) => setAppSetting("plainEditor", v)} />
        </Row>
        <Row label={k("typeface.label")} hint={k("typeface.hint")} keywords={k("typeface.keywords")}>
          <Dropdown
            ariaLabel={k("typeface.ariaLabel")}
            value={fontId}
            onChange={(v) => setAppSetting("editorFontFamily", String(v))}
            align="right"
            options={EDITOR_FONTS.map((f) => ({ value: f.id, label: f.labelKey ? t(f.labelKey) : f.label }))}
          />
        </Row>
        <Row label={k("textSize.label")} hint={k("textSize.hint")} keywords={k("textSize.keywords")}>
          <Segmented
            ariaLabel={k("textSize.ariaLabel")}
            value={typeof s.editorFontSize === "number" ? s.editorFontSize : 13}
            onChange={(v) => setAppSetting("editorFontSize", Number(v))}
            options={EDITOR_FONT_SIZES.map((n) => ({ value: n, label: String(n) }))}
          />
        </Row>
      </Group>
      <Group title={k("groups.motion")} caption={k("groups.motionCaption")}>
        <Row label={k("reduceMotion.label")} hint={s.reducedMotion === "always" ? k("reduceMotion.hintAlways") : k("reduceMotion.hintAuto")} keywords={k("reduceMotion.keywords")}>
          <Segmented
            ariaLabel={k("reduceMotion.ariaLabel")}
            value={s.reducedMotion === "always" ? "always" : "auto"}
            onChange={(v) => setAppSetting("reducedMotion", String(v))}
            options={[
              { value: "auto", label: k("reduceMotion.auto") },
              { value: "always", label: k("reduceMotion.always") },
            ]}
          />
        </Row>
      </Group>
      <Note tone="warn">{k("splashNote")}</Note>
    </>
  );
}
