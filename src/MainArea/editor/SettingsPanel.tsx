// The Settings sub-tab: five network controls that apply to this request only.
import { useState, type ReactNode } from "react";
import { formatNumber } from "../../i18n/format";
import { useT } from "../../i18n/react";
import type { EditorProps } from "./ParamsEditor";
import { DEFAULT_RESPONSE_LIMIT_MB, hopsFromText, settingsView, sizeMbFromText, sizeSwitchPatch, timeoutFromText, timeoutSwitchPatch } from "./settings";

// Writes on every keystroke but shows what is typed while focused: clearing the field to
// type 500 stores 1 for a moment, and the field must not turn that into 1500.
function TypedNumber(props: { value: number; parse: (text: string) => number; write: (n: number) => void; min: number; max?: number; step?: number; label: string; testId: string }) {
  const [typed, setTyped] = useState<string | null>(null);
  return (
    <input
      type="number"
      className="mv-set-number"
      aria-label={props.label}
      min={props.min}
      max={props.max}
      step={props.step}
      value={typed ?? String(props.value)}
      data-testid={props.testId}
      onFocus={() => setTyped(String(props.value))}
      onBlur={() => setTyped(null)}
      onChange={(e) => {
        setTyped(e.target.value);
        props.write(props.parse(e.target.value));
      }}
    />
  );
}

function Switch({ on, label, onToggle, testId }: { on: boolean; label: string; onToggle: (next: boolean) => void; testId: string }) {
  const t = useT();
  return (
    <label className="mv-set-switch">
      <input type="checkbox" role="switch" checked={on} aria-label={label} onChange={(e) => onToggle(e.target.checked)} data-testid={testId} />
      <span className="mv-set-track" aria-hidden="true" />
      <span className="mv-set-state">{on ? t("main.requestSettings.on") : t("main.requestSettings.off")}</span>
    </label>
  );
}

function Group({ label, children, hint }: { label: string; children: ReactNode; hint: ReactNode }) {
  return (
    <section className="mv-set-group">
      <div className="mv-set-row">
        <span className="mv-set-label">{label}</span>
        {children}
      </div>
      <p className="mv-set-hint">{hint}</p>
    </section>
  );
}

export function SettingsPanel({ request, updateNode }: EditorProps) {
  const t = useT();
  const v = settingsView(request);
  const write = (patch: Record<string, unknown>) => updateNode(request.id, patch);
  const sub = (label: string, field: ReactNode, unit?: string) => (
    <span className="mv-set-sub">
      <span className="mv-set-sublabel">{label}</span>
      {field}
      {unit ? <span className="mv-set-unit">{unit}</span> : null}
    </span>
  );
  return (
    <div className="mv-settings" data-testid="settings-panel">
      <Group
        label={t("main.requestSettings.timeout")}
        hint={v.timeoutEnabled ? t("main.requestSettings.timeoutOn", { ms: formatNumber(v.timeoutMs) }) : t("main.requestSettings.timeoutOff")}
      >
        <Switch on={v.timeoutEnabled} label={t("main.requestSettings.timeout")} onToggle={(on) => write(timeoutSwitchPatch(request, on))} testId="set-timeout" />
        {v.timeoutEnabled
          ? sub(t("main.requestSettings.maxWait"), <TypedNumber value={v.timeoutMs} parse={timeoutFromText} write={(n) => write({ timeoutMs: n })} min={100} step={100} label={t("main.requestSettings.maxWait")} testId="set-timeout-ms" />, "ms")
          : null}
      </Group>
      <Group
        label={t("main.requestSettings.redirects")}
        hint={v.followRedirects ? t("main.requestSettings.redirectsOn", { hops: formatNumber(v.maxRedirects) }) : t("main.requestSettings.redirectsOff")}
      >
        <Switch on={v.followRedirects} label={t("main.requestSettings.redirects")} onToggle={(on) => write({ followRedirects: on })} testId="set-redirects" />
        {v.followRedirects
          ? sub(t("main.requestSettings.maxHops"), <TypedNumber value={v.maxRedirects} parse={hopsFromText} write={(n) => write({ maxRedirects: n })} min={1} max={50} label={t("main.requestSettings.maxHops")} testId="set-hops" />)
          : null}
      </Group>
      <Group label={t("main.requestSettings.cookieJar")} hint={v.enableCookieJar ? t("main.requestSettings.cookieJarOn") : t("main.requestSettings.cookieJarOff")}>
        <Switch on={v.enableCookieJar} label={t("main.requestSettings.cookieJar")} onToggle={(on) => write({ enableCookieJar: on })} testId="set-cookies" />
      </Group>
      <Group label={t("main.requestSettings.tls")} hint={v.verifyTls ? t("main.requestSettings.tlsOn") : t("main.requestSettings.tlsOff")}>
        <Switch on={v.verifyTls} label={t("main.requestSettings.tls")} onToggle={(on) => write({ insecureSsl: !on })} testId="set-tls" />
      </Group>
      <Group
        label={t("main.requestSettings.sizeLimit")}
        hint={
          v.maxResponseEnabled
            ? t("main.requestSettings.sizeOn", { mb: formatNumber(v.maxResponseMb) }) + (v.sizeWarning ? t("main.requestSettings.sizeHuge") : "")
            : t("main.requestSettings.sizeOff", { mb: formatNumber(DEFAULT_RESPONSE_LIMIT_MB) })
        }
      >
        <Switch on={v.maxResponseEnabled} label={t("main.requestSettings.sizeLimit")} onToggle={(on) => write(sizeSwitchPatch(request, on))} testId="set-size" />
        {v.maxResponseEnabled
          ? sub(t("main.requestSettings.stopAfter"), <TypedNumber value={v.maxResponseMb} parse={sizeMbFromText} write={(n) => write({ maxResponseMb: n })} min={1} max={4096} step={64} label={t("main.requestSettings.stopAfter")} testId="set-size-mb" />, t("common.unit.mb"))
          : null}
      </Group>
    </div>
  );
}
