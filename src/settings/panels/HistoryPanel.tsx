import { useEffect, useState } from "react";
import { setAppSetting, useAppSettings } from "../../appSettings";
import { formatNumber } from "../../i18n/format";
import { T, useT } from "../../i18n/react";
import { approxSize } from "../../MainArea/responseFormat";
import { clearRequestHistory, HISTORY_EVENT, loadRequestHistory, MAX_ENTRIES } from "../../requestHistoryStorage";
import { Action, Group, Note, NumberField, Readout, Row, Toggle, useFlash } from "../controls";
import type { PanelProps } from "./types";

const num = (v: unknown, fallback: number) => (typeof v === "number" && Number.isFinite(v) ? v : fallback);

// The database keeps the newest 500 rows whatever is asked here, so a larger cap would
// keep entries in memory that vanish at the next start.
export const MAX_ENTRIES_RULE = { min: 10, max: MAX_ENTRIES, empty: 10 };

function useHistoryCount(): number {
  const [count, setCount] = useState(() => loadRequestHistory().length);
  useEffect(() => {
    const on = () => setCount(loadRequestHistory().length);
    on();
    window.addEventListener(HISTORY_EVENT, on);
    return () => window.removeEventListener(HISTORY_EVENT, on);
  }, []);
  return count;
}

export function HistoryPanel({ onOpenHistory }: PanelProps) {
  const t = useT();
  const k = (key: string, vars?: Record<string, unknown>) => t(`settings.history.${key}`, vars);
  const s = useAppSettings();
  const count = useHistoryCount();
  const [confirming, setConfirming] = useState(false);
  const [clearFailed, setClearFailed] = useState(false);
  const [cleared, flashCleared] = useFlash(2000);
  const days = num(s.historyRetentionDays, 0);

  return (
    <>
      <Group title={k("groups.log")} caption={k("groups.logCaption")}>
        <Row label={k("record.label")} hint={s.historyEnabled ? k("record.hintOn") : k("record.hintOff")} keywords={k("record.keywords")}>
          <Toggle label={k("record.label")} checked={s.historyEnabled} onChange={(v) => setAppSetting("historyEnabled", v)} />
        </Row>
        <Row label={k("count.label")} keywords={k("count.keywords")}>
          <Readout tone={count === 0 ? "muted" : "default"} testId="settings-history-count">
            {formatNumber(count)}
          </Readout>
        </Row>
        <Row label={k("open.label")} hint={k("open.hint")} keywords={k("open.keywords")}>
          <Action disabled={!onOpenHistory} onClick={onOpenHistory}>
            {k("open.action")}
          </Action>
        </Row>
        <Row
          label={k("clear.label")}
          hint={
            clearFailed ? (
              <span className="mv-tone-danger-text" role="alert" data-testid="settings-history-clear-failed">
                {k("clear.failed")}
              </span>
            ) : (
              k("clear.hint")
            )
          }
          keywords={k("clear.keywords")}
        >
          {cleared ? (
            <Action tone="primary" disabled>
              {k("clear.done")}
            </Action>
          ) : confirming ? (
            <>
              <Action
                tone="danger"
                onClick={() => {
                  setConfirming(false);
                  void clearRequestHistory().then((ok) => {
                    // "Cleared" only once the database has cleared; otherwise the entries are back.
                    setClearFailed(!ok);
                    if (ok) flashCleared("done");
                  });
                }}
              >
                {k("clear.confirm", { count: formatNumber(count) })}
              </Action>
              <Action onClick={() => setConfirming(false)}>{t("common.action.cancel")}</Action>
            </>
          ) : (
            <Action
              tone="danger"
              disabled={count === 0}
              onClick={() => {
                setClearFailed(false);
                setConfirming(true);
              }}
            >
              {k("clear.action")}
            </Action>
          )}
        </Row>
      </Group>
      <Group title={k("groups.limits")} caption={k("groups.limitsCaption")}>
        <Row label={k("maxEntries.label")} hint={k("maxEntries.hint", { max: formatNumber(MAX_ENTRIES) })} keywords={k("maxEntries.keywords")}>
          <NumberField ariaLabel={k("maxEntries.label")} value={Math.min(num(s.historyMaxEntries, 500), MAX_ENTRIES)} rule={MAX_ENTRIES_RULE} step={50} onCommit={(v) => setAppSetting("historyMaxEntries", v)} />
        </Row>
        <Row label={k("bodyKept.label")} hint={k("bodyKept.hint", { size: approxSize(num(s.historyBodyKb, 64) * 1024) })} keywords={k("bodyKept.keywords")}>
          <NumberField ariaLabel={k("bodyKept.label")} value={num(s.historyBodyKb, 64)} rule={{ min: 1, max: 4096, empty: 1 }} step={16} unit={t("common.unit.kb")} onCommit={(v) => setAppSetting("historyBodyKb", v)} />
        </Row>
        <Row label={k("sseLines.label")} hint={k("sseLines.hint")} keywords={k("sseLines.keywords")}>
          <NumberField ariaLabel={k("sseLines.label")} value={num(s.historySseLines, 200)} rule={{ min: 10, max: 5000, empty: 10 }} step={50} unit={k("sseLines.unit")} onCommit={(v) => setAppSetting("historySseLines", v)} />
        </Row>
        <Row label={k("retention.label")} hint={days > 0 ? k("retention.hintOn", { days: formatNumber(days) }) : k("retention.hintOff")} keywords={k("retention.keywords")}>
          <NumberField
            ariaLabel={k("retention.label")}
            value={days}
            rule={{ min: 0, max: 3650, empty: 0 }}
            unit={days > 0 ? k("retention.unitDays") : k("retention.unitOff")}
            onCommit={(v) => setAppSetting("historyRetentionDays", v)}
          />
        </Row>
      </Group>
      <Group title={k("groups.never")} caption={k("groups.neverCaption")}>
        <Note tone="warn">
          <T k="settings.history.never.note" v={{ symbolic: <strong>{k("never.symbolicWord")}</strong>, token: <code>{"{{token}}"}</code> }} />
        </Note>
      </Group>
    </>
  );
}
