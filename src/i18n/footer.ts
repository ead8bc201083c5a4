// Namespace `footer`: the status bar.
import { registerMessages } from "./catalog";

registerMessages("footer", {
  en: {
    providedBy: "provided by {vendor}",
    sync: {
      saving: "Saving…",
      failed: "Not saved — retry",
      failedTitle: "{error}\nClick to try again.",
      failedDefault: "The last save failed.",
      saved: "Saved {time}",
      savedTitle: "Last saved at {time}",
    },
    theme: {
      dark: "Dark",
      light: "Light",
      toggle: "Current: {current} mode. Click to switch to {next}",
    },
  },
  fr: {
    providedBy: "proposé par {vendor}",
    sync: {
      saving: "Enregistrement…",
      failed: "Non enregistré — réessayer",
      failedTitle: "{error}\nCliquez pour réessayer.",
      failedDefault: "Le dernier enregistrement a échoué.",
      saved: "Enregistré à {time}",
      savedTitle: "Dernier enregistrement à {time}",
    },
    theme: {
      dark: "Sombre",
      light: "Clair",
      toggle: "Mode actuel\u00a0: {current}. Cliquez pour passer au mode {next}",
    },
  },
});
