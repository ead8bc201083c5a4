// The data-namespace texts of loading, the connection test and the workspace operations;
// the database dialog adds its own.
import { registerMessages } from "../i18n/catalog";

registerMessages("data", {
  en: {
    errors: {
      enterRemoteUrl: "Enter remote host URL",
      unauthorized: "Unauthorized — check API key",
      accessDenied: "Access denied",
      http: "HTTP {status}",
      serverOk: "Server OK",
      unreachable: "Cannot reach remote host",
      httpStatus: "Error {status}",
      connectionFailed: "Connection failed",
      workspaceListUnavailable: "Workspace list is unavailable for this connection.",
    },
    confirmSwitch:
      "You have unsaved request edits. Switching workspaces reloads from disk and discards those edits. Continue?",
    defaultWorkspaceName: "New workspace",
    status: {
      localReachable: "Local backend reachable",
      connected: "Connected",
    },
  },
  fr: {
    errors: {
      enterRemoteUrl: "Saisissez l’URL de l’hôte distant",
      unauthorized: "Non autorisé — vérifiez la clé d’API",
      accessDenied: "Accès refusé",
      http: "HTTP {status}",
      serverOk: "Serveur OK",
      unreachable: "Impossible de joindre l’hôte distant",
      httpStatus: "Erreur {status}",
      connectionFailed: "Échec de la connexion",
      workspaceListUnavailable: "La liste des espaces de travail n’est pas disponible pour cette connexion.",
    },
    confirmSwitch:
      "Des modifications de requêtes ne sont pas enregistrées. Changer d’espace de travail recharge depuis le disque et les abandonne. Continuer ?",
    defaultWorkspaceName: "Nouvel espace de travail",
    status: {
      localReachable: "Base locale accessible",
      connected: "Connecté",
    },
  },
});
