// Namespace `app`: the frame's resize handle and the splash. The tree filter box adds its
// own keys to this namespace from the sidebar.
import { registerMessages } from "./catalog";

registerMessages("app", {
  en: {
    resizePanel: "Resize workspace panel",
    resizePanelTitle: "Drag to resize workspace panel",
    splash: {
      starting: "Starting Mirevox",
      line: {
        idle: "Starting Mirevox",
        connecting: "Connecting",
        connectingLocal: "Connecting to local database",
        connectingRemote: "Connecting to remote host",
        loading: "Loading workspace",
        restoring: "Restoring your session",
        ready: "Ready",
        error: "Connection failed",
      },
    },
  },
  fr: {
    resizePanel: "Redimensionner le panneau de l’espace de travail",
    resizePanelTitle: "Faites glisser pour redimensionner le panneau de l’espace de travail",
    splash: {
      starting: "Démarrage de Mirevox",
      line: {
        idle: "Démarrage de Mirevox",
        connecting: "Connexion",
        connectingLocal: "Connexion à la base locale",
        connectingRemote: "Connexion à l’hôte distant",
        loading: "Chargement de l’espace de travail",
        restoring: "Restauration de votre session",
        ready: "Prêt",
        error: "Échec de la connexion",
      },
    },
  },
});
