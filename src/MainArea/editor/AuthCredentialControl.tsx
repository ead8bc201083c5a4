// The arrow and badge on the Auth row: which project credential the request uses, and a
// popup that picks one and edits the project's credential list in place.
import { useEffect, useRef, useState } from "react";
import { AUTH_MODE_NONE, AUTH_MODE_PROJECT, AUTH_TYPE_OPTIONS, authSecretLabel, authTypeLabel, authUsesUsername, createAuthConfig } from "../../authHeaders";
import { Dropdown } from "../../Dropdown";
import { useT } from "../../i18n/react";
import { openProjectDialog } from "../../sidebar/projectDialogStore";
import { setActiveIds, type ActiveIds } from "../../workspace/activeIds";
import { newId } from "../../workspace/model";
import type { NodeRecord } from "../../workspace/store";
import { maskSecret } from "./auth";
import { CommitInput, PopChoice, PopEmpty, PopHead, PopPick, PopRemove, Popover, PopoverArrow } from "./popover";

type Rec = Record<string, unknown> & { id: string };

export interface AuthCredentialControlProps {
  request: NodeRecord;
  project: NodeRecord | null | undefined;
  activeIds: ActiveIds;
  updateNode: (id: string, patch: Record<string, unknown>) => void;
  mode: string;
  inherited: Record<string, unknown> | null;
}

const str = (v: unknown) => (typeof v === "string" ? v : "");
export const credentialsOf = (project: NodeRecord | null | undefined): Rec[] =>
  Array.isArray(project?.tokens) ? (project.tokens as Rec[]).filter((c) => c && typeof c === "object") : [];

export function AuthCredentialControl({ request, project, activeIds, updateNode, mode, inherited }: AuthCredentialControlProps) {
  const t = useT();
  const [open, setOpen] = useState(false);
  const [revealed, setRevealed] = useState(false);
  const arrow = useRef<HTMLButtonElement>(null);
  const close = () => {
    setOpen(false);
    arrow.current?.focus();
  };
  const choose = (patch: Record<string, unknown>) => {
    setRevealed(false);
    close();
    updateNode(request.id, patch);
  };
  const scheme = inherited ? String(createAuthConfig(inherited).authType) : "";
  const secret = inherited ? str(inherited.value) : "";
  const name = inherited ? str(inherited.name) || t("auth.unnamed") : "";
  const badgeTitle = inherited ? `${t("auth.credentials.badgeTitle", { name, scheme: authTypeLabel(scheme) })}\n\n${t("auth.credentials.revealHint")}` : t("auth.request.projectNoAuth");

  return (
    <span className="mv-auth-cred">
      <PopoverArrow
        ref={arrow}
        open={open}
        expanded={revealed}
        title={t("auth.credentials.arrowTitle")}
        ariaLabel={t("auth.request.projectCredential")}
        dataTour="auth.credential"
        onClick={() => setOpen((o) => !o)}
      />
      {open ? (
        <Popover anchorRef={arrow} onClose={close} width={560} ariaLabel={t("auth.request.projectCredential")}>
          <CredentialList request={request} project={project} activeIds={activeIds} updateNode={updateNode} mode={mode} onChoose={choose} onClose={close} />
        </Popover>
      ) : null}
      {mode === AUTH_MODE_PROJECT ? (
        <button
          type="button"
          tabIndex={-1}
          className={["mv-auth-chip", inherited ? "" : "is-missing", revealed ? "is-open" : ""].filter(Boolean).join(" ")}
          title={badgeTitle}
          onClick={() => setRevealed((r) => !r)}
          data-testid="auth-chip"
        >
          {revealed && inherited ? (
            <>
              <span className="mv-auth-chip-scheme">{authTypeLabel(scheme)}</span>
              {secret ? <span className="mv-auth-chip-secret">{maskSecret(secret, 24)}</span> : <span className="mv-auth-chip-muted">{t("auth.notSet")}</span>}
            </>
          ) : inherited ? (
            name
          ) : (
            t("auth.request.none")
          )}
        </button>
      ) : null}
    </span>
  );
}

function CredentialList({
  request,
  project,
  activeIds,
  updateNode,
  mode,
  onChoose,
  onClose,
}: Omit<AuthCredentialControlProps, "inherited"> & { onChoose: (patch: Record<string, unknown>) => void; onClose: () => void }) {
  const t = useT();
  const [addedId, setAddedId] = useState<string | null>(null);
  const [revealedIds, setRevealedIds] = useState<ReadonlySet<string>>(new Set());
  const addedRef = useRef<HTMLInputElement>(null);
  const list = credentialsOf(project);
  const pinned = str(request.authTokenId);
  const selected = list.find((c) => c.id === activeIds.tokenId) ?? null;
  const write = (next: Rec[]) => project && updateNode(project.id, { tokens: next });
  const edit = (id: string, patch: Record<string, unknown>) => write(list.map((c) => (c.id === id ? { ...c, ...patch } : c)));

  useEffect(() => {
    if (addedId) addedRef.current?.focus();
  }, [addedId]);

  return (
    <>
      <PopHead
        title={t("auth.credentials.title")}
        addLabel={t("auth.credentials.add")}
        disabled={!project}
        onAdd={() => {
          const id = newId();
          write([...list, { id, name: t("auth.credentials.credentialN", { n: list.length + 1 }), ...createAuthConfig() }]);
          setAddedId(id);
        }}
      />
      <PopChoice
        label={t("auth.request.projectDefault")}
        desc={selected ? t("auth.request.projectDefaultCurrent", { name: str(selected.name) || t("auth.unnamed") }) : t("auth.request.projectDefaultNone")}
        picked={mode === AUTH_MODE_PROJECT && !pinned}
        onClick={() => onChoose({ authMode: AUTH_MODE_PROJECT, authTokenId: null })}
      />
      {list.length === 0 ? (
        <PopEmpty title={t("auth.credentials.none")} hint={t("auth.credentials.noneHint")} />
      ) : (
        list.map((c) => {
          const scheme = String(createAuthConfig(c).authType);
          const picked = mode === AUTH_MODE_PROJECT && pinned === c.id;
          const value = str(c.value);
          const isRef = value.includes("{{");
          const shown = revealedIds.has(c.id) || isRef;
          return (
            <div key={c.id} className={picked ? "mv-pop-row is-tall is-picked" : "mv-pop-row is-tall"} data-testid="cred-row">
              <PopPick
                picked={picked}
                title={c.id === activeIds.tokenId ? t("auth.credentials.projectDefaultTitle") : t("auth.credentials.useTitle")}
                onPick={() => onChoose({ authMode: AUTH_MODE_PROJECT, authTokenId: c.id })}
              />
              <CommitInput
                ref={c.id === addedId ? addedRef : undefined}
                className="mv-pop-input mv-pop-name"
                value={str(c.name)}
                placeholder={t("auth.credentials.namePlaceholder")}
                aria-label={t("auth.credentials.namePlaceholder")}
                onCommit={(name) => edit(c.id, { name })}
              />
              <Dropdown
                size="sm"
                className="mv-pop-scheme"
                menuMinWidth={230}
                ariaLabel={t("auth.request.scheme")}
                value={scheme}
                options={AUTH_TYPE_OPTIONS.map((o) => ({ value: o.value, label: t(o.labelKey) }))}
                onChange={(v) => edit(c.id, { authType: String(v) })}
              />
              <PopRemove
                label={t("auth.credentials.remove")}
                onRemove={() => {
                  write(list.filter((x) => x.id !== c.id));
                  if (activeIds.tokenId === c.id) setActiveIds({ tokenId: null });
                }}
              />
              <div className="mv-pop-subrow">
                {authUsesUsername(scheme) ? (
                  <CommitInput className="mv-pop-input mv-pop-name" value={str(c.username)} placeholder={t("auth.username")} aria-label={t("auth.username")} onCommit={(username) => edit(c.id, { username })} />
                ) : null}
                <CommitInput
                  className="mv-pop-input mv-pop-secret"
                  type={shown ? "text" : "password"}
                  value={value}
                  placeholder={authSecretLabel(scheme)}
                  aria-label={authSecretLabel(scheme)}
                  onCommit={(v) => edit(c.id, { value: v })}
                />
                <button
                  type="button"
                  className="mv-pop-reveal"
                  disabled={isRef}
                  title={isRef ? t("auth.credentials.refShown") : t("auth.credentials.revealTitle")}
                  onClick={() =>
                    setRevealedIds((s) => {
                      const next = new Set(s);
                      if (next.has(c.id)) next.delete(c.id);
                      else next.add(c.id);
                      return next;
                    })
                  }
                >
                  {shown ? t("auth.request.hide") : t("auth.request.show")}
                </button>
              </div>
              {scheme.startsWith("apikey") || scheme === "oauth_cc" ? <span className="mv-pop-note">{t("auth.credentials.moreFields", { scheme: authTypeLabel(scheme) })}</span> : null}
            </div>
          );
        })
      )}
      <div className="mv-pop-sep" />
      <PopChoice label={t("auth.request.none")} desc={t("auth.request.noneHint")} picked={mode === AUTH_MODE_NONE} onClick={() => onChoose({ authMode: AUTH_MODE_NONE })} />
      <div className="mv-pop-sep" />
      <PopChoice
        globe
        label={t("auth.request.projectEnv")}
        desc={project ? t("auth.credentials.manageHint") : t("auth.request.noProjectTitle")}
        disabled={!project}
        onClick={() => {
          onClose();
          openProjectDialog(project?.id);
        }}
      />
    </>
  );
}
