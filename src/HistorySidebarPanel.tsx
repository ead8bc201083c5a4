// The whole request history: search, order, grouping by request, a detail beside its
// response, and "Apply snapshot" back onto the live request.
import { useMemo, useState, type KeyboardEvent as ReactKeyboardEvent } from "react";
import { confirmAsync } from "./confirmAsync";
import { HistoryDetailDialog } from "./MainArea/HistoryDetailDialog";
import {
  entryMethod,
  entryName,
  entryRequestId,
  entryStatus,
  entryUrl,
  formatHistoryTime,
  groupHistory,
  historyMatches,
  isOkStatus,
  snapshotPatch,
  sortHistory,
  type SortOrder,
} from "./history/historyView";
import { useHistoryEntries } from "./history/useHistoryEntries";
import { useT } from "./i18n/react";
import { clearRequestHistory, removeRequestHistoryEntry, type HistoryEntry } from "./requestHistoryStorage";
import { useApi } from "./connection/services";

export function HistoryPanel() {
  const t = useT();
  const api = useApi();
  const entries = useHistoryEntries();
  const [query, setQuery] = useState("");
  const [order, setOrder] = useState<SortOrder>("newest");
  const [grouped, setGrouped] = useState(true);
  const [closedGroups, setClosedGroups] = useState<ReadonlySet<string>>(() => new Set());
  const [detail, setDetail] = useState<HistoryEntry | null>(null);

  const shown = useMemo(() => sortHistory(entries.filter((e) => historyMatches(e, query)), order), [entries, query, order]);
  const groups = useMemo(() => (grouped ? groupHistory(shown, order) : []), [grouped, shown, order]);

  const remove = (entry: HistoryEntry) => {
    void removeRequestHistoryEntry(entry.id);
    if (detail && detail.id === entry.id) setDetail(null);
  };
  const clearAll = async () => {
    if (!(await confirmAsync(t("history.panel.confirmClear")))) return;
    void clearRequestHistory();
    setDetail(null);
  };
  const apply = (entry: HistoryEntry) => {
    const id = entryRequestId(entry);
    if (!id) {
      window.alert(t("history.detail.noRequestId"));
      return;
    }
    const node = api.getNode(id);
    if (!node || node.type !== "request") {
      window.alert(t("history.detail.requestGone"));
      return;
    }
    api.updateNode(id, snapshotPatch(entry.request, node));
    const project = api.store.getProjectIdOf(id);
    api.setActiveIds((current) => ({ ...current, project: project ?? current.project, request: id, focusId: id }));
    setDetail(null);
  };

  const row = (entry: HistoryEntry) => {
    const status = entryStatus(entry);
    const open = () => setDetail(entry);
    const onKey = (e: ReactKeyboardEvent) => {
      if (e.key !== "Enter" && e.key !== " ") return;
      e.preventDefault();
      open();
    };
    return (
      <li key={String(entry.id)} className="mv-hist-row" role="button" tabIndex={0} onClick={open} onKeyDown={onKey} data-testid="history-row">
        <span className="mv-hist-method">{entryMethod(entry) || "—"}</span>
        <span className="mv-hist-name" title={entryUrl(entry)}>
          {entryName(entry) || t("history.panel.unnamedRequest")}
        </span>
        <span className="mv-hist-time">{formatHistoryTime(entry.at, true)}</span>
        <span className={`mv-hist-status ${isOkStatus(status) ? "mv-ok" : "mv-err"}`}>{status === undefined || status === null ? "—" : String(status)}</span>
        <button
          type="button"
          className="mv-hist-remove"
          title={t("history.panel.remove")}
          aria-label={t("history.panel.remove")}
          onClick={(e) => {
            e.stopPropagation();
            remove(entry);
          }}
          data-testid="history-remove"
        >
          ×
        </button>
      </li>
    );
  };

  return (
    <div className="mv-hist-panel" data-testid="history-panel">
      <div className="mv-hist-toolbar">
        <input className="mv-hist-search" value={query} onChange={(e) => setQuery(e.target.value)} placeholder={t("history.panel.search")} data-testid="history-search" />
        <label className="mv-hist-sort">
          {t("history.panel.sort")}
          <select value={order} onChange={(e) => setOrder(e.target.value === "oldest" ? "oldest" : "newest")} aria-label={t("history.panel.sortAria")} data-testid="history-sort">
            <option value="newest">{t("history.panel.newest")}</option>
            <option value="oldest">{t("history.panel.oldest")}</option>
          </select>
        </label>
        <label className="mv-hist-group-toggle">
          <input type="checkbox" checked={grouped} onChange={(e) => setGrouped(e.target.checked)} data-testid="history-group" />
          {t("history.panel.groupByRequest")}
        </label>
        <button type="button" className="mv-btn mv-hist-clear" onClick={() => void clearAll()} data-testid="history-clear">
          {t("history.panel.clearAll")}
        </button>
      </div>
      <div className="mv-hist-list">
        {shown.length === 0 ? (
          <p className="mv-hist-empty" data-testid="history-empty">
            {entries.length === 0 ? t("history.panel.empty") : t("history.panel.noMatches")}
          </p>
        ) : grouped ? (
          groups.map((g) => {
            const isOpen = !closedGroups.has(g.key);
            return (
              <div key={g.key} className="mv-hist-group" data-testid="history-group-block">
                <button
                  type="button"
                  className="mv-hist-group-head"
                  onClick={() =>
                    setClosedGroups((prev) => {
                      const next = new Set(prev);
                      if (next.has(g.key)) next.delete(g.key);
                      else next.add(g.key);
                      return next;
                    })
                  }
                  data-testid="history-group-head"
                >
                  <span aria-hidden="true">{isOpen ? "▼" : "▶"}</span>
                  <span className="mv-hist-group-label">{g.label}</span>
                  <span className="mv-hist-group-count">{g.entries.length}</span>
                </button>
                {isOpen ? <ul className="mv-hist-rows">{g.entries.map(row)}</ul> : null}
              </div>
            );
          })
        ) : (
          <ul className="mv-hist-rows">{shown.map(row)}</ul>
        )}
      </div>
      {detail ? (
        <HistoryDetailDialog
          variant="wide"
          entry={detail}
          title={entryName(detail) || t("history.panel.unnamedRequest")}
          subtitle={entryUrl(detail)}
          time={formatHistoryTime(detail.at, true)}
          requestLabel={t("history.detail.requestSnapshot")}
          responseLabel={t("history.detail.response")}
          onClose={() => setDetail(null)}
          footer={
            <>
              <p className="mv-hist-detail-note" data-testid="history-detail-note">
                {t("history.detail.credentialsNotKept")}
              </p>
              <button type="button" className="mv-btn" onClick={() => setDetail(null)} data-testid="history-detail-close">
                {t("history.detail.close")}
              </button>
              <button type="button" className="mv-btn mv-btn-primary" onClick={() => apply(detail)} data-testid="history-apply">
                {t("history.detail.apply")}
              </button>
            </>
          }
        />
      ) : null}
    </div>
  );
}

export default HistoryPanel;
