// The Body sub-tab: the five body types and the editor of the chosen one. The fields of the
// other types stay in the request, so switching back shows them again.
import { useRef, type ChangeEvent } from "react";
import { Dropdown } from "../../Dropdown";
import { Icon } from "../../Icon";
import { useT } from "../../i18n/react";
import type { NodeRecord } from "../../workspace/store";
import { useLatestNode } from "../../workspace/useWorkspace";
import {
  BINARY_MIME,
  BODY_TYPES,
  RAW_MIMES,
  base64Size,
  binaryFilePatch,
  bodyTypeOf,
  bodyTypePatch,
  graphQlVariablesText,
  newFormRow,
  newPart,
  noBodyMethod,
  partTypePatch,
  rawLanguage,
  rawMimeOf,
  rawMimePatch,
  readFileBase64,
} from "./body";
import { CodeEditor, ParseStatus } from "./CodeEditor";
import { useJsonVerdict } from "./useJsonVerdict";
import { AddRowButton, CheckCell, RemoveCell } from "./KeyValueTable";

type Row = Record<string, unknown> & { id: string };

export interface BodyEditorProps {
  request: NodeRecord;
  updateNode: (id: string, patch: Record<string, unknown>) => void;
  method?: string;
}

const str = (v: unknown) => (typeof v === "string" ? v : "");
const rowsOf = (v: unknown): Row[] => (Array.isArray(v) ? (v as Row[]) : []);

function JsonVerdict({ text }: { text: string }) {
  return <ParseStatus problem={useJsonVerdict(text)} />;
}

/** A hidden file input that reads the chosen file as base64 and is cleared for the next choice. */
function FilePick({ label, onFile, testId, className }: { label: string; onFile: (file: File, base64: string) => void; testId: string; className?: string }) {
  const input = useRef<HTMLInputElement>(null);
  const onChange = async (event: ChangeEvent<HTMLInputElement>) => {
    const el = event.currentTarget;
    const file = el.files?.[0];
    if (file) {
      const base64 = await readFileBase64(file);
      if (base64 !== null) onFile(file, base64);
    }
    el.value = "";
  };
  return (
    <>
      <input ref={input} type="file" hidden onChange={onChange} data-testid={testId} />
      <button type="button" className={className ?? "mv-btn"} onClick={() => input.current?.click()}>
        {label}
      </button>
    </>
  );
}

export function BodyEditor({ request, updateNode, method }: BodyEditorProps) {
  const t = useT();
  const type = bodyTypeOf(request);
  const write = (patch: Record<string, unknown>) => updateNode(request.id, patch);
  const latest = useLatestNode(request);
  // A file part lands when its read ends, after edits made meanwhile and maybe after another
  // read: each change applies to the rows as the request holds them then.
  const updateParts = (change: (rows: Row[]) => Row[]) => {
    const now = latest();
    if (now) write({ formData: change(rowsOf(now.formData)) });
  };
  const quiet = noBodyMethod(method ?? request.method);

  return (
    <div className="mv-body" data-testid="body-editor">
      <div className="mv-body-head">
        <div className="mv-seg" role="group" aria-label={t("main.body.type")}>
          {BODY_TYPES.map((bt) => (
            <button key={bt} type="button" className={bt === type ? "is-on" : undefined} aria-pressed={bt === type} onClick={() => write(bodyTypePatch(request, bt))} data-testid={`body-type-${bt}`}>
              {t(`main.body.types.${bt}`)}
            </button>
          ))}
        </div>
        {quiet ? (
          <span className="mv-body-quiet" title={t("main.body.noBodyTitle", { method: quiet })} data-testid="body-no-body">
            <Icon.Warning width={12} height={12} aria-hidden="true" />
            {t("main.body.noBody", { method: quiet })}
          </span>
        ) : null}
      </div>
      {type === "raw" ? (
        <RawBody request={request} write={write} />
      ) : type === "x-www-form-urlencoded" ? (
        <FormBody rows={rowsOf(request.urlEncodedFields)} write={(urlEncodedFields) => write({ urlEncodedFields })} />
      ) : type === "form-data" ? (
        <MultipartBody rows={rowsOf(request.formData)} update={updateParts} />
      ) : type === "graphql" ? (
        <div className="mv-body-gql">
          <CodeEditor flex label={t("main.body.graphql.query")} language="graphql" placeholder="{ resource { id name } }" varField="body" value={str(request.graphQlQuery)} onChange={(graphQlQuery) => write({ graphQlQuery })} testId="gql-query" />
          <CodeEditor
            minHeight={150}
            label={t("main.body.graphql.variables")}
            language="json"
            placeholder="{}"
            varField="body"
            value={graphQlVariablesText(request.graphQlVariables)}
            onChange={(graphQlVariables) => write({ graphQlVariables })}
            status={<JsonVerdict text={graphQlVariablesText(request.graphQlVariables)} />}
            testId="gql-variables"
          />
          <label className="mv-body-field">
            <span>{t("main.body.graphql.operationName")}</span>
            <input className="mv-input" value={str(request.graphQlOperationName)} placeholder={t("main.body.graphql.operationHint")} onChange={(e) => write({ graphQlOperationName: e.target.value })} />
          </label>
        </div>
      ) : (
        <CodeEditor
          flex
          language="json"
          placeholder={'{ "key": "value" }'}
          varField="body"
          value={str(request.body)}
          onChange={(body) => write({ body })}
          status={<JsonVerdict text={str(request.body)} />}
          testId="body-json"
        />
      )}
    </div>
  );
}

function RawBody({ request, write }: { request: NodeRecord; write: (patch: Record<string, unknown>) => void }) {
  const t = useT();
  const mime = rawMimeOf(request);
  const picker = (
    <Dropdown
      size="sm"
      ariaLabel={t("main.body.raw.contentType")}
      menuMinWidth={240}
      value={mime}
      options={RAW_MIMES.map((m) => ({ value: m, label: m === BINARY_MIME ? t("main.body.raw.binaryLabel") : m }))}
      onChange={(m) => write(rawMimePatch(String(m)))}
      className="mv-raw-mime"
    />
  );
  if (mime !== BINARY_MIME) {
    return <CodeEditor flex language={rawLanguage(mime)} placeholder={t("main.body.raw.placeholder")} varField="body" value={str(request.body)} onChange={(body) => write({ body })} actions={picker} testId="body-raw" />;
  }
  const data = str(request.rawBinaryBase64);
  return (
    <div className="mv-raw-binary">
      <div className="mv-raw-row">
        <span className="mv-raw-label">{t("main.body.raw.contentType")}</span>
        {picker}
      </div>
      <div className="mv-drop" data-testid="raw-drop">
        <FilePick label={data ? t("main.body.raw.replaceFile") : t("main.body.raw.chooseFile")} onFile={(_f, b64) => write(binaryFilePatch(b64))} testId="raw-file" />
        <span className="mv-drop-line" data-testid="raw-ready">
          {data ? t("main.body.raw.ready", { size: base64Size(data) }) : t("main.body.raw.willSend")}
        </span>
        {data ? (
          <button type="button" className="mv-btn" onClick={() => write({ rawBinaryBase64: "" })}>
            {t("main.body.raw.remove")}
          </button>
        ) : null}
      </div>
    </div>
  );
}

function FormBody({ rows, write }: { rows: Row[]; write: (rows: Row[]) => void }) {
  const t = useT();
  const set = (id: string, patch: Record<string, unknown>) => write(rows.map((r) => (r.id === id ? { ...r, ...patch } : r)));
  return (
    <div className="mv-kv" data-testid="body-form">
      <table className="mv-kv-table">
        <thead>
          <tr>
            <th className="mv-kv-check" />
            <th>{t("main.kv.key")}</th>
            <th>{t("main.kv.value")}</th>
            <th className="mv-kv-remove" />
          </tr>
        </thead>
        <tbody>
          {rows.map((r) => (
            <tr key={r.id} className={r.enabled === false ? "is-off" : undefined}>
              <CheckCell on={r.enabled !== false} label={t("main.body.form.include")} onToggle={(enabled) => set(r.id, { enabled })} />
              <td>
                <input className="mv-input" value={str(r.key)} placeholder={t("main.kv.key")} onChange={(e) => set(r.id, { key: e.target.value })} />
              </td>
              <td>
                <input className="mv-input" value={str(r.value)} placeholder={t("main.kv.value")} onChange={(e) => set(r.id, { value: e.target.value })} />
              </td>
              <RemoveCell label={t("main.body.form.remove")} onRemove={() => write(rows.filter((x) => x.id !== r.id))} />
            </tr>
          ))}
        </tbody>
      </table>
      <AddRowButton label={t("main.body.form.add")} onAdd={() => write([...rows, newFormRow() as Row])} />
    </div>
  );
}

function MultipartBody({ rows, update }: { rows: Row[]; update: (change: (rows: Row[]) => Row[]) => void }) {
  const t = useT();
  const set = (id: string, patch: Record<string, unknown>) => update((now) => now.map((r) => (r.id === id ? { ...r, ...patch } : r)));
  return (
    <div className="mv-kv" data-testid="body-multipart">
      <table className="mv-kv-table">
        <thead>
          <tr>
            <th className="mv-kv-check" />
            <th>{t("main.body.multipart.key")}</th>
            <th style={{ width: 96 }}>{t("main.body.multipart.type")}</th>
            <th>{t("main.body.multipart.value")}</th>
            <th className="mv-kv-remove" />
          </tr>
        </thead>
        <tbody>
          {rows.map((r, i) => (
            <tr key={r.id} className={r.enabled === false ? "is-off" : undefined}>
              <CheckCell on={r.enabled !== false} label={t("main.body.multipart.include")} onToggle={(enabled) => set(r.id, { enabled })} />
              <td>
                <input className="mv-input" value={str(r.key)} placeholder={t("main.kv.key")} onChange={(e) => set(r.id, { key: e.target.value })} />
              </td>
              <td>
                <Dropdown
                  size="sm"
                  ariaLabel={t("main.body.multipart.partType")}
                  value={r.partType === "file" ? "file" : "text"}
                  options={[
                    { value: "text", label: t("main.body.multipart.text") },
                    { value: "file", label: t("main.body.multipart.file") },
                  ]}
                  onChange={(v) => set(r.id, partTypePatch(String(v)))}
                />
              </td>
              <td>
                {r.partType === "file" ? (
                  <span className="mv-part-file">
                    <FilePick
                      className="mv-btn mv-btn-sm"
                      label={str(r.fileName) || t("main.body.multipart.chooseFile")}
                      onFile={(file, b64) => set(r.id, { fileData: b64, fileName: file.name, fileMime: file.type || "application/octet-stream" })}
                      testId={`part-file-${i}`}
                    />
                    {str(r.fileMime) ? <span className="mv-part-mime">{str(r.fileMime)}</span> : null}
                  </span>
                ) : (
                  <input className="mv-input" value={str(r.value)} placeholder={t("main.kv.value")} onChange={(e) => set(r.id, { value: e.target.value })} />
                )}
              </td>
              <RemoveCell label={t("main.body.multipart.remove")} onRemove={() => update((now) => now.filter((x) => x.id !== r.id))} />
            </tr>
          ))}
        </tbody>
      </table>
      <AddRowButton label={t("main.body.multipart.add")} onAdd={() => update((now) => [...now, newPart() as Row])} />
    </div>
  );
}
