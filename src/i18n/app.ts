// Namespace `app`: the frame's resize handle and the splash. The tree filter box adds its
// own keys to this namespace from the sidebar.
import { registerMessages } from "./catalog";

registerMessages("app", {
  en: {
    resizePanel: "Resize workspace panel",
    resizePanelTitle: "Drag to resize workspace panel",
    splash: { starting: "Starting Mirevox" },
  },
  fr: {
    resizePanel: "Redimensionner le panneau de l’espace de travail",
    resizePanelTitle: "Faites glisser pour redimensionner le panneau de l’espace de travail",
    splash: { starting: "Démarrage de Mirevox" },
  },
});
