// The editor of the request in the active tab: the URL bar with its actions, the editor
// area, the splitter and the response panel. What must survive a tab switch (the running
// send, the response state, the splitter) comes in from the main area.
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent as ReactKeyboardEvent, type MouseEvent as ReactMouseEvent } from "react";
import { REQUEST_METHODS, useAppSettings } from "../appSettings";
import { Dropdown } from "../Dropdown";
import { refreshHoverTooltip } from "../hoverTooltip";
import { Icon } from "../Icon";
import { formatList } from "../i18n/format";
import { useT } from "../i18n/react";
import { methodColor } from "../methodColors";
import { useVariables } from "../variables/VariablesContext";
import { missingRefs } from "../variables/resolve";
import { VarField } from "../variables/VarField";
import type { ActiveIds } from "../workspace/activeIds";
import type { NodeRecord } from "../workspace/store";
import { useRequestDirty } from "../workspace/useWorkspace";
import { ResponsePanel } from "./ResponsePanel";
import { clampSplit } from "./split";
import { handleCancel, handleSend, type ResponseState, type TabSendBinding } from "./sendRun";
import { sendVariablesFrom } from "./sendVariables";
import { useTourScreen } from "../tour/useTourScreen";
import { clearBaseUrl, hasBaseUrlBadge } from "./editor/BaseUrlControl";
import { endpointChange, type ParamRow } from "./editor/params";
import { PaneBaseUrl, PaneEditors, useSteadyButUrl, useUrlSettled } from "./editor/skipEndpointOnly";

const EMPTY_SCOPE = new Map();
// The response half re-renders for its own state only, not for each edit of the request.
const PaneResponse = memo(ResponsePanel);

export interface RequestPaneProps {
  request: NodeRecord;
  project: NodeRecord | null | undefined;
  activeIds: ActiveIds;
  updateNode: (id: string, patch: Record<string, unknown>) => void;
  responseState: ResponseState | null;
  tab: TabSendBinding;
  isDirty: (id: string) => boolean;
  onSave: () => void;
  splitPct: number;
  setSplitPct: (pct: number) => void;
  /** The tab whose session state keeps the open sub-tab; without it the pane keeps its own. */
  tabId?: string | null;
  historyOpen?: boolean;
  onToggleHistory?: () => void;
  /**
   * The send is running, also while its sending state is not shown yet. Marked on the pane for
   * whoever waits for a send to end; nothing is styled by it, so it repaints nothing.
   */
  sending?: boolean;
}

function SendButton({ loading, onSend, onCancel }: { loading: boolean; onSend: () => void; onCancel: () => void }) {
  const t = useT();
  const role = useRef(loading);
  useLayoutEffect(() => {
    if (role.current !== loading) refreshHoverTooltip();
    role.current = loading;
  }, [loading]);
  return (
    <div className="mv-send-box">
      {loading ? (
        <button
          type="button"
          className="mv-send-btn mv-cancel"
          onClick={onCancel}
          title={t("main.bar.cancelTitle")}
          aria-label={t("main.bar.cancelAria")}
          data-testid="cancel-button"
        >
          <span className="mv-send-spin" aria-hidden="true" />
          <span className="mv-send-stop" aria-hidden="true" />
          <span className="mv-send-label">{t("main.bar.cancel")}</span>
        </button>
      ) : (
        <button type="button" className="mv-send-btn" onClick={onSend} title={t("main.bar.sendTitle")} aria-label={t("main.bar.send")} data-testid="send-button">
          <Icon.Send width={14} height={14} aria-hidden="true" />
          <span className="mv-send-label">{t("main.bar.send")}</span>
        </button>
      )}
    </div>
  );
}

// Its own subscription: a save settling turns this button (and the tab's mark) clean and
// renders nothing else of the pane.
function SaveButton({ requestId, isDirty, onSave }: { requestId: string; isDirty: (id: string) => boolean; onSave: () => void }) {
  const t = useT();
  const dirty = useRequestDirty(requestId, isDirty);
  return (
    <button
      type="button"
      className="mv-url-action"
      onClick={onSave}
      disabled={!dirty}
      title={dirty ? t("main.bar.save") : t("main.bar.noUnsaved")}
      aria-label={dirty ? t("main.bar.save") : t("main.bar.noUnsaved")}
      data-tour="request.save"
      data-testid="save-button"
    >
      <Icon.Disk width={16} height={16} aria-hidden="true" />
      {dirty ? <span className="mv-url-dirty" aria-hidden="true" /> : null}
    </button>
  );
}

export function RequestPane({ request, project, activeIds, updateNode, responseState, tab, isDirty, onSave, splitPct, setSplitPct, tabId, historyOpen = false, onToggleHistory, sending }: RequestPaneProps) {
  const t = useT();
  const settings = useAppSettings();
  const variables = useVariables();
  useTourScreen("request");
  const paneRef = useRef<HTMLDivElement>(null);
  const [dragging, setDragging] = useState(false);
  const loading = !!responseState?.loading;
  const method = String(request.method ?? "GET").toUpperCase();

  // What a send and the endpoint field read when they run: the bar below is not rebuilt for
  // a keystroke in the URL, so its handlers must not hold the record of their last render.
  const now = useRef({ request, project, activeIds, variables });
  now.current = { request, project, activeIds, variables };
  const send = useCallback(() => {
    const { request, project, activeIds, variables } = now.current;
    const scopeMap = variables?.currentScopeMap?.() ?? variables?.scopeMap ?? EMPTY_SCOPE;
    void handleSend(tab, { request, project, activeIds, variables: sendVariablesFrom(scopeMap) });
  }, [tab]);
  // The endpoint as the field last wrote it: only that is already on screen without a rebuild.
  const typed = useRef<string | null>(null);
  const barRequest = useSteadyButUrl(request, typed.current);
  const cancel = useCallback(() => handleCancel(tab), [tab]);

  const editorsRef = useRef<HTMLDivElement>(null);
  const editorsRequest = useUrlSettled(request, () => !!editorsRef.current?.contains(document.activeElement));

  const missing = settings.warnUnresolved !== false ? missingRefs(request, variables?.scopeMap ?? EMPTY_SCOPE) : [];

  useEffect(() => {
    if (!dragging) return;
    const body = document.body;
    const before = { cursor: body.style.cursor, select: body.style.userSelect };
    body.style.cursor = "row-resize";
    body.style.userSelect = "none";
    const onMove = (event: MouseEvent) => {
      const pane = paneRef.current;
      if (!pane) return;
      const box = pane.getBoundingClientRect();
      setSplitPct(clampSplit(event.clientY - box.top, box.height));
    };
    const onUp = () => setDragging(false);
    document.addEventListener("mousemove", onMove);
    document.addEventListener("mouseup", onUp);
    return () => {
      document.removeEventListener("mousemove", onMove);
      document.removeEventListener("mouseup", onUp);
      body.style.cursor = before.cursor;
      body.style.userSelect = before.select;
    };
  }, [dragging, setSplitPct]);

  const startDrag = (event: ReactMouseEvent) => {
    if (event.button !== 0) return;
    event.preventDefault();
    setDragging(true);
  };

  // Streamed responses write the state once per frame: the URL bar and editors re-render
  // only when what they show changes, not on every event.
  const missingKey = missing.join("\u0000");
  const top = useMemo(() => {
    const methodOptions = REQUEST_METHODS.map((m) => ({ value: m, label: <span style={{ color: methodColor(m) }}>{m}</span> }));
    const onEndpointEnter = (event: ReactKeyboardEvent<HTMLDivElement>) => {
      event.preventDefault();
      send();
    };
    return (
        <div className="mv-request-top" style={{ height: `${splitPct}%` }}>
          <div className="mv-url-row">
            <div className="mv-url-bar" data-testid="url-bar">
              <Dropdown
                className="mv-url-method"
                options={methodOptions}
                value={method}
                onChange={(value) => updateNode(request.id, { method: String(value) })}
                ariaLabel={t("main.bar.method")}
                menuMinWidth={120}
                renderTrigger={({ open, ...props }) => (
                  <button {...props} className="mv-url-method-btn" style={{ color: methodColor(method) }} data-open={open || undefined} data-testid="method-picker">
                    {method}
                    <Icon.ChevronDown width={12} height={12} aria-hidden="true" />
                  </button>
                )}
              />
              <div className="mv-url">
              <PaneBaseUrl request={request} project={project} activeIds={activeIds} updateNode={updateNode} />
              <VarField
                className="mv-url-endpoint"
                value={String(request.endpoint ?? "")}
                valueSource={barRequest}
                onChange={(text) => {
                  typed.current = text;
                  const params = now.current.request.params;
                  updateNode(request.id, endpointChange(text, Array.isArray(params) ? (params as ParamRow[]) : []));
                }}
                onBackspaceAtStart={(event) => {
                  if (!hasBaseUrlBadge(request, project, activeIds)) return;
                  event.preventDefault();
                  clearBaseUrl(request, updateNode);
                }}
                onEnter={onEndpointEnter}
                placeholder={t("main.bar.endpointPlaceholder")}
                aria-label={t("main.bar.endpointAria")}
                varField="url"
                data-tour="request.endpoint"
                data-testid="endpoint"
              />
              </div>
              {missing.length > 0 ? (
                <span
                  className="mv-url-undefined"
                  title={t("main.bar.undefinedVarsTitle", { names: formatList(missing) })}
                  data-testid="undefined-badge"
                >
                  <Icon.Warning width={12} height={12} aria-hidden="true" />
                  {t("main.bar.undefinedVars", { count: missing.length })}
                </span>
              ) : null}
            </div>
            {onToggleHistory ? (
              <button
                type="button"
                className={historyOpen ? "mv-url-action mv-lit" : "mv-url-action"}
                onClick={onToggleHistory}
                title={t("main.bar.localHistory")}
                aria-label={t("main.bar.localHistory")}
                aria-pressed={historyOpen}
                data-testid="request-history-button"
              >
                <Icon.History width={16} height={16} aria-hidden="true" />
              </button>
            ) : null}
            <SaveButton requestId={request.id} isDirty={isDirty} onSave={onSave} />
            <SendButton loading={loading} onSend={send} onCancel={cancel} />
          </div>
          <div className="mv-request-editors" ref={editorsRef} data-testid="request-editors">
            <PaneEditors request={editorsRequest} project={project} activeIds={activeIds} updateNode={updateNode} tabId={tabId} />
          </div>
        </div>
    );
    // `missing` is keyed by its names: a new array with the same names changes nothing.
    // `barRequest` stands for `request`: the endpoint field shows its own keystrokes. A new
    // scope map rebuilds the bar, so that the field never repaints an endpoint it has moved past.
  }, [barRequest, editorsRequest, variables?.scopeMap, project, activeIds, tabId, method, loading, isDirty, missingKey, send, cancel, onSave, splitPct, t, updateNode, historyOpen, onToggleHistory]);

  return (
    <div className="mv-request-pane" ref={paneRef} data-testid="request-pane" data-request-id={request.id} data-sending={sending || loading || undefined}>
      {top}
      <div
        className={dragging ? "mv-split mv-active" : "mv-split"}
        role="separator"
        aria-orientation="horizontal"
        title={t("main.bar.resize")}
        aria-label={t("main.bar.resize")}
        onMouseDown={startDrag}
        data-testid="pane-splitter"
      />
      <div className="mv-request-bottom">
        <PaneResponse responseState={responseState} onCancel={cancel} />
      </div>
    </div>
  );
}
