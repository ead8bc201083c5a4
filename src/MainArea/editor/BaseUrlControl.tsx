// The base URL at the head of the URL field: an atomic badge, revealed on click and removed
// by Backspace at the start of the endpoint, and a popup over the project's environments.
import { useEffect, useRef, useState } from "react";
import { resolveRequestBaseUrl, BASE_URL_MODE_CUSTOM, BASE_URL_MODE_PROJECT } from "../../baseUrls";
import { useT } from "../../i18n/react";
import { openProjectDialog } from "../../sidebar/projectDialogStore";
import { setActiveIds, type ActiveIds } from "../../workspace/activeIds";
import { newId } from "../../workspace/model";
import type { NodeRecord } from "../../workspace/store";
import { CommitInput, PopChoice, PopEmpty, PopHead, PopPick, PopRemove, Popover, PopoverArrow } from "./popover";

type Env = { id: string; name?: string; value?: string };
type Update = (id: string, patch: Record<string, unknown>) => void;

export interface BaseUrlControlProps {
  request: NodeRecord;
  project: NodeRecord | null | undefined;
  activeIds: ActiveIds;
  updateNode: Update;
}

const str = (v: unknown) => (typeof v === "string" ? v : "");
const envsOf = (project: NodeRecord | null | undefined): Env[] =>
  Array.isArray(project?.baseUrls) ? (project.baseUrls as Env[]).filter((e) => e && typeof e === "object") : [];

export function hasBaseUrlBadge(request: NodeRecord, project: NodeRecord | null | undefined, activeIds: ActiveIds): boolean {
  const r = resolveRequestBaseUrl(request, project ?? null, activeIds);
  return !(r.mode === BASE_URL_MODE_CUSTOM && !r.value);
}

export function clearBaseUrl(request: NodeRecord, updateNode: Update): void {
  updateNode(request.id, { baseUrlMode: BASE_URL_MODE_CUSTOM, baseUrl: "", baseUrlId: null });
}

export function BaseUrlControl({ request, project, activeIds, updateNode }: BaseUrlControlProps) {
  const t = useT();
  const [open, setOpen] = useState(false);
  const [revealed, setRevealed] = useState(false);
  const arrow = useRef<HTMLButtonElement>(null);
  const r = resolveRequestBaseUrl(request, project ?? null, activeIds);
  const close = () => {
    setOpen(false);
    arrow.current?.focus();
  };
  const choose = (patch: Record<string, unknown>) => {
    setRevealed(false);
    close();
    updateNode(request.id, patch);
  };
  const label = r.label ?? (r.labelKey ? t(r.labelKey) : "");
  const vars = { ...r.titleVars, name: r.titleVars.name ?? t("main.baseUrl.unnamed"), url: r.titleVars.url ?? t("main.baseUrl.noUrlSet") };
  const title = t(r.titleKey, vars) + (r.missing ? "" : `\n\n${t("main.baseUrl.revealHint")}`);

  return (
    <>
      <PopoverArrow ref={arrow} open={open} expanded={revealed} title={t("main.baseUrl.title")} ariaLabel={t("main.baseUrl.aria")} dataTour="request.baseUrl" onClick={() => setOpen((o) => !o)} />
      {open ? (
        <Popover anchorRef={arrow} onClose={close} width={420} ariaLabel={t("main.baseUrl.aria")}>
          <EnvironmentList project={project} activeIds={activeIds} pickedId={r.envId} updateNode={updateNode} onChoose={choose} onClose={close} />
        </Popover>
      ) : null}
      {hasBaseUrlBadge(request, project, activeIds) ? (
        <button
          type="button"
          tabIndex={-1}
          className={["mv-url-chip", r.missing ? "is-missing" : "", revealed ? "is-open" : ""].filter(Boolean).join(" ")}
          title={title}
          onClick={() => setRevealed((v) => !v)}
          data-testid="base-url-chip"
        >
          {revealed ? r.value || t("main.baseUrl.noUrlSet") : label}
        </button>
      ) : null}
    </>
  );
}

function EnvironmentList({
  project,
  activeIds,
  pickedId,
  updateNode,
  onChoose,
  onClose,
}: {
  project: NodeRecord | null | undefined;
  activeIds: ActiveIds;
  pickedId: string | null;
  updateNode: Update;
  onChoose: (patch: Record<string, unknown>) => void;
  onClose: () => void;
}) {
  const t = useT();
  const [addedId, setAddedId] = useState<string | null>(null);
  const addedRef = useRef<HTMLInputElement>(null);
  const list = envsOf(project);
  const selectedId = (list.find((e) => e.id === activeIds.urlId) ?? list[0])?.id ?? null;
  const write = (next: Env[]) => project && updateNode(project.id, { baseUrls: next });
  const edit = (id: string, patch: Partial<Env>) => write(list.map((e) => (e.id === id ? { ...e, ...patch } : e)));

  useEffect(() => {
    if (addedId) addedRef.current?.focus();
  }, [addedId]);

  return (
    <>
      <PopHead
        title={t("main.baseUrl.environments")}
        addLabel={t("main.baseUrl.addEnv")}
        disabled={!project}
        addTestId="env-add"
        onAdd={() => {
          const id = newId();
          write([...list, { id, name: t("main.baseUrl.envN", { n: list.length + 1 }), value: "" }]);
          // The first environment of a project becomes its selected one.
          if (list.length === 0) setActiveIds({ urlId: id });
          setAddedId(id);
        }}
      />
      {list.length === 0 ? (
        <PopEmpty title={t("main.baseUrl.noEnvironments")} hint={t("main.baseUrl.noEnvironmentsHint")} />
      ) : (
        list.map((e) => {
          const picked = e.id === pickedId;
          return (
            <div key={e.id} className={picked ? "mv-pop-row is-picked" : "mv-pop-row"} data-testid="env-row">
              <PopPick
                picked={picked}
                title={e.id === selectedId ? t("main.baseUrl.projectDefaultTitle") : t("main.baseUrl.useTitle")}
                onPick={() => onChoose({ baseUrlMode: BASE_URL_MODE_PROJECT, baseUrlId: e.id, baseUrl: "" })}
              />
              <CommitInput
                ref={e.id === addedId ? addedRef : undefined}
                className="mv-pop-input mv-pop-name"
                value={str(e.name)}
                placeholder={t("main.baseUrl.namePlaceholder")}
                aria-label={t("main.baseUrl.namePlaceholder")}
                onCommit={(name) => edit(e.id, { name })}
              />
              <CommitInput
                className="mv-pop-input mv-pop-value"
                value={str(e.value)}
                placeholder="https://api.example.com"
                aria-label={t("main.baseUrl.urlPlaceholder")}
                onCommit={(value) => edit(e.id, { value })}
              />
              <PopRemove
                label={t("main.baseUrl.removeEnv")}
                onRemove={() => {
                  const rest = list.filter((x) => x.id !== e.id);
                  write(rest);
                  if (e.id === selectedId) setActiveIds({ urlId: rest[0]?.id ?? null });
                }}
              />
            </div>
          );
        })
      )}
      <div className="mv-pop-sep" />
      <PopChoice label={t("main.baseUrl.none")} desc={t("main.baseUrl.noneHint")} onClick={() => onChoose({ baseUrlMode: BASE_URL_MODE_CUSTOM, baseUrl: "", baseUrlId: null })} />
      <div className="mv-pop-sep" />
      <PopChoice
        globe
        label={t("main.baseUrl.projectEnv")}
        desc={project ? t("main.baseUrl.manageHint") : t("auth.request.noProjectTitle")}
        disabled={!project}
        onClick={() => {
          onClose();
          openProjectDialog(project?.id);
        }}
      />
    </>
  );
}
