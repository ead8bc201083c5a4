// Namespace `common`: only words that mean the same on every surface.
import { registerMessages } from "./catalog";

registerMessages("common", {
  en: {
    action: { cancel: "Cancel", close: "Close", copy: "Copy", copied: "Copied", delete: "Delete" },
    time: { justNow: "just now" },
    dash: "—",
    select: "Select…",
  },
  fr: {
    action: { cancel: "Annuler", close: "Fermer", copy: "Copier", copied: "Copié", delete: "Supprimer" },
    time: { justNow: "à l’instant" },
    dash: "—",
    select: "Choisir…",
  },
});
