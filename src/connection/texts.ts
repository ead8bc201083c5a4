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
    recovered: {
      intro: "Some items of this workspace were stored in a way that could not be shown as it was. Nothing was deleted.",
      moved:
        "Moved to the top of their project, because the folder they were in is missing, is a request or is inside itself: {items}.",
      lists: "Kept as a disabled row named “unreadable”, because the stored list could not be read: {items}.",
      extras:
        "Kept whole as a project variable named “unreadable”, because the project’s stored variables could not be read: {items}.",
      check: "Check them and put them where they belong; they are saved as they are now.",
      item: "“{name}” in “{project}”",
      project: "“{project}”",
      list: {
        headers: "the headers of {item}",
        params: "the query parameters of {item}",
        formData: "the form fields of {item}",
      },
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
    recovered: {
      intro:
        "Certains éléments de cet espace de travail étaient enregistrés d’une façon qui ne pouvait pas être affichée telle quelle. Rien n’a été supprimé.",
      moved:
        "Déplacés en haut de leur projet, car le dossier qui les contenait manque, est une requête ou se contient lui-même : {items}.",
      lists: "Conservés comme une ligne désactivée nommée « unreadable », car la liste enregistrée était illisible : {items}.",
      extras:
        "Conservées telles quelles dans une variable de projet nommée « unreadable », car les variables enregistrées du projet étaient illisibles : {items}.",
      check: "Vérifiez-les et remettez-les à leur place ; ils sont enregistrés tels qu’ils sont maintenant.",
      item: "« {name} » dans « {project} »",
      project: "« {project} »",
      list: {
        headers: "les en-têtes de {item}",
        params: "les paramètres de requête de {item}",
        formData: "les champs de formulaire de {item}",
      },
    },
  },
});
