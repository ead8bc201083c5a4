// The project dialog: a project's name, base URLs and credentials, and which of them are
// active. Edit mode writes through to the workspace; create mode stages a draft.
import { useEffect, useRef, useState, type ComponentType, type KeyboardEvent } from "react";
import { createPortal } from "react-dom";
import { authSecretLabel, authUsesUsername } from "../authHeaders";
import { Dropdown } from "../Dropdown";
import { useEscapeLayer } from "../escapeLayers";
import { T, useT } from "../i18n/react";
import { Icon } from "../Icon";
import { LAYER } from "../layers";
import { getActiveIds, setActiveIds, type ActiveIds } from "../workspace/activeIds";
import { useApi } from "../connection/services";
import { AUTH_TYPES, createAuthConfig, newId } from "../workspace/model";
import { useActiveIds, useNode } from "../workspace/useWorkspace";
import type { ProjectDialogMode } from "./projectDialogStore";

type Entry = Record<string, unknown> & { id: string };

export interface AuthExtrasPanelProps {
  auth: Record<string, unknown>;
  onChange(patch: Record<string, unknown>): void;
}

let AuthExtras: ComponentType<AuthExtrasPanelProps> | null = null;

/** Seam for the scheme-specific credential fields of the request editor. */
export function setAuthExtrasPanel(component: ComponentType<AuthExtrasPanelProps> | null): void {
  AuthExtras = component;
}

export interface DialogModel {
  name: string;
  baseUrls: Entry[];
  tokens: Entry[];
  activeUrlId: string | null;
  activeTokenId: string | null;
}

type Change = Partial<DialogModel> | ((current: DialogModel) => Partial<DialogModel>);

const EMPTY_DRAFT: DialogModel = { name: "", baseUrls: [], tokens: [], activeUrlId: null, activeTokenId: null };
const str = (v: unknown) => (typeof v === "string" ? v : "");
const list = (v: unknown): Entry[] => (Array.isArray(v) ? (v.filter((e) => e && typeof e === "object") as Entry[]) : []);
const liveModel = (project: Record<string, unknown>, ids: ActiveIds): DialogModel => ({
  name: str(project.name),
  baseUrls: list(project.baseUrls),
  tokens: list(project.tokens),
  activeUrlId: ids.urlId,
  activeTokenId: ids.tokenId,
});

// The list edits, as pure steps over the displayed model; each answers the fields to patch.
export function addBaseUrl(m: DialogModel): Partial<DialogModel> {
  const entry = { id: newId("n"), name: `URL ${m.baseUrls.length + 1}`, value: "" };
  return { baseUrls: [...m.baseUrls, entry], ...(m.activeUrlId ? {} : { activeUrlId: entry.id }) };
}

export function removeBaseUrl(m: DialogModel, id: string): Partial<DialogModel> {
  const baseUrls = m.baseUrls.filter((b) => b.id !== id);
  return { baseUrls, ...(m.activeUrlId === id ? { activeUrlId: baseUrls[0]?.id ?? null } : {}) };
}

export function addToken(m: DialogModel, name: string): Partial<DialogModel> {
  return { tokens: [...m.tokens, { ...createAuthConfig(), id: newId("n"), name } as Entry] };
}

export function removeToken(m: DialogModel, id: string): Partial<DialogModel> {
  return { tokens: m.tokens.filter((c) => c.id !== id), ...(m.activeTokenId === id ? { activeTokenId: null } : {}) };
}

export function editEntry(entries: Entry[], id: string, fields: Record<string, unknown>): Entry[] {
  return entries.map((e) => (e.id === id ? { ...e, ...fields } : e));
}

/** One credential's change, by id; nothing when it was removed meanwhile. */
export function editToken(m: DialogModel, id: string, fields: Record<string, unknown>): Partial<DialogModel> {
  return m.tokens.some((c) => c.id === id) ? { tokens: editEntry(m.tokens, id, fields) } : {};
}

/** Active ids after creating a project from a draft. */
export function createdActiveIds(projectId: string, draft: DialogModel) {
  return {
    project: projectId,
    focusId: projectId,
    urlId: draft.activeUrlId ?? draft.baseUrls[0]?.id ?? null,
    tokenId: draft.activeTokenId ?? null,
  };
}

interface FieldProps {
  value: string;
  commitOnBlur: boolean;
  onCommit(text: string): void;
  className?: string;
  placeholder?: string;
  ariaLabel?: string;
  type?: string;
  autoFocus?: boolean;
  testId?: string;
  onEnter?(): void;
}

/** A text field that, in edit mode, writes on blur or Enter and puts back on Escape. */
function Field({ value, commitOnBlur, onCommit, className, placeholder, ariaLabel, type = "text", autoFocus, testId, onEnter }: FieldProps) {
  const [text, setText] = useState(value);
  const [focused, setFocused] = useState(false);
  const cancelling = useRef(false);
  const ref = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (autoFocus) ref.current?.focus();
  }, [autoFocus]);
  const shown = commitOnBlur && !focused ? value : text;
  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (!commitOnBlur) {
      if (e.key === "Enter" && onEnter) {
        e.preventDefault();
        onEnter();
      }
      return;
    }
    if (e.key === "Enter") {
      e.preventDefault();
      ref.current?.blur();
    } else if (e.key === "Escape") {
      cancelling.current = true;
      setText(value);
      ref.current?.blur();
    }
  };
  return (
    <input
      ref={ref}
      className={className}
      type={type}
      value={shown}
      placeholder={placeholder}
      aria-label={ariaLabel}
      spellCheck={false}
      data-testid={testId}
      onFocus={() => {
        setText(value);
        setFocused(true);
      }}
      onBlur={() => {
        setFocused(false);
        if (cancelling.current) {
          cancelling.current = false;
          return;
        }
        if (commitOnBlur && text !== value) onCommit(text);
      }}
      onChange={(e) => {
        setText(e.target.value);
        if (!commitOnBlur) onCommit(e.target.value);
      }}
      onKeyDown={onKeyDown}
    />
  );
}

export interface ProjectDialogProps {
  open: boolean;
  mode: ProjectDialogMode;
  projectId: string | null;
  onClose(): void;
}

export function ProjectDialog(props: ProjectDialogProps) {
  if (!props.open) return null;
  // Mounted afresh for every opening, so the draft, its fields and the folds start empty.
  return <OpenProjectDialog key={`${props.mode}:${props.projectId ?? ""}`} {...props} />;
}

function OpenProjectDialog({ mode, projectId, onClose }: ProjectDialogProps) {
  const t = useT();
  const api = useApi();
  const project = useNode(mode === "edit" ? projectId : null);
  const ids = useActiveIds();
  const [draft, setDraft] = useState<DialogModel>(EMPTY_DRAFT);
  const [folded, setFolded] = useState<ReadonlySet<string>>(new Set());

  // An open menu of the dialog takes its Escape itself.
  useEscapeLayer(true, LAYER.projectDialog, onClose);

  if (mode === "edit" && !project) return null;
  const editing = mode === "edit";
  const model: DialogModel = editing ? liveModel(project!, ids) : draft;

  // A change is worked out against the model as it stands when it lands, not as this render
  // saw it: a token fetch that settles later must not undo the edits made meanwhile.
  const patch = (change: Change) => {
    if (!editing) {
      setDraft((d) => ({ ...d, ...(typeof change === "function" ? change(d) : change) }));
      return;
    }
    const now = api.store.getNode(projectId);
    if (!now) return;
    const fields = typeof change === "function" ? change(liveModel(now, getActiveIds())) : change;
    const node: Record<string, unknown> = {};
    if (fields.name !== undefined) node.name = fields.name;
    if (fields.baseUrls !== undefined) node.baseUrls = fields.baseUrls;
    if (fields.tokens !== undefined) node.tokens = fields.tokens;
    if (Object.keys(node).length > 0) api.updateNode(projectId!, node);
    const active: Record<string, string | null> = {};
    if (fields.activeUrlId !== undefined) active.urlId = fields.activeUrlId;
    if (fields.activeTokenId !== undefined) active.tokenId = fields.activeTokenId;
    // One pair serves the whole application; a choice made for another project makes that
    // project the active one, so the pair always belongs to the project it names.
    if (Object.keys(active).length > 0) setActiveIds(ids.project === projectId ? active : { ...active, project: projectId });
  };

  const create = () => {
    const name = draft.name.trim();
    if (!name) return;
    const id = api.addNode(null, "project");
    if (!id) return;
    api.updateNode(id, { name, baseUrls: draft.baseUrls, tokens: draft.tokens });
    setActiveIds(createdActiveIds(id, draft));
    onClose();
  };

  const canCreate = draft.name.trim() !== "";
  const title = editing ? str(project!.name) || t("dialogs.project.untitled") : t("dialogs.project.createTitle");
  const commitOnBlur = editing;

  return createPortal(
    <div
      className="sb-backdrop"
      onMouseDown={(e) => {
        if (e.target !== e.currentTarget) return;
        // The press would close the dialog before the field being typed in loses the focus:
        // commit it first, as a press on Done does.
        const focused = document.activeElement;
        if (focused instanceof HTMLElement && e.currentTarget.contains(focused)) focused.blur();
        onClose();
      }}
    >
      <div
        className="pd-box"
        role="dialog"
        aria-modal="true"
        aria-label={editing ? t("dialogs.project.editTitle") : t("dialogs.project.createTitle")}
        data-testid="project-dialog"
      >
        <div className="pd-head">
          <Icon.Folder size={16} />
          <h2 className="pd-title">{title}</h2>
          <button type="button" className="pd-icon-btn" aria-label={t("dialogs.project.close")} title={t("dialogs.project.close")} onClick={onClose}>
            <Icon.Close size={14} />
          </button>
        </div>
        <div className="pd-body">
          <section className="pd-section">
            <h3 className="pd-h">
              {t("dialogs.project.name")}
              {editing ? null : <span className="pd-required">{t("dialogs.project.required")}</span>}
            </h3>
            <Field
              className="pd-input"
              value={model.name}
              commitOnBlur={commitOnBlur}
              placeholder={t("dialogs.project.namePlaceholder")}
              ariaLabel={t("dialogs.project.name")}
              autoFocus
              testId="pd-name"
              onCommit={(name) => patch({ name })}
              onEnter={create}
            />
          </section>

          <section className="pd-section">
            <div className="pd-h-row">
              <h3 className="pd-h">{t("dialogs.project.baseUrls")}</h3>
              <button type="button" className="pd-add" onClick={() => patch(addBaseUrl(model))} data-testid="pd-add-url">
                <Icon.Plus size={13} />
                {t("dialogs.project.addBaseUrl")}
              </button>
            </div>
            <p className="pd-hint">{t("dialogs.project.baseUrlsHint")}</p>
            {model.baseUrls.length === 0 ? <p className="pd-empty">{t("dialogs.project.noBaseUrls")}</p> : null}
            {model.baseUrls.map((b) => {
              const on = model.activeUrlId === b.id;
              return (
                <div key={b.id} className={on ? "pd-url is-active" : "pd-url"} data-testid="pd-url">
                  <input
                    type="radio"
                    checked={on}
                    title={t("dialogs.project.useBaseUrlTitle")}
                    aria-label={t("dialogs.project.useByDefault", { name: str(b.name) || t("dialogs.project.thisBaseUrl") })}
                    onChange={() => patch({ activeUrlId: b.id })}
                  />
                  <Field
                    className="pd-input pd-short"
                    value={str(b.name)}
                    commitOnBlur={commitOnBlur}
                    placeholder={t("dialogs.project.namePlaceholderShort")}
                    onCommit={(name) => patch({ baseUrls: editEntry(model.baseUrls, b.id, { name }) })}
                  />
                  <Field
                    className="pd-input pd-mono"
                    value={str(b.value)}
                    commitOnBlur={commitOnBlur}
                    placeholder="https://api.example.com/v1"
                    onCommit={(value) => patch({ baseUrls: editEntry(model.baseUrls, b.id, { value }) })}
                  />
                  <button type="button" className="pd-icon-btn" aria-label={t("dialogs.project.removeBaseUrl")} title={t("dialogs.project.removeBaseUrl")} onClick={() => patch(removeBaseUrl(model, b.id))}>
                    <Icon.Trash size={13} />
                  </button>
                </div>
              );
            })}
          </section>

          <section className="pd-section">
            <div className="pd-h-row">
              <h3 className="pd-h">{t("dialogs.project.auth")}</h3>
              <button
                type="button"
                className="pd-add"
                onClick={() => patch(addToken(model, t("dialogs.project.authN", { n: model.tokens.length + 1 })))}
                data-testid="pd-add-auth"
              >
                <Icon.Plus size={13} />
                {t("dialogs.project.addAuth")}
              </button>
            </div>
            <p className="pd-hint">
              <T k="dialogs.project.authHint" v={{ project: <strong>{t("dialogs.project.authHintProject")}</strong> }} />
            </p>
            <label className={model.activeTokenId ? "pd-noauth" : "pd-noauth is-active"}>
              <input type="radio" checked={!model.activeTokenId} aria-label={t("dialogs.project.sendNoAuth")} onChange={() => patch({ activeTokenId: null })} />
              <span>{t("dialogs.project.noAuth")}</span>
            </label>
            {model.tokens.map((c) => {
              const on = model.activeTokenId === c.id;
              const isOpen = !folded.has(c.id);
              const scheme = str(c.authType).toLowerCase() || "bearer";
              const edit = (fields: Record<string, unknown>) => patch((m) => editToken(m, c.id, fields));
              return (
                <div key={c.id} className={on ? "pd-card is-active" : "pd-card"} data-testid="pd-auth">
                  <div className="pd-card-head">
                    <input
                      type="radio"
                      checked={on}
                      title={t("dialogs.project.useAuthTitle")}
                      aria-label={t("dialogs.project.useByDefault", { name: str(c.name) || t("dialogs.project.thisAuth") })}
                      onChange={() => patch({ activeTokenId: c.id })}
                    />
                    <Field
                      className="pd-input pd-short"
                      value={str(c.name)}
                      commitOnBlur={commitOnBlur}
                      placeholder={t("dialogs.project.labelPlaceholder")}
                      onCommit={(name) => edit({ name })}
                    />
                    <Dropdown
                      size="sm"
                      className="pd-scheme"
                      ariaLabel={t("auth.request.scheme")}
                      value={scheme}
                      options={AUTH_TYPES.map((s) => ({ value: s, label: t(`auth.types.${s}`) }))}
                      onChange={(v) => edit({ authType: String(v) })}
                    />
                    <button
                      type="button"
                      className={isOpen ? "pd-icon-btn pd-fold open" : "pd-icon-btn pd-fold"}
                      title={isOpen ? t("dialogs.project.hideDetails") : t("dialogs.project.showDetails")}
                      aria-label={isOpen ? t("dialogs.project.hideAuthDetails") : t("dialogs.project.showAuthDetails")}
                      aria-expanded={isOpen}
                      onClick={() =>
                        setFolded((f) => {
                          const next = new Set(f);
                          if (next.has(c.id)) next.delete(c.id);
                          else next.add(c.id);
                          return next;
                        })
                      }
                    >
                      <Icon.ChevronDown size={14} />
                    </button>
                    <button
                      type="button"
                      className="pd-icon-btn"
                      aria-label={t("dialogs.project.removeAuth")}
                      title={t("dialogs.project.removeAuth")}
                      onClick={() => {
                        setFolded((f) => {
                          const next = new Set(f);
                          next.delete(c.id);
                          return next;
                        });
                        patch(removeToken(model, c.id));
                      }}
                    >
                      <Icon.Trash size={13} />
                    </button>
                  </div>
                  {isOpen ? (
                    <div className="pd-card-body">
                      {authUsesUsername(scheme) ? (
                        <label className="pd-field">
                          <span>{t("auth.username")}</span>
                          <Field className="pd-input" value={str(c.username)} commitOnBlur={commitOnBlur} placeholder={t("auth.username")} onCommit={(username) => edit({ username })} />
                        </label>
                      ) : null}
                      <label className="pd-field">
                        <span>{authSecretLabel(scheme)}</span>
                        <Field className="pd-input" type="password" value={str(c.value)} commitOnBlur={commitOnBlur} placeholder={authSecretLabel(scheme)} onCommit={(value) => edit({ value })} />
                      </label>
                      {AuthExtras ? <AuthExtras auth={c} onChange={edit} /> : null}
                    </div>
                  ) : null}
                </div>
              );
            })}
          </section>
        </div>
        <div className="pd-foot">
          {editing ? (
            <button type="button" className="sb-btn sb-btn-primary" onClick={onClose}>
              {t("dialogs.project.done")}
            </button>
          ) : (
            <>
              <button type="button" className="sb-btn" onClick={onClose}>
                {t("common.action.cancel")}
              </button>
              <button
                type="button"
                className="sb-btn sb-btn-primary"
                disabled={!canCreate}
                title={canCreate ? t("dialogs.project.createProject") : t("dialogs.project.nameRequired")}
                onClick={create}
                data-testid="pd-create"
              >
                {t("dialogs.project.createProject")}
              </button>
            </>
          )}
        </div>
      </div>
    </div>,
    document.body,
  );
}
