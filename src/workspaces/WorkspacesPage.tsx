// The Workspaces page: every workspace, what is saved in it, and what can be done to it.
// Mounted only while open, so a closed page reads nothing from disk.
import { useEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from "react";
import { useEscapeLayer } from "../escapeLayers";
import { Icon } from "../Icon";
import { formatDate, formatRelative } from "../i18n/format";
import { useT } from "../i18n/react";
import { LAYER } from "../layers";
import { methodColor } from "../methodColors";
import { Action } from "../settings/controls";
import { useTourScreen } from "../tour/useTourScreen";
import { getWorkspaceProjects } from "../connection/api";
import { countTree } from "./content";
import { InlineEdit } from "./InlineEdit";
import type { WorkspaceRecord } from "../connection/listStore";
import { transferFormats, useWorkspaceManager, type WorkspaceManager } from "./manager";
import { closeWorkspacesPage, selectWorkspaceOnPage, useWorkspacesPage } from "./pageStore";
import "./texts";
import "./workspacesPage.css";

export const NOTICE_FADE_MS = 3500;

interface Notice {
  tone: "ok" | "error";
  text: string;
  details: string[];
}

type Notify = (notice: Notice | null) => void;

const message = (err: unknown) => (err instanceof Error ? err.message : String(err));

export function WorkspacesPage() {
  const { open } = useWorkspacesPage();
  return open ? <WorkspacesPageOpen /> : null;
}

function WorkspacesPageOpen() {
  const t = useT();
  const { selectedId } = useWorkspacesPage();
  const manager = useWorkspaceManager({ open: true });
  const [notice, setNotice] = useState<Notice | null>(null);
  const [creating, setCreating] = useState(false);
  const pageRef = useRef<HTMLDivElement>(null);
  useTourScreen("workspaces");
  useEscapeLayer(true, LAYER.page, () => closeWorkspacesPage());

  useEffect(() => {
    const body = document.body;
    const before = body.style.overflow;
    body.style.overflow = "hidden";
    return () => {
      body.style.overflow = before;
    };
  }, []);

  useEffect(() => {
    if (!notice || notice.tone !== "ok" || notice.details.length > 0) return;
    const timer = setTimeout(() => setNotice(null), NOTICE_FADE_MS);
    return () => clearTimeout(timer);
  }, [notice]);

  const { workspaces, activeId } = manager;
  const shown = workspaces.find((w) => w.id === selectedId) ?? workspaces.find((w) => w.id === activeId) ?? workspaces[0] ?? null;

  const run = async <T,>(work: () => Promise<T | undefined>, onDone: (value: NonNullable<T>) => Notice | null): Promise<T | undefined> => {
    try {
      const value = await work();
      if (value !== undefined && value !== null) {
        const next = onDone(value);
        if (next) setNotice(next);
      }
      return value;
    } catch (err) {
      setNotice({ tone: "error", text: message(err), details: [] });
      return undefined;
    }
  };

  const importAsNew = () =>
    void run(manager.importAsNew, (result) => {
      selectWorkspaceOnPage(result.row.id);
      return { tone: "ok", text: t("workspaces.notices.importedAsNew", { name: result.row.name || result.row.id }), details: result.warnings ?? [] };
    });

  const idle = !manager.busy;
  return (
    <div
      className="mv-wsp-backdrop"
      data-testid="workspaces-page"
      onMouseDown={(event) => {
        if (pageRef.current && !pageRef.current.contains(event.target as Node)) closeWorkspacesPage();
      }}
    >
      <div className="mv-wsp" ref={pageRef} role="dialog" aria-modal="true" aria-label={t("workspaces.title")}>
        <header className="mv-wsp-head">
          <Icon.Database size={18} />
          <h1>{t("workspaces.title")}</h1>
          <button type="button" className="mv-wsp-close" aria-label={t("workspaces.close")} title={t("workspaces.closeTitle")} onClick={closeWorkspacesPage}>
            <Icon.Close size={16} />
          </button>
        </header>
        <div className="mv-wsp-notice-line">
          {notice ? (
            <div className={`mv-wsp-notice mv-wsp-${notice.tone}`} role={notice.tone === "error" ? "alert" : "status"} data-testid="workspaces-notice">
              <span>{notice.text}</span>
              {notice.details.length > 0 ? (
                <ul>
                  {notice.details.map((d, i) => (
                    <li key={i}>{d}</li>
                  ))}
                </ul>
              ) : null}
              {notice.tone === "error" || notice.details.length > 0 ? (
                <button type="button" className="mv-wsp-dismiss" onClick={() => setNotice(null)}>
                  {t("workspaces.dismiss")}
                </button>
              ) : null}
            </div>
          ) : null}
        </div>
        <div className="mv-wsp-body">
          <nav className="mv-wsp-list" aria-label={t("workspaces.list.label")}>
            <div className="mv-wsp-list-actions">
              <Action tone="primary" disabled={!manager.manageable || !idle} onClick={() => setCreating(true)} data-testid="workspaces-new">
                {t("workspaces.list.new")}
              </Action>
              <Action disabled={!manager.manageable || !idle} title={t("workspaces.list.importTitle")} onClick={importAsNew}>
                {t("workspaces.list.import")}
              </Action>
            </div>
            {workspaces.length === 0 ? <p className="mv-wsp-dim">{t("workspaces.list.empty")}</p> : null}
            <ul>
              {workspaces.map((w) => {
                const summary = manager.summaries[w.id];
                return (
                  <li key={w.id}>
                    <button
                      type="button"
                      className={!creating && shown?.id === w.id ? "mv-wsp-row mv-selected" : "mv-wsp-row"}
                      onClick={() => {
                        setCreating(false);
                        selectWorkspaceOnPage(w.id);
                      }}
                      data-testid="workspaces-row"
                      data-id={w.id}
                    >
                      <span className="mv-wsp-row-name">
                        {w.name || w.id}
                        {w.id === activeId ? <span className="mv-wsp-pill">{t("workspaces.list.active")}</span> : null}
                      </span>
                      <span className="mv-wsp-row-counts">
                        {summary
                          ? `${t("workspaces.counts.projects", { count: summary.projects })} · ${t("workspaces.counts.requests", { count: summary.requests })}`
                          : " "}
                      </span>
                    </button>
                  </li>
                );
              })}
            </ul>
          </nav>
          <section className="mv-wsp-detail">
            {!manager.manageable ? (
              <div className="mv-wsp-content">
                <h2>{t("workspaces.unavailable.title")}</h2>
                <p className="mv-wsp-dim">{t("workspaces.unavailable.body")}</p>
              </div>
            ) : creating ? (
              <NewWorkspaceForm
                manager={manager}
                onCancel={() => setCreating(false)}
                onCreated={(row) => {
                  setCreating(false);
                  selectWorkspaceOnPage(row.id);
                  setNotice({ tone: "ok", text: t("workspaces.notices.created", { name: row.name || row.id }), details: [] });
                }}
                onError={(err) => setNotice({ tone: "error", text: message(err), details: [] })}
              />
            ) : shown ? (
              <WorkspaceDetail key={shown.id} workspace={shown} manager={manager} notify={setNotice} run={run} />
            ) : (
              <p className="mv-wsp-dim">{t("workspaces.list.empty")}</p>
            )}
          </section>
        </div>
      </div>
    </div>
  );
}

type Run = <T>(work: () => Promise<T | undefined>, onDone: (value: NonNullable<T>) => Notice | null) => Promise<T | undefined>;

function WorkspaceDetail({ workspace, manager, notify, run }: { workspace: WorkspaceRecord; manager: WorkspaceManager; notify: Notify; run: Run }) {
  const t = useT();
  const [exportOpen, setExportOpen] = useState(false);
  const isOpen = workspace.id === manager.activeId;
  const summary = manager.summaries[workspace.id];
  const busy = !!manager.busy;
  const name = workspace.name || workspace.id;
  const stat = (n: number | undefined) => (typeof n === "number" ? String(n) : "–");
  const when = (ms: unknown) => (typeof ms === "number" && ms > 0 ? ms : 0);
  const created = when(workspace.createdAt);
  const updated = when(workspace.updatedAt);

  return (
    <div className="mv-wsp-content" data-testid="workspace-detail">
      <label className="mv-wsp-label">{t("workspaces.fields.name")}</label>
      <div className="mv-wsp-name-line">
        <InlineEdit
          value={workspace.name ?? ""}
          maxLength={128}
          title={t("workspaces.fields.renameTitle")}
          ariaLabel={t("workspaces.fields.name")}
          className="mv-wsp-name"
          onCommit={(text) => {
            if (!text.trim()) return;
            void run(() => manager.update(workspace.id, { name: text.trim() }), () => ({ tone: "ok", text: t("workspaces.notices.renamed"), details: [] }));
          }}
        />
        {isOpen ? <span className="mv-wsp-pill">{t("workspaces.list.active")}</span> : null}
      </div>
      <label className="mv-wsp-label">{t("workspaces.fields.description")}</label>
      <InlineEdit
        multiline
        value={workspace.description ?? ""}
        maxLength={2000}
        placeholder={t("workspaces.fields.descriptionPlaceholder")}
        ariaLabel={t("workspaces.fields.description")}
        spellCheck
        onCommit={(text) =>
          void run(() => manager.update(workspace.id, { description: text }), () => ({ tone: "ok", text: t("workspaces.notices.saved"), details: [] }))
        }
      />
      <dl className="mv-wsp-facts">
        <dt>{t("workspaces.meta.created")}</dt>
        <dd>{created ? formatDate(created, "dateTime") : "—"}</dd>
        <dt>{t("workspaces.meta.updated")}</dt>
        <dd title={updated ? formatDate(updated, "dateTime") : undefined}>{updated ? formatRelative(updated) : "—"}</dd>
        <dt>{t("workspaces.meta.id")}</dt>
        <dd>
          <code>{workspace.id}</code>
        </dd>
      </dl>
      <div className="mv-wsp-stats">
        {(
          [
            ["projects", summary?.projects],
            ["folders", summary?.folders],
            ["requests", summary?.requests],
            ["globals", summary?.globals],
          ] as const
        ).map(([key, n]) => (
          <div key={key} className="mv-wsp-stat">
            <strong>{stat(n)}</strong>
            <span>{t(`workspaces.stats.${key}`)}</span>
          </div>
        ))}
      </div>
      <div className="mv-wsp-actions">
        <Action
          tone="primary"
          disabled={isOpen || busy}
          title={isOpen ? t("workspaces.actions.alreadyOpen") : undefined}
          onClick={() =>
            void run(() => manager.openWorkspace(workspace.id), (switched) => {
              if (switched) closeWorkspacesPage();
              return null;
            })
          }
        >
          {isOpen ? t("workspaces.actions.isOpen") : t("workspaces.actions.open")}
        </Action>
        <Action
          disabled={busy}
          onClick={() =>
            void run(() => manager.duplicate(workspace.id), (row) => ({ tone: "ok", text: t("workspaces.notices.duplicated", { name: row.name || row.id }), details: [] }))
          }
          data-testid="workspaces-duplicate"
        >
          {t("workspaces.actions.duplicate")}
        </Action>
        <span className="mv-wsp-menu-anchor">
          <Action
            disabled={busy}
            onClick={() => {
              // Without the import and export registry the operation itself says why.
              if (transferFormats().length === 0) void run(() => manager.exportTo(workspace.id, ""), () => null);
              else setExportOpen((o) => !o);
            }}
            aria-expanded={exportOpen}
            data-tour="workspaces.export"
          >
            {t("workspaces.actions.export")}
          </Action>
          {exportOpen ? (
            <div className="mv-wsp-menu" role="menu">
              {transferFormats().map((f) => (
                <button
                  key={f.id}
                  type="button"
                  role="menuitem"
                  onClick={() => {
                    setExportOpen(false);
                    void run(() => manager.exportTo(workspace.id, f.id), (r) =>
                      r.saved ? { tone: "ok", text: t("workspaces.notices.exported", { format: f.label }), details: r.warnings ?? [] } : null,
                    );
                  }}
                >
                  <strong>{t("workspaces.actions.exportAs", { format: f.label })}</strong>
                  {f.description ? <span>{f.description}</span> : null}
                </button>
              ))}
            </div>
          ) : null}
        </span>
        <Action
          disabled={busy}
          onClick={() =>
            void run(() => manager.importInto(workspace.id), (r) => ({ tone: "ok", text: t("workspaces.notices.imported", { count: r.nodeCount }), details: r.warnings ?? [] }))
          }
        >
          {t("workspaces.actions.importInto")}
        </Action>
      </div>
      {isOpen && manager.hasUnsavedEdits() ? <p className="mv-wsp-warn">{t("workspaces.notices.unsavedNotIncluded")}</p> : null}
      <WorkspaceContents workspaceId={workspace.id} revision={manager.revision} />
      <DeleteWorkspace workspace={workspace} name={name} manager={manager} isOpen={isOpen} notify={notify} />
    </div>
  );
}

interface SavedNode {
  id?: string;
  type?: string;
  name?: string;
  method?: string;
  children?: SavedNode[];
  baseUrls?: { name?: string; value?: string }[];
}

export function WorkspaceContents({ workspaceId, revision }: { workspaceId: string; revision: number }) {
  const t = useT();
  const [state, setState] = useState<{ id: string; projects?: SavedNode[]; error?: string } | null>(null);
  const [expanded, setExpanded] = useState<Set<string>>(() => new Set());

  useEffect(() => {
    let live = true;
    getWorkspaceProjects(workspaceId).then(
      (projects) => live && setState({ id: workspaceId, projects: projects as SavedNode[] }),
      (err) => live && setState({ id: workspaceId, error: message(err) }),
    );
    return () => {
      live = false;
    };
  }, [workspaceId, revision]);

  let body;
  if (!state || state.id !== workspaceId) body = <p className="mv-wsp-dim">{t("workspaces.contents.loading")}</p>;
  else if (state.error !== undefined) body = <p className="mv-wsp-error">{t("workspaces.contents.failed", { error: state.error })}</p>;
  else if (!state.projects || state.projects.length === 0) body = <p className="mv-wsp-dim">{t("workspaces.contents.empty")}</p>;
  else
    body = (
      <ul className="mv-wsp-tree">
        {state.projects.map((p, i) => {
          const key = p.id ?? String(i);
          const open = expanded.has(key);
          const counts = countTree(p);
          const env = (p.baseUrls ?? []).find((b) => b && String(b.value ?? "").trim());
          return (
            <li key={key}>
              <button
                type="button"
                className="mv-wsp-project"
                aria-expanded={open}
                onClick={() =>
                  setExpanded((s) => {
                    const next = new Set(s);
                    if (next.has(key)) next.delete(key);
                    else next.add(key);
                    return next;
                  })
                }
              >
                {open ? <Icon.ChevronDown size={13} /> : <Icon.ChevronRight size={13} />}
                <Icon.Layers size={14} />
                <span className="mv-wsp-project-name">{p.name || t("workspaces.contents.untitled")}</span>
                {env ? <span className="mv-wsp-env">{env.value}</span> : null}
                <span className="mv-wsp-dim">
                  {t("workspaces.counts.folders", { count: counts.folders })} · {t("workspaces.counts.requests", { count: counts.requests })}
                </span>
              </button>
              {open ? (
                p.children && p.children.length > 0 ? (
                  <SavedChildren nodes={p.children} />
                ) : (
                  <p className="mv-wsp-dim mv-wsp-indent">{t("workspaces.contents.emptyProject")}</p>
                )
              ) : null}
            </li>
          );
        })}
      </ul>
    );
  return (
    <div className="mv-wsp-contents">
      <h3>{t("workspaces.contents.title")}</h3>
      {body}
    </div>
  );
}

function SavedChildren({ nodes }: { nodes: SavedNode[] }) {
  return (
    <ul className="mv-wsp-tree mv-wsp-indent">
      {nodes.map((n, i) =>
        n.type === "request" ? (
          <li key={n.id ?? i} className="mv-wsp-req">
            <span className="mv-wsp-method" style={{ color: methodColor(n.method || "GET") }}>
              {String(n.method || "GET").toUpperCase()}
            </span>
            {n.name}
          </li>
        ) : (
          <li key={n.id ?? i}>
            <span className="mv-wsp-folder">
              <Icon.Folder size={13} />
              {n.name}
            </span>
            {n.children && n.children.length > 0 ? <SavedChildren nodes={n.children} /> : null}
          </li>
        ),
      )}
    </ul>
  );
}

export function DeleteWorkspace({ workspace, name, manager, isOpen, notify }: { workspace: WorkspaceRecord; name: string; manager: WorkspaceManager; isOpen: boolean; notify: Notify }) {
  const t = useT();
  const [armed, setArmed] = useState(false);
  const [typed, setTyped] = useState("");
  const [deleting, setDeleting] = useState(false);
  const busy = !!manager.busy;
  const matches = typed.trim().toLowerCase() === name.trim().toLowerCase();
  const disarm = () => {
    setArmed(false);
    setTyped("");
  };
  const confirm = async () => {
    if (!matches || busy) return;
    setDeleting(true);
    try {
      const done = await manager.remove(workspace.id);
      if (done) notify({ tone: "ok", text: t("workspaces.notices.deleted", { name }), details: [] });
    } catch (err) {
      notify({ tone: "error", text: message(err), details: [] });
    } finally {
      setDeleting(false);
    }
  };
  const onKeyDown = (event: ReactKeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      disarm();
    } else if (event.key === "Enter") {
      event.preventDefault();
      void confirm();
    }
  };

  return (
    <div className="mv-wsp-delete" data-testid="workspace-delete">
      <h3>{t("workspaces.delete.title")}</h3>
      {manager.workspaces.length <= 1 ? (
        <p className="mv-wsp-dim">{t("workspaces.delete.lastOne")}</p>
      ) : (
        <>
          <p className="mv-wsp-dim">{t("workspaces.delete.body")}</p>
          {isOpen ? <p className="mv-wsp-warn">{manager.hasUnsavedEdits() ? t("workspaces.delete.activeUnsaved") : t("workspaces.delete.active")}</p> : null}
          {armed ? (
            <div className="mv-wsp-delete-armed">
              <label htmlFor="mv-wsp-delete-name">{t("workspaces.delete.typeName", { name })}</label>
              <input
                id="mv-wsp-delete-name"
                autoFocus
                spellCheck={false}
                autoComplete="off"
                data-no-variables
                value={typed}
                onChange={(e) => setTyped(e.target.value)}
                onKeyDown={onKeyDown}
                data-testid="workspace-delete-input"
              />
              <Action tone="danger" disabled={!matches || busy} onClick={() => void confirm()} data-testid="workspace-delete-confirm">
                {deleting ? t("workspaces.delete.deleting") : t("workspaces.delete.confirm")}
              </Action>
              <Action onClick={disarm}>{t("common.action.cancel")}</Action>
            </div>
          ) : (
            <Action tone="danger" disabled={busy} onClick={() => setArmed(true)} data-testid="workspace-delete-start">
              {t("workspaces.delete.start")}
            </Action>
          )}
        </>
      )}
    </div>
  );
}

export function NewWorkspaceForm({
  manager,
  onCancel,
  onCreated,
  onError,
}: {
  manager: WorkspaceManager;
  onCancel: () => void;
  onCreated: (row: WorkspaceRecord) => void;
  onError: (err: unknown) => void;
}) {
  const t = useT();
  const [name, setName] = useState("");
  const [description, setDescription] = useState("");
  const busy = !!manager.busy;
  const submit = async () => {
    if (busy) return;
    try {
      const row = await manager.create({ name: name.trim(), description: description.trim() });
      if (row) onCreated(row);
    } catch (err) {
      onError(err);
    }
  };
  return (
    <form
      className="mv-wsp-content"
      onSubmit={(e) => {
        e.preventDefault();
        void submit();
      }}
      data-testid="workspace-new-form"
    >
      <h2>{t("workspaces.new.title")}</h2>
      <p className="mv-wsp-dim">{t("workspaces.new.body")}</p>
      <label className="mv-wsp-label">{t("workspaces.fields.name")}</label>
      <input
        className="mv-wsp-input"
        autoFocus
        maxLength={128}
        spellCheck={false}
        autoComplete="off"
        data-no-variables
        placeholder={t("workspaces.names.new")}
        value={name}
        onChange={(e) => setName(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Escape") {
            e.preventDefault();
            e.stopPropagation();
            onCancel();
          }
        }}
        data-testid="workspace-new-name"
      />
      <label className="mv-wsp-label">{t("workspaces.fields.description")}</label>
      <textarea className="mv-wsp-input" rows={3} maxLength={2000} data-no-variables value={description} onChange={(e) => setDescription(e.target.value)} />
      <div className="mv-wsp-actions">
        <Action tone="primary" type="submit" disabled={busy} data-testid="workspace-new-create">
          {busy ? t("workspaces.new.creating") : t("workspaces.new.create")}
        </Action>
        <Action onClick={onCancel}>{t("common.action.cancel")}</Action>
      </div>
    </form>
  );
}
