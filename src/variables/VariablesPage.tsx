// The variables page: every variable visible from the active request, grouped by scope,
// edited in place, with usage tags that show what a deletion would break.
import { nameTaken } from "./nameIndex";
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { Icon } from "../Icon";
import { T, useT } from "../i18n/react";
import { useEscapeLayer } from "../escapeLayers";
import { LAYER } from "../layers";
import { useTourScreen } from "../tour/useTourScreen";
import { isValidName, scopeLabel, scopeLabelLower, SCOPE_ORDER, type Scope, type Variable } from "./model";
import { fieldLabel } from "./usageIndex";
import { useVariables, type VariablesValue } from "./VariablesContext";
import "./page.css";

interface AddRow {
  scope: Scope;
  name: string;
  value: string;
}

export function VariablesPage({ open, onClose }: { open: boolean; onClose: () => void }) {
  const vars = useVariables();
  if (!open || !vars) return null;
  return <PageBody vars={vars} onClose={onClose} />;
}

function PageBody({ vars, onClose }: { vars: VariablesValue; onClose: () => void }) {
  const t = useT();
  const [search, setSearch] = useState("");
  const [add, setAdd] = useState<AddRow | null>(null);
  useTourScreen("variables");

  // An open variable popup takes the key for itself.
  useEscapeLayer(true, LAYER.variablesPage, () => {
    if (document.querySelector(".mv-var-pop")) return false;
    onClose();
  });

  const groups = useMemo(() => {
    const q = search.trim().toLowerCase();
    return SCOPE_ORDER.map((scope) => ({
      scope,
      rows: vars.allVariables.filter(
        (v) => v.scope === scope && (!q || v.name.toLowerCase().includes(q) || v.value.toLowerCase().includes(q)),
      ),
    }));
  }, [vars.allVariables, search]);

  const commitAdd = () => {
    if (!add || !isValidName(add.name)) return;
    vars.addVariable({ name: add.name.trim(), value: add.value, scope: add.scope });
    setAdd(null);
  };
  const addKeys = (e: KeyboardEvent) => {
    if (e.key === "Enter") {
      e.preventDefault();
      commitAdd();
    } else if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      setAdd(null);
    }
  };

  return (
    <div
      className="mv-vp-backdrop"
      data-testid="variables-page"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div className="mv-vp" role="dialog" aria-label={t("variables.page.title")}>
        <div className="mv-vp-top">
          <h2 className="mv-vp-title">{t("variables.page.title")}</h2>
          <input
            className="mv-vp-search"
            placeholder={t("variables.page.search")}
            value={search}
            onChange={(e) => setSearch(e.target.value)}
            data-no-variables
            data-testid="vp-search"
          />
          <button type="button" className="mv-vp-close" aria-label={t("variables.page.close")} title={t("variables.page.close")} onClick={onClose}>
            <Icon.Close size={14} />
          </button>
        </div>
        <div className="mv-vp-body">
          {groups.map(({ scope, rows }) => {
            const usable = vars.canUseScope(scope);
            const addTitle = usable
              ? t("variables.page.addScope", { scope: scopeLabelLower(scope) })
              : scope === "project"
                ? t("variables.page.openProjectFirst")
                : t("variables.page.openRequestFirst");
            const adding = add?.scope === scope ? add : null;
            return (
              <section key={scope} className="mv-vp-section" data-testid={`vp-section-${scope}`}>
                <div className="mv-vp-head">
                  <span className={`mv-vp-badge is-${scope}`}>{scopeLabel(scope)}</span>
                  <span className="mv-vp-count">{rows.length}</span>
                  <button
                    type="button"
                    className="mv-vp-add"
                    disabled={!usable}
                    title={addTitle}
                    onClick={() => setAdd({ scope, name: "", value: "" })}
                    data-testid={`vp-add-${scope}`}
                  >
                    {t("variables.page.add")}
                  </button>
                </div>
                {adding && (
                  <div className="mv-vp-row mv-vp-addrow">
                    <input
                      autoFocus
                      className="mv-vp-cell"
                      placeholder="variable_name"
                      value={adding.name}
                      onChange={(e) => setAdd({ ...adding, name: e.target.value })}
                      onKeyDown={addKeys}
                      data-no-variables
                      data-testid="vp-add-name"
                    />
                    <input
                      className="mv-vp-cell"
                      placeholder="value"
                      value={adding.value}
                      onChange={(e) => setAdd({ ...adding, value: e.target.value })}
                      onKeyDown={addKeys}
                      data-var-field="variable"
                      data-testid="vp-add-value"
                    />
                    <span />
                    <div className="mv-vp-actions">
                      <button type="button" className="mv-vp-icon is-ok" title={t("variables.page.save")} onClick={commitAdd} data-testid="vp-add-save">
                        <Icon.Check size={13} />
                      </button>
                      <button type="button" className="mv-vp-icon is-no" title={t("variables.page.cancel")} onClick={() => setAdd(null)}>
                        <Icon.Close size={13} />
                      </button>
                    </div>
                  </div>
                )}
                {rows.length === 0 && !adding && (
                  <div className="mv-vp-empty">
                    {scope === "global" ? t("variables.page.emptyGlobal") : t("variables.page.emptyScope", { scope: scopeLabelLower(scope) })}
                  </div>
                )}
                {rows.map((v) => (
                  <Row key={v.id} variable={v} vars={vars} siblings={rows} />
                ))}
              </section>
            );
          })}
        </div>
        <div className="mv-vp-foot">
          <T k="variables.page.footer" v={{ createKeys: <b>{t("variables.page.createKeys")}</b>, insertKeys: <b>{t("variables.page.insertKeys")}</b> }} />
        </div>
      </div>
    </div>
  );
}

function Row({ variable, vars }: { variable: Variable; vars: VariablesValue; siblings: readonly Variable[] }) {
  const t = useT();
  const [armed, setArmed] = useState(false);
  const owner = variable.ownerId ?? null;
  const tags = vars.tagsOf(variable.name);
  const count = vars.usageCount(variable.name);
  return (
    <div className="mv-vp-row" data-testid={`vp-row-${variable.name}`}>
      <NameCell variable={variable} vars={vars} />
      <input
        className="mv-vp-cell"
        type={variable.secret ? "password" : "text"}
        placeholder="value"
        value={variable.value}
        onChange={(e) => vars.updateVariable(variable.scope, owner, variable.id, { value: e.target.value })}
        data-var-field="variable"
        data-testid="vp-value"
      />
      <div className="mv-vp-tags" data-tour="variables.tags" title={count > 0 ? t("variables.page.referenced", { count }) : t("variables.page.notReferenced")}>
        {tags.length === 0 ? (
          <span className="mv-vp-tag is-unused">{t("variables.page.unused")}</span>
        ) : (
          tags.map((tag) => (
            <span key={tag} className="mv-vp-tag">
              {fieldLabel(tag)}
            </span>
          ))
        )}
      </div>
      <div className="mv-vp-actions" data-tour="variables.move">
        {SCOPE_ORDER.filter((s) => s !== variable.scope).map((s) => (
          <button
            key={s}
            type="button"
            className="mv-vp-move"
            disabled={!vars.canUseScope(s)}
            title={t("variables.page.moveTo", { scope: scopeLabelLower(s) })}
            onClick={() => vars.moveVariable(variable.scope, owner, variable.id, s)}
            data-testid={`vp-move-${s}`}
          >
            {scopeLabel(s).charAt(0)}
          </button>
        ))}
        {armed ? (
          <>
            <button
              type="button"
              className="mv-vp-icon is-danger"
              title={t("variables.page.deleteForGood")}
              onClick={() => vars.deleteVariable(variable.scope, owner, variable.id)}
              data-testid="vp-delete-confirm"
            >
              <Icon.Trash size={13} />
            </button>
            <button type="button" className="mv-vp-icon is-no" title={t("variables.page.keep")} onClick={() => setArmed(false)} data-testid="vp-delete-keep">
              <Icon.Close size={13} />
            </button>
          </>
        ) : (
          <button
            type="button"
            className="mv-vp-icon"
            title={count > 0 ? t("variables.page.deleteStillUsed", { count }) : t("variables.page.delete")}
            onClick={() => setArmed(true)}
            data-testid="vp-delete"
          >
            <Icon.Trash size={13} />
          </button>
        )}
      </div>
    </div>
  );
}

/**
 * Every change is written at once, but a list never holds an empty, taken or unreachable
 * name: such an intermediate name stays in the cell (marked invalid) until it becomes valid,
 * and leaving the cell puts the stored name back, so the variable is never lost.
 */
function NameCell({ variable, vars }: { variable: Variable; vars: VariablesValue }) {
  const [draft, setDraft] = useState(variable.name);
  const focused = useRef(false);
  useEffect(() => {
    if (!focused.current) setDraft(variable.name);
  }, [variable.name]);
  const trimmed = draft.trim();
  const taken = nameTaken(vars.allVariables, variable, trimmed);
  const valid = isValidName(trimmed) && !taken;
  return (
    <input
      className="mv-vp-cell"
      value={draft}
      aria-invalid={valid ? undefined : true}
      onFocus={() => (focused.current = true)}
      onBlur={() => {
        focused.current = false;
        setDraft(variable.name);
      }}
      onChange={(e) => {
        const next = e.target.value;
        setDraft(next);
        const name = next.trim();
        const free = !nameTaken(vars.allVariables, variable, name);
        if (isValidName(name) && free && name !== variable.name) {
          vars.updateVariable(variable.scope, variable.ownerId ?? null, variable.id, { name });
        }
      }}
      data-no-variables
      data-testid="vp-name"
    />
  );
}
