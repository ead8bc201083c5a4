import { setAppSetting, useAppSettings } from "../../appSettings";
import { Dropdown } from "../../Dropdown";
import { Icon } from "../../Icon";
import { formatNumber } from "../../i18n/format";
import { useT } from "../../i18n/react";
import { Action, Group, Note, NumberField, Row, Toggle } from "../controls";
import type { PanelProps } from "./types";

interface HeaderRow {
  key: string;
  value: string;
  enabled: boolean;
}

function headerRows(stored: unknown): HeaderRow[] {
  if (!Array.isArray(stored)) return [];
  return stored.map((r) => {
    const row = r && typeof r === "object" ? (r as Record<string, unknown>) : {};
    return {
      key: typeof row.key === "string" ? row.key : "",
      value: row.value == null ? "" : String(row.value),
      enabled: row.enabled !== false,
    };
  });
}

const num = (v: unknown, fallback: number) => (typeof v === "number" && Number.isFinite(v) ? v : fallback);

export function RequestsPanel(_props: PanelProps) {
  const t = useT();
  const k = (key: string, vars?: Record<string, unknown>) => t(`settings.requests.${key}`, vars);
  const s = useAppSettings();
  const headers = headerRows(s.reqDefaultHeaders);
  const writeHeaders = (next: HeaderRow[]) => setAppSetting("reqDefaultHeaders", next);
  const patch = (i: number, fields: Partial<HeaderRow>) => writeHeaders(headers.map((h, j) => (j === i ? { ...h, ...fields } : h)));
  const timeoutMs = num(s.reqTimeoutMs, 30000);
  const maxMb = num(s.reqMaxResponseMb, 256);

  return (
    <>
      <Group title={k("groups.everySend")} caption={k("groups.everySendCaption")}>
        <Row
          label={k("timeout.label")}
          hint={s.reqTimeoutEnabled ? k("timeout.hintOn", { ms: formatNumber(timeoutMs) }) : k("timeout.hintOff")}
          keywords={k("timeout.keywords")}
        >
          <Toggle label={k("timeout.ariaLabel")} checked={s.reqTimeoutEnabled} onChange={(v) => setAppSetting("reqTimeoutEnabled", v)} />
        </Row>
        {s.reqTimeoutEnabled ? (
          <Row label={k("timeoutAfter.label")} hint={k("timeoutAfter.hint")} keywords={k("timeout.keywords")}>
            <NumberField
              ariaLabel={k("timeoutAfter.ariaLabel")}
              value={timeoutMs}
              rule={{ min: 1, max: Number.POSITIVE_INFINITY, empty: 1 }}
              spinMin={100}
              step={500}
              unit="ms"
              onCommit={(v) => setAppSetting("reqTimeoutMs", v)}
            />
          </Row>
        ) : null}
        <Row
          label={k("sizeLimit.label")}
          hint={s.reqMaxResponseEnabled ? k("sizeLimit.hintOn", { mb: formatNumber(maxMb) }) : k("sizeLimit.hintOff")}
          keywords={k("sizeLimit.keywords")}
        >
          <Toggle label={k("sizeLimit.ariaLabel")} checked={s.reqMaxResponseEnabled} onChange={(v) => setAppSetting("reqMaxResponseEnabled", v)} />
        </Row>
        {s.reqMaxResponseEnabled ? (
          <Row label={k("stopAfter.label")} hint={maxMb > 512 ? k("stopAfter.hintOver") : undefined} keywords={k("sizeLimit.keywords")}>
            <NumberField
              ariaLabel={k("sizeLimit.ariaLabel")}
              value={maxMb}
              rule={{ min: 1, max: 4096, empty: 1 }}
              step={64}
              unit={t("common.unit.mb")}
              onCommit={(v) => setAppSetting("reqMaxResponseMb", v)}
            />
          </Row>
        ) : null}
      </Group>
      <Group title={k("groups.newRequests")} caption={k("groups.newRequestsCaption")}>
        <Row label={k("redirects.label")} hint={k("redirects.hint")} keywords={k("redirects.keywords")}>
          <Toggle label={k("redirects.ariaLabel")} checked={s.reqFollowRedirects} onChange={(v) => setAppSetting("reqFollowRedirects", v)} />
        </Row>
        <Row label={k("maxRedirects.label")} hint={k("maxRedirects.hint")} keywords={k("maxRedirects.keywords")}>
          <NumberField
            ariaLabel={k("maxRedirects.ariaLabel")}
            value={num(s.reqMaxRedirects, 10)}
            rule={{ min: 1, max: 50, empty: 1 }}
            onCommit={(v) => setAppSetting("reqMaxRedirects", v)}
          />
        </Row>
        <Row label={k("cookieJar.label")} hint={k("cookieJar.hint")} keywords={k("cookieJar.keywords")}>
          <Toggle label={k("cookieJar.ariaLabel")} checked={s.reqCookieJar} onChange={(v) => setAppSetting("reqCookieJar", v)} />
        </Row>
      </Group>
      <Group title={k("groups.headers")} caption={k("groups.headersCaption")}>
        {headers.map((h, i) => (
          <Row key={i} label={h.key || k("headers.newHeader")} hint={h.key ? undefined : k("headers.unnamedHint")} keywords={k("headers.keywords")} stacked>
            <input
              className="mv-set-text"
              style={{ flex: "1 1 33%" }}
              value={h.key}
              placeholder={k("headers.name")}
              aria-label={k("headers.name")}
              spellCheck={false}
              data-no-variables=""
              onChange={(e) => patch(i, { key: e.target.value })}
            />
            <input
              className="mv-set-text"
              style={{ flex: "2 1 50%" }}
              value={h.value}
              placeholder={k("headers.value")}
              aria-label={k("headers.valueLabel")}
              spellCheck={false}
              data-no-variables=""
              onChange={(e) => patch(i, { value: e.target.value })}
            />
            <Toggle label={k("headers.send", { name: h.key || k("headers.thisHeader") })} checked={h.enabled} onChange={(v) => patch(i, { enabled: v })} />
            <Action tone="danger" title={k("headers.remove")} ariaLabel={k("headers.remove")} onClick={() => writeHeaders(headers.filter((_, j) => j !== i))}>
              <Icon.Trash size={13} />
            </Action>
          </Row>
        ))}
        <Row label={k("headers.addLabel")} hint={k("headers.addHint")} keywords={k("headers.addKeywords")}>
          <Action onClick={() => writeHeaders([...headers, { key: "", value: "", enabled: true }])}>{k("headers.add")}</Action>
        </Row>
      </Group>
      <Group title={k("groups.tls")} caption={k("groups.tlsCaption")}>
        <Row label={k("tls.label")} hint={k("tls.hint")} keywords={k("tls.keywords")}>
          <Dropdown ariaLabel={k("tls.label")} disabled value="always" options={[{ value: "always", label: k("tls.always") }]} align="right" />
        </Row>
      </Group>
      <Note tone="warn">{k("tls.note")}</Note>
    </>
  );
}
