// The five editor sub-tabs of the request pane; the open one is kept per tab in the session.
import { useState } from "react";
import { useT } from "../../i18n/react";
import { setTabUi, useTabUi } from "../../session/store";
import type { ActiveIds } from "../../workspace/activeIds";
import type { NodeRecord } from "../../workspace/store";
import { overridesProjectAuth } from "./auth";
import { AuthPanel } from "./AuthPanel";
import { BodyEditor } from "./BodyEditor";
import { MonacoVariableStyles } from "./monacoVariables";
import { HeadersEditor, ParamsEditor } from "./ParamsEditor";
import { hasCustomSettings } from "./settings";
import { SettingsPanel } from "./SettingsPanel";
import "./projectDialogSlot";
import "./texts";
import "./editor.css";

export const SUB_TABS = ["params", "body", "headers", "auth", "settings"] as const;
export type SubTab = (typeof SUB_TABS)[number];

export const subTabOf = (value: unknown): SubTab => ((SUB_TABS as readonly unknown[]).includes(value) ? (value as SubTab) : "params");

export interface RequestEditorsProps {
  request: NodeRecord;
  project: NodeRecord | null | undefined;
  activeIds: ActiveIds;
  updateNode: (id: string, patch: Record<string, unknown>) => void;
  tabId?: string | null;
}

export function RequestEditors({ request, project, activeIds, updateNode, tabId }: RequestEditorsProps) {
  const t = useT();
  const ui = useTabUi(tabId);
  const [own, setOwn] = useState<SubTab>("params");
  const open = tabId ? subTabOf(ui?.subTab) : own;
  const choose = (tab: SubTab) => (tabId ? setTabUi(tabId, { subTab: tab }) : setOwn(tab));
  const dots: Partial<Record<SubTab, string>> = {};
  if (overridesProjectAuth(request)) dots.auth = t("main.tabs.authOverride");
  if (hasCustomSettings(request)) dots.settings = t("main.tabs.settingsOverride");

  return (
    <div className="mv-editors">
      <MonacoVariableStyles />
      <div className="mv-subtabs" role="tablist" data-tour="request.tabs" data-testid="sub-tabs">
        {SUB_TABS.map((tab) => (
          <button key={tab} type="button" role="tab" aria-selected={tab === open} className={tab === open ? "mv-subtab is-on" : "mv-subtab"} onClick={() => choose(tab)} data-testid={`sub-tab-${tab}`}>
            {t(`main.tabs.${tab}`)}
            {dots[tab] ? <span className="mv-subtab-dot" title={dots[tab]} data-testid={`dot-${tab}`} /> : null}
          </button>
        ))}
      </div>
      <div className="mv-editor-body" data-testid="editor-body">
        {open === "params" ? (
          <ParamsEditor request={request} updateNode={updateNode} />
        ) : open === "body" ? (
          <BodyEditor request={request} updateNode={updateNode} method={String(request.method ?? "GET")} />
        ) : open === "headers" ? (
          <HeadersEditor request={request} updateNode={updateNode} />
        ) : open === "auth" ? (
          <AuthPanel request={request} project={project} activeIds={activeIds} updateNode={updateNode} />
        ) : (
          <SettingsPanel request={request} updateNode={updateNode} />
        )}
      </div>
    </div>
  );
}
