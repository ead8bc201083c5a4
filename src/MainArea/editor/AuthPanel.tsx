// The Auth sub-tab: which credential the request sends (the project's, its own, or none).
import { useState } from "react";
import { AUTH_MODE_NONE, AUTH_MODE_PROJECT, AUTH_TYPE_OPTIONS, authSecretLabel, authUsesUsername, createAuthConfig, normalizeAuthMode, projectAuthFor } from "../../authHeaders";
import { Dropdown } from "../../Dropdown";
import { Icon } from "../../Icon";
import { T, useT } from "../../i18n/react";
import { openProjectDialog } from "../../sidebar/projectDialogStore";
import { useVariables } from "../../variables/VariablesContext";
import { lookupFrom } from "../../variables/resolve";
import { FIELD_AUTH } from "../../variables/usageIndex";
import { VarField } from "../../variables/VarField";
import type { ActiveIds } from "../../workspace/activeIds";
import type { NodeRecord } from "../../workspace/store";
import { useLatestNode } from "../../workspace/useWorkspace";
import { useTourScreen } from "../../tour/useTourScreen";
import { copyOfCredential, fromProjectPatch, maskSecret, ownFieldPatch, pickSchemePatch, shownScheme } from "./auth";
import { AuthCredentialControl, credentialsOf } from "./AuthCredentialControl";
import { AuthExtrasPanel } from "./AuthExtrasPanel";

export interface AuthPanelProps {
  request: NodeRecord;
  project: NodeRecord | null | undefined;
  activeIds: ActiveIds;
  updateNode: (id: string, patch: Record<string, unknown>) => void;
}

const str = (v: unknown) => (typeof v === "string" ? v : "");

export function AuthPanel({ request, project, activeIds, updateNode }: AuthPanelProps) {
  const t = useT();
  const vars = useVariables();
  useTourScreen("auth");
  const [reveal, setReveal] = useState(false);
  const mode = normalizeAuthMode(request.authMode);
  const inheriting = mode === AUTH_MODE_PROJECT;
  const inherited = projectAuthFor(request, project ?? null, activeIds);
  const own = createAuthConfig(request.auth && typeof request.auth === "object" ? (request.auth as Record<string, unknown>) : {});
  const ownScheme = String(own.authType);
  const write = (patch: Record<string, unknown>) => updateNode(request.id, patch);
  const latest = useLatestNode(request);
  const inheritedName = inherited ? str(inherited.name) || t("auth.unnamed") : "";

  const schemeOptions = [
    { value: "none", label: t("auth.request.none"), description: t("auth.request.noneHint") },
    { divider: true as const },
    ...AUTH_TYPE_OPTIONS.map((o) => ({ value: o.value, label: t(o.labelKey) })),
  ];

  return (
    <div className="mv-auth" data-testid="auth-panel">
      <div className="mv-auth-bar">
        <Dropdown
          size="sm"
          className="mv-auth-type"
          menuMinWidth={260}
          ariaLabel={t("auth.request.scheme")}
          value={shownScheme(request, inherited)}
          disabled={inheriting}
          options={schemeOptions}
          onChange={(v) => write(pickSchemePatch(request, String(v)))}
        />
        <label className="mv-check" title={t("auth.request.fromProjectTitle")} data-tour="auth.fromProject">
          <input type="checkbox" checked={inheriting} onChange={(e) => write(fromProjectPatch(request, e.target.checked, inherited))} data-testid="auth-from-project" />
          {t("auth.request.fromProject")}
        </label>
        <AuthCredentialControl request={request} project={project} activeIds={activeIds} updateNode={updateNode} mode={mode} inherited={inherited} />
        {!inheriting ? (
          <button
            type="button"
            className="mv-btn"
            disabled={!inherited}
            title={inherited ? t("auth.request.copyTitle", { name: inheritedName }) : t("auth.request.copyNone")}
            onClick={() => write({ auth: copyOfCredential(inherited) })}
          >
            {t("auth.request.copyFromProject")}
          </button>
        ) : null}
        <button
          type="button"
          className="mv-btn mv-auth-env"
          disabled={!project}
          title={project ? t("auth.request.projectEnvTitle") : t("auth.request.noProjectTitle")}
          onClick={() => openProjectDialog(project?.id)}
        >
          <Icon.Globe width={13} height={13} aria-hidden="true" />
          {t("auth.request.projectEnv")}
        </button>
      </div>
      <div className="mv-auth-card" data-testid="auth-card">
        {inheriting ? (
          inherited ? (
            <>
              <div className="mv-auth-row">
                <span className="mv-auth-key">{t("auth.request.credential")}</span>
                <span className="mv-auth-val">{inheritedName}</span>
              </div>
              {authUsesUsername(createAuthConfig(inherited).authType) ? (
                <div className="mv-auth-row">
                  <span className="mv-auth-key">{t("auth.username")}</span>
                  {str(inherited.username) ? <span className="mv-auth-val">{str(inherited.username)}</span> : <span className="mv-auth-muted">{t("auth.notSet")}</span>}
                </div>
              ) : null}
              <div className="mv-auth-row">
                <span className="mv-auth-key">{authSecretLabel(createAuthConfig(inherited).authType)}</span>
                {str(inherited.value) ? <span className="mv-auth-val" data-testid="auth-inherited-secret">{maskSecret(inherited.value, 32)}</span> : <span className="mv-auth-muted">{t("auth.notSet")}</span>}
              </div>
              <p className="mv-auth-hint">{t("auth.request.readOnly")}</p>
            </>
          ) : (
            <p className="mv-auth-hint">{credentialsOf(project).length > 0 ? t("auth.request.projectNoAuth") : t("auth.request.projectNoCredentials")}</p>
          )
        ) : mode === AUTH_MODE_NONE ? (
          <p className="mv-auth-hint">
            <T k="auth.request.noneExplain" v={{ header: <code>Authorization</code> }} />
          </p>
        ) : (
          <>
            {authUsesUsername(ownScheme) ? (
              <div className="mv-auth-row">
                <span className="mv-auth-key">{t("auth.username")}</span>
                <VarField className="mv-auth-input" varField={FIELD_AUTH} value={str(own.username)} placeholder={t("auth.username")} onChange={(username) => write(ownFieldPatch(request, { username }))} data-testid="auth-username" />
              </div>
            ) : null}
            <div className="mv-auth-row">
              <span className="mv-auth-key">{authSecretLabel(ownScheme)}</span>
              <VarField
                className="mv-auth-input"
                varField={FIELD_AUTH}
                secret={!reveal}
                value={str(own.value)}
                placeholder={authSecretLabel(ownScheme)}
                onChange={(value) => write(ownFieldPatch(request, { value }))}
                data-testid="auth-secret"
              />
              <button type="button" className="mv-btn" onClick={() => setReveal((r) => !r)}>
                {reveal ? t("auth.request.hide") : t("auth.request.show")}
              </button>
            </div>
            <AuthExtrasPanel
              auth={own}
              onPatch={(fields) => {
                // A token fetch lands seconds after its click: merge into the credential as it is now.
                const now = latest();
                if (now) write(ownFieldPatch(now, fields));
              }}
              lookup={lookupFrom(vars?.currentScopeMap?.() ?? vars?.scopeMap ?? null)}
            />
          </>
        )}
      </div>
    </div>
  );
}
