// The response panel's controls: the view switch, the highlighting picker, and the save,
// copy and full-screen actions with their outcomes.
import { useEffect, useRef, useState } from "react";
import { Dropdown } from "../../Dropdown";
import { Icon } from "../../Icon";
import { useT } from "../../i18n/react";
import { HIGHLIGHT_LIMIT_OPTIONS } from "../responseFormat";
import type { ResponseState } from "../sendRun";
import { flattenSse, hasSavableBody, saveResponseToFile } from "./responseSave";
import type { PreviewKind } from "./responsePreview";
import type { ResponseView } from "./viewChoice";

export const COPIED_MS = 1500;
export const WARNING_MS = 2500;

interface ViewSwitchProps {
  view: ResponseView;
  onView: (view: ResponseView) => void;
  previewKind: PreviewKind | null;
  showPretty: boolean;
  showRaw: boolean;
  oversized: boolean;
  size: string;
  prettyOversizedKey?: string;
}

export function ViewSwitch({ view, onView, previewKind, showPretty, showRaw, oversized, size, prettyOversizedKey = "response.toolbar.prettyOversized" }: ViewSwitchProps) {
  const t = useT();
  const button = (id: ResponseView, label: string, title: string, warn = false) => (
    <button
      key={id}
      type="button"
      role="radio"
      aria-checked={view === id}
      className={view === id ? "mv-view-btn mv-active" : "mv-view-btn"}
      title={title}
      onClick={() => onView(id)}
      data-testid={`view-${id}`}
    >
      {warn ? <Icon.Warning size={12} /> : null}
      {label}
    </button>
  );
  return (
    <div className="mv-view-switch" role="radiogroup" aria-label={t("response.toolbar.formatting")}>
      {previewKind
        ? button(
            "preview",
            t("response.toolbar.preview"),
            oversized ? t("response.toolbar.previewOversized", { size }) : t("response.toolbar.previewTitle", { kind: previewKind.toUpperCase() }),
            oversized,
          )
        : null}
      {showPretty ? button("pretty", t("response.toolbar.pretty"), oversized ? t(prettyOversizedKey, { size }) : t("response.toolbar.prettyTitle"), oversized) : null}
      {showRaw ? button("raw", t("response.toolbar.raw"), t("response.toolbar.rawTitle")) : null}
    </div>
  );
}

export function ColourPicker({ value, onChange }: { value: string; onChange: (value: string) => void }) {
  const t = useT();
  const options = HIGHLIGHT_LIMIT_OPTIONS.map((o) => ({ value: o.value, label: t(o.labelKey), description: t(o.descriptionKey) }));
  return (
    <div className="mv-colour-picker" data-testid="colour-picker">
      <span className="mv-colour-label">{t("response.toolbar.colour")}</span>
      <Dropdown
        options={options}
        value={value}
        onChange={(v) => onChange(String(v))}
        size="sm"
        align="right"
        variant="select"
        menuMinWidth={260}
        ariaLabel={t("response.toolbar.colourAria")}
        dataTour="response.colour"
      />
    </div>
  );
}

type Flash = "idle" | "done" | "warn";

function useFlash(): [Flash, (f: Flash) => void] {
  const [flash, setFlash] = useState<Flash>("idle");
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => {
    if (timer.current) clearTimeout(timer.current);
  }, []);
  const show = (f: Flash) => {
    if (timer.current) clearTimeout(timer.current);
    setFlash(f);
    if (f !== "idle") timer.current = setTimeout(() => setFlash("idle"), f === "done" ? COPIED_MS : WARNING_MS);
  };
  return [flash, show];
}

interface ActionsProps {
  responseState: ResponseState;
  copySize: number;
  copyLimit: number;
  sizeText: string;
  onFullScreen: () => void;
}

export function ResponseActions({ responseState, copySize, copyLimit, sizeText, onFullScreen }: ActionsProps) {
  const t = useT();
  const [copy, setCopy] = useFlash();
  const [copyFailed, setCopyFailed] = useState(false);
  const [save, setSave] = useFlash();
  const [saving, setSaving] = useState(false);
  const tooBig = copySize > copyLimit;
  const savable = hasSavableBody(responseState);

  const onCopy = async () => {
    if (tooBig) {
      setCopyFailed(false);
      setCopy("warn");
      return;
    }
    const text = responseState.isSse ? flattenSse(responseState.sseLines ?? [], "message") : (responseState.data ?? "");
    try {
      await navigator.clipboard.writeText(text);
      setCopyFailed(false);
      setCopy("done");
    } catch {
      // A refused write is shown as one, never as a copy.
      setCopyFailed(true);
      setCopy("warn");
    }
  };

  const onSave = async () => {
    if (saving) return;
    setSaving(true);
    try {
      const outcome = await saveResponseToFile(responseState);
      if (outcome.status === "saved") setSave("done");
      else if (outcome.status === "error") setSave("warn");
    } catch {
      setSave("warn");
    } finally {
      setSaving(false);
    }
  };

  const saveTitle = !savable
    ? t("response.save.noBody")
    : save === "done"
      ? t("response.save.saved")
      : save === "warn"
        ? t("response.save.failed")
        : t("response.save.saveToFile");
  const copyTitle =
    copy === "done"
      ? t("response.save.copied")
      : copy === "warn" && copyFailed
        ? t("response.save.copyFailed")
        : tooBig
          ? t("response.save.copyTooBig", { size: sizeText })
          : t("response.save.copyAll");
  const copyAria = tooBig ? t("response.save.copyTooBigAria", { size: sizeText }) : copy === "warn" && copyFailed ? t("response.save.copyFailed") : t("response.save.copyAll");

  return (
    <div className="mv-resp-actions">
      <button type="button" className="mv-icon-btn" title={saveTitle} aria-label={saveTitle} disabled={saving || !savable} onClick={() => void onSave()} data-testid="response-save" data-state={save}>
        {save === "done" ? <Icon.Check size={15} className="mv-ok-icon" /> : save === "warn" ? <Icon.Warning size={15} className="mv-warn-icon" /> : <Icon.Download size={15} />}
      </button>
      <button type="button" className="mv-icon-btn" title={copyTitle} aria-label={copyAria} onClick={() => void onCopy()} data-testid="response-copy" data-state={copy}>
        {copy === "done" ? <Icon.Check size={15} className="mv-ok-icon" /> : copy === "warn" ? <Icon.Warning size={15} className="mv-warn-icon" /> : <Icon.Duplicate size={15} />}
      </button>
      <button type="button" className="mv-icon-btn" title={t("response.toolbar.fullScreen")} aria-label={t("response.toolbar.fullScreenAria")} onClick={onFullScreen} data-testid="response-fullscreen">
        <Icon.Expand size={15} />
      </button>
    </div>
  );
}
