// The agent prompt, held in the interface's own assets so the panel needs no network.
import doc from "./agentPrompt.json";

export const AGENT_PROMPT: string = typeof doc.text === "string" ? doc.text : "";
export const AGENT_PROMPT_IS_PLACEHOLDER: boolean = (doc as { placeholder?: unknown }).placeholder === true;
