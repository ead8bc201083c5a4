import { useSyncExternalStore } from "react";
import { setAppSetting, useAppSettings } from "../../appSettings";
import { formatDate, formatNumber } from "../../i18n/format";
import { T, useT } from "../../i18n/react";
import { getSyncState, SYNC_FAILED } from "../../persistence/syncStore";
import { usePerfMode } from "../../perfMode";
import { bootLineText, getBootTimeline } from "../../splash/bootStatus";
import { DURATION as SPLASH_MS } from "../../splash/timeline";
import { useWorkspaceStore } from "../../workspace/useWorkspace";
import { Group, Note, NumberField, Readout, Row, Toggle } from "../controls";
import { countNodes, NODE_TRIPWIRE } from "../logic";
import { SkeletonRow } from "./ResponsePanel";
import type { PanelProps } from "./types";

function useNodeCount(): number {
  const store = useWorkspaceStore();
  const version = useSyncExternalStore(store.subscribeAny, store.getVersion, store.getVersion);
  void version;
  return countNodes(store);
}

export function PerformancePanel(_props: PanelProps) {
  const t = useT();
  const k = (key: string, vars?: Record<string, unknown>) => t(`settings.performance.${key}`, vars);
  const s = useAppSettings();
  const [turbo, setTurbo] = usePerfMode();
  const nodes = useNodeCount();
  const sync = getSyncState();
  const timeline = getBootTimeline();
  const ready = timeline.find((row) => row.phase === "ready");
  const over = nodes > NODE_TRIPWIRE;
  const limit = formatNumber(NODE_TRIPWIRE);
  const failed = sync.status === SYNC_FAILED;

  return (
    <>
      <Group title={k("groups.modes")} caption={k("groups.modesCaption")}>
        <Row label={k("turbo.label")} hint={k("turbo.hint")} keywords={k("turbo.keywords")}>
          <Toggle label={k("turbo.label")} checked={turbo} onChange={setTurbo} />
        </Row>
      </Group>
      <Group title={k("groups.timing")} caption={k("groups.timingCaption")}>
        <Row label={k("debounce.label")} hint={k("debounce.hint")} keywords={k("debounce.keywords")}>
          <NumberField
            ariaLabel={k("debounce.label")}
            value={typeof s.saveDebounceMs === "number" ? s.saveDebounceMs : 400}
            rule={{ min: 100, max: 5000, empty: 100 }}
            step={100}
            unit="ms"
            onCommit={(v) => setAppSetting("saveDebounceMs", v)}
          />
        </Row>
        <SkeletonRow />
      </Group>
      <Group title={k("groups.workspace")} caption={k("groups.workspaceCaption")}>
        <Row label={k("nodes.label")} hint={over ? k("nodes.hintOver", { limit }) : k("nodes.hint", { limit })} keywords={k("nodes.keywords")}>
          <Readout mono tone={over ? "warn" : "success"} testId="settings-node-count">
            {formatNumber(nodes)} / {limit}
          </Readout>
        </Row>
        <Row label={k("lastSave.label")} hint={failed ? k("lastSave.hintFailed", { error: sync.lastSyncError ?? "" }) : k("lastSave.hint")} keywords={k("lastSave.keywords")}>
          <Readout mono tone={failed ? "danger" : "default"}>
            {sync.lastSyncAt ? formatDate(sync.lastSyncAt, "timeSeconds") : t("common.dash")}
          </Readout>
        </Row>
      </Group>
      <Group title={k("groups.timeline")} caption={k("groups.timelineCaption")}>
        {timeline.length === 0 ? null : (
          <div className="mv-set-timeline" data-testid="settings-timeline">
            {timeline.map((row, i) => (
              <div key={i} className="mv-set-tl-line">
                <span className={`mv-mono${row.phase === "ready" ? " mv-tone-success-text" : row.phase === "error" ? " mv-tone-danger-text" : row.phase === "connecting" ? " mv-set-warn-text" : ""}`}>
                  {row.phase}
                </span>
                <span>{bootLineText(row.message)}</span>
                <span className={row.at < SPLASH_MS ? "mv-mono mv-tone-success-text" : "mv-mono"} title={row.at < SPLASH_MS ? k("timeline.during") : k("timeline.after")}>
                  {formatNumber(Math.round(row.at))} ms
                </span>
                <span className="mv-mono">{i === 0 ? "" : `+${Math.round(row.at - timeline[i - 1].at)}`}</span>
              </div>
            ))}
          </div>
        )}
        <Row label={k("splash.label")} keywords={k("splash.keywords")}>
          <Readout mono>{formatNumber(SPLASH_MS)} ms</Readout>
        </Row>
        {ready ? (
          <Row label={k("ready.label")} hint={ready.at < SPLASH_MS ? k("ready.hintEarly") : k("ready.hintLate")} keywords={k("ready.keywords")}>
            <Readout mono tone={ready.at < SPLASH_MS ? "success" : "warn"}>
              {formatNumber(Math.round(ready.at))} ms {k("ready.work", { ms: formatNumber(Math.round(ready.at - timeline[0].at)) })}
            </Readout>
          </Row>
        ) : null}
      </Group>
      {timeline.length === 0 ? <Note>{k("timeline.empty")}</Note> : null}
      <Note>
        <T k="settings.performance.consoleNote" v={{ call: <code>__mvBoot()</code> }} />
      </Note>
    </>
  );
}
