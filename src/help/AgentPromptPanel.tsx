// The agent-prompt panel: the prompt to paste into a coding agent, and a copy button that
// reports what the clipboard really did.
import { useEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { isEscapeHeldAbove } from "../escapeLayers";
import { ExternalLink } from "../ExternalLink";
import { Icon } from "../Icon";
import { useT } from "../i18n/react";
import "../i18n/common";
import { URL_GENERATE } from "../product";
import { AGENT_PROMPT, AGENT_PROMPT_IS_PLACEHOLDER } from "./agentPrompt";
import { HelpDialog } from "./HelpDialog";
import { closeAgentPrompt, useHelpState } from "./helpStore";
import "./menuTexts";
import "./help.css";

export const COPY_RESET_MS = 1800;

export interface PromptDocument {
  text: string;
  placeholder: boolean;
}

const BUNDLED: PromptDocument = { text: AGENT_PROMPT, placeholder: AGENT_PROMPT_IS_PLACEHOLDER };

export function AgentPromptPanel({ doc = BUNDLED }: { doc?: PromptDocument }) {
  const { promptOpen } = useHelpState();
  if (!promptOpen) return null;
  return createPortal(<Panel doc={doc} />, document.body);
}

async function writeClipboard(text: string): Promise<void> {
  if (!navigator.clipboard?.writeText) throw new Error("no clipboard");
  await navigator.clipboard.writeText(text);
}

function Panel({ doc }: { doc: PromptDocument }) {
  const t = useT();
  const [copy, setCopy] = useState<"idle" | "copied" | "failed">("idle");
  const reset = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const alive = useRef(true);

  useEffect(() => {
    alive.current = true;
    const onKey = (event: KeyboardEvent) => {
      // A tour drawn above the panel owns this Escape.
      if (event.key !== "Escape" || isEscapeHeldAbove()) return;
      event.preventDefault();
      event.stopImmediatePropagation();
      closeAgentPrompt();
    };
    // Taken first and stopped, so a page beneath never hears this Escape: one key closes
    // one layer.
    window.addEventListener("keydown", onKey, true);
    return () => {
      alive.current = false;
      window.removeEventListener("keydown", onKey, true);
      clearTimeout(reset.current);
    };
  }, []);

  const onCopy = async () => {
    let outcome: "copied" | "failed";
    try {
      await writeClipboard(doc.text);
      outcome = "copied";
    } catch {
      outcome = "failed";
    }
    if (!alive.current) return;
    setCopy(outcome);
    clearTimeout(reset.current);
    reset.current = setTimeout(() => setCopy("idle"), COPY_RESET_MS);
  };

  return (
    <HelpDialog className="mv-prompt" testId="agent-prompt" title={t("help.prompt.title")} icon={<Icon.Wand size={16} />} onClose={closeAgentPrompt}>
      <p className="mv-prompt-lede">{t("help.prompt.lede")}</p>
      {doc.placeholder ? (
        <div className="mv-prompt-missing" role="status">
          <Icon.Warning size={16} />
          <div>
            <strong>{t("help.prompt.missingTitle")}</strong>
            <p>{t("help.prompt.missingBody")}</p>
          </div>
        </div>
      ) : (
        <pre className="mv-prompt-text" tabIndex={0} aria-label={t("help.prompt.textLabel")} data-testid="agent-prompt-text">
          {doc.text}
        </pre>
      )}
      <footer className="mv-prompt-foot">
        <button
          type="button"
          className={copy === "failed" ? "mv-prompt-copy mv-failed" : "mv-prompt-copy"}
          disabled={doc.placeholder}
          onClick={() => void onCopy()}
          data-testid="agent-prompt-copy"
        >
          {copy === "failed" ? <Icon.Warning size={14} /> : copy === "copied" ? <Icon.Check size={14} /> : null}
          {copy === "copied" ? t("common.action.copied") : copy === "failed" ? t("help.prompt.copyFailed") : t("help.prompt.copy")}
        </button>
        <ExternalLink url={URL_GENERATE}>{t("help.prompt.fuller")}</ExternalLink>
      </footer>
    </HelpDialog>
  );
}
