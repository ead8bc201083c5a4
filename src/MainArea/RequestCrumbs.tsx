// Where the open request lives and what it is called: a locate button, the project and
// folders down to it, and its name, renamed in place.
import { Fragment, memo, useEffect, useRef, useState } from "react";
import { Icon } from "../Icon";
import { useT } from "../i18n/react";
import { methodColor } from "../methodColors";
import type { NodeRecord } from "../workspace/store";
import { useWorkspaceSelect } from "../workspace/useWorkspace";

const TRAIL_LIMIT = 64;

type GetNode = (id: string | null | undefined) => NodeRecord | undefined;
type GetParentId = (id: string | null | undefined) => string | null | undefined;

/** The nodes from the project down to the request's parent; bounded, so a parent cycle cannot hang. */
export function ancestorTrail(requestId: string, getNode: GetNode, getParentId: GetParentId): NodeRecord[] {
  const trail: NodeRecord[] = [];
  let current = getParentId(requestId) ?? null;
  for (let steps = 0; current && steps < TRAIL_LIMIT; steps++) {
    const node = getNode(current);
    if (!node) break;
    trail.unshift(node);
    current = getParentId(current) ?? null;
  }
  return trail;
}

const trailKey = (trail: readonly NodeRecord[]) => trail.map((n) => `${n.id}\u0001${String(n.type)}\u0001${String(n.name ?? "")}`).join("\u0000");

export interface RequestCrumbsProps {
  requestId: string;
  name: string;
  method: string;
  getNode: GetNode;
  getParentId: GetParentId;
  updateNode: (id: string, patch: Record<string, unknown>) => void;
  onLocate: () => void;
}

// The crumbs show the request's name and method and the names above it: only a change of
// those renders them, never a keystroke in the request or an edit elsewhere.
export const RequestCrumbs = memo(function RequestCrumbs({ requestId, name, method: rawMethod, getNode, getParentId, updateNode, onLocate }: RequestCrumbsProps) {
  const t = useT();
  const method = rawMethod.toUpperCase();
  useWorkspaceSelect(() => trailKey(ancestorTrail(requestId, getNode, getParentId)));
  const [editing, setEditing] = useState(false);
  const [draft, setDraft] = useState(name);
  const inputRef = useRef<HTMLInputElement>(null);
  const cancelled = useRef(false);

  useEffect(() => {
    if (!editing) setDraft(name);
  }, [name, editing]);

  useEffect(() => {
    if (!editing) return;
    const input = inputRef.current;
    input?.focus();
    input?.select();
  }, [editing]);

  const commit = () => {
    if (cancelled.current) {
      cancelled.current = false;
      return;
    }
    const next = draft.trim();
    if (next && next !== name) updateNode(requestId, { name: next });
    else setDraft(name);
    setEditing(false);
  };

  const trail = ancestorTrail(requestId, getNode, getParentId);
  return (
    <div className="mv-crumbs" data-testid="crumbs">
      <button type="button" className="mv-crumbs-locate" onClick={onLocate} title={t("main.crumbs.reveal")} aria-label={t("main.crumbs.reveal")} data-testid="crumbs-locate">
        <Icon.Locate width={14} height={14} aria-hidden="true" />
      </button>
      <nav className="mv-crumbs-trail" aria-label={t("main.crumbs.location")}>
        {trail.map((node) => (
          <Fragment key={node.id}>
            <span className="mv-crumb" title={String(node.name ?? "")} data-testid="crumb">
              {node.type === "project" ? <Icon.Layers width={12} height={12} aria-hidden="true" /> : <Icon.Folder width={12} height={12} aria-hidden="true" />}
              <span className="mv-crumb-name">{String(node.name ?? "")}</span>
            </span>
            <Icon.ChevronRight className="mv-crumb-sep" width={12} height={12} aria-hidden="true" />
          </Fragment>
        ))}
        <span className="mv-crumb-dot" style={{ background: methodColor(method) }} title={t("main.crumbs.method", { method })} aria-hidden="true" />
        {editing ? (
          <input
            ref={inputRef}
            className="mv-crumb-input"
            value={draft}
            spellCheck={false}
            aria-label={t("main.crumbs.name")}
            onChange={(e) => setDraft(e.target.value)}
            onBlur={commit}
            onKeyDown={(e) => {
              if (e.key === "Enter") {
                e.preventDefault();
                commit();
              } else if (e.key === "Escape") {
                e.preventDefault();
                e.stopPropagation();
                cancelled.current = true;
                setDraft(name);
                setEditing(false);
              }
            }}
            data-testid="crumb-input"
          />
        ) : (
          <button type="button" className="mv-crumb-current" title={t("main.crumbs.rename")} onClick={() => {
              cancelled.current = false;
              setEditing(true);
            }}
            data-testid="crumb-name"
          >
            {name}
          </button>
        )}
      </nav>
    </div>
  );
});
