// The Params sub-tab: the query rows as a table or as bulk text; every edit rewrites the endpoint.
import { useContext, useState } from "react";
import { T, useT } from "../../i18n/react";
import type { NodeRecord } from "../../workspace/store";
import { WorkspaceStoreContext } from "../../workspace/useWorkspace";
import { KeyValueTable } from "./KeyValueTable";
import { bulkToParams, paramsToBulk, rowId, syncParamsToUrl, type ParamRow } from "./params";

export interface EditorProps {
  request: NodeRecord;
  updateNode: (id: string, patch: Record<string, unknown>) => void;
}

export const paramRowsOf = (request: NodeRecord): ParamRow[] => (Array.isArray(request.params) ? (request.params as ParamRow[]) : []);

export function ParamsEditor({ request, updateNode }: EditorProps) {
  const t = useT();
  const [bulk, setBulk] = useState<string | null>(null);
  const rows = paramRowsOf(request);
  const store = useContext(WorkspaceStoreContext);
  // The endpoint and rows as stored now: a keystroke in the URL bar reaches this table only
  // once typing pauses, so what it last rendered may be behind.
  const stored = () => store?.getNode(request.id) ?? request;
  const write = (next: ParamRow[]) => updateNode(request.id, syncParamsToUrl(String(stored().endpoint ?? ""), next));
  const storedRows = () => paramRowsOf(stored());

  const viewSwitch = (
    <div className="mv-seg" role="group" aria-label={t("main.params.view")}>
      <button type="button" className={bulk === null ? "is-on" : undefined} aria-pressed={bulk === null} onClick={() => setBulk(null)}>
        {t("main.params.table")}
      </button>
      <button type="button" className={bulk !== null ? "is-on" : undefined} aria-pressed={bulk !== null} onClick={() => setBulk(paramsToBulk(storedRows()))} data-testid="params-bulk">
        {t("main.params.bulk")}
      </button>
    </div>
  );

  if (bulk !== null) {
    return (
      <div className="mv-kv mv-bulk" data-testid="params-editor">
        <div className="mv-kv-head">{viewSwitch}</div>
        <p className="mv-hint">
          <T k="main.params.bulkHint" v={{ pair: <code>key=value</code>, hash: <code>#</code> }} />
        </p>
        <textarea
          className="mv-bulk-text"
          aria-label={t("main.params.bulkAria")}
          spellCheck={false}
          rows={3}
          placeholder={"page=1\nlimit=20\n# debug=true"}
          value={bulk}
          onChange={(e) => setBulk(e.target.value)}
        />
        <div className="mv-bulk-actions">
          <button
            type="button"
            className="mv-btn mv-btn-primary"
            onClick={() => {
              write(bulkToParams(bulk));
              setBulk(null);
            }}
          >
            {t("main.params.apply")}
          </button>
          <button type="button" className="mv-btn" onClick={() => setBulk(null)}>
            {t("common.action.cancel")}
          </button>
        </div>
      </div>
    );
  }

  return (
    <KeyValueTable
      testId="params-editor"
      rows={rows}
      varField="params"
      keyHead={t("main.params.header")}
      addLabel={t("main.params.add")}
      emptyText={t("main.params.empty")}
      toolbar={viewSwitch}
      onChange={(id, field, value) => write(storedRows().map((r) => (r.id === id ? { ...r, [field]: value } : r)))}
      onAdd={() => write([...storedRows(), { id: rowId(), key: "", value: "", enabled: true }])}
      onRemove={(id) => write(storedRows().filter((r) => r.id !== id))}
    />
  );
}

export function HeadersEditor({ request, updateNode }: EditorProps) {
  const t = useT();
  const rows = Array.isArray(request.headers) ? (request.headers as ParamRow[]) : [];
  const write = (headers: ParamRow[]) => updateNode(request.id, { headers });
  return (
    <KeyValueTable
      testId="headers-editor"
      rows={rows}
      varField="headers"
      keyHead={t("main.headers.header")}
      keyPlaceholder={t("main.headers.namePlaceholder")}
      addLabel={t("main.headers.add")}
      emptyText={t("main.headers.empty")}
      onChange={(id, field, value) => write(rows.map((r) => (r.id === id ? { ...r, [field]: value } : r)))}
      onAdd={() => write([...rows, { id: rowId(), key: "", value: "", enabled: true }])}
      onRemove={(id) => write(rows.filter((r) => r.id !== id))}
    />
  );
}
