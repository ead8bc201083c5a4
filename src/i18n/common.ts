// Namespace `common`: only words that mean the same on every surface.
import { registerMessages } from "./catalog";

registerMessages("common", {
  en: {
    action: { cancel: "Cancel", close: "Close", copy: "Copy", copied: "Copied", delete: "Delete" },
    time: { justNow: "just now" },
    unit: { bytes: "B", kb: "KB", mb: "MB" },
    dash: "—",
    select: "Select…",
  },
  fr: {
    action: { cancel: "Annuler", close: "Fermer", copy: "Copier", copied: "Copié", delete: "Supprimer" },
    time: { justNow: "à l’instant" },
    unit: { bytes: "o", kb: "Ko", mb: "Mo" },
    dash: "—",
    select: "Choisir…",
  },
});
