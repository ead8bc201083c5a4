// Namespace `titlebar`: the title bar and its window buttons.
import { registerMessages } from "./catalog";

registerMessages("titlebar", {
  en: {
    db: {
      connecting: "Connecting…",
      local: "Local DB",
      remote: "Remote host",
      error: "Connection error",
      idle: "Database",
      title: "Click to manage databases and workspaces",
      errorTitle: "Error: {error}\nClick to manage databases",
    },
    workspace: {
      label: "Workspace",
      remoteAria: "Remote workspace",
      localAria: "Local SQLite workspace",
      manage: "Manage workspaces — contents, rename, duplicate, export, delete",
    },
    data: {
      label: "Data",
      aria: "Import and export data",
      title: "Import or export",
      importing: "Importing…",
      import: "Import file…",
      importHint: "Mirevox or Postman — the format is detected automatically",
      exportAs: "Export workspace as {format}…",
    },
    reload: "Reload data from workspace",
    settings: "Settings",
    settingsTitle: "Settings (Ctrl+,)",
    window: { minimize: "Minimize", maximize: "Maximize", restore: "Restore down", close: "Close" },
  },
  fr: {
    db: {
      connecting: "Connexion…",
      local: "Base locale",
      remote: "Hôte distant",
      error: "Erreur de connexion",
      idle: "Base de données",
      title: "Cliquez pour gérer les bases de données et les espaces de travail",
      errorTitle: "Erreur\u00a0: {error}\nCliquez pour gérer les bases de données",
    },
    workspace: {
      label: "Espace de travail",
      remoteAria: "Espace de travail distant",
      localAria: "Espace de travail SQLite local",
      manage: "Gérer les espaces de travail — contenu, renommer, dupliquer, exporter, supprimer",
    },
    data: {
      label: "Données",
      aria: "Importer et exporter des données",
      title: "Importer ou exporter",
      importing: "Importation…",
      import: "Importer un fichier…",
      importHint: "Mirevox ou Postman — le format est détecté automatiquement",
      exportAs: "Exporter l’espace de travail en {format}…",
    },
    reload: "Recharger les données de l’espace de travail",
    settings: "Paramètres",
    settingsTitle: "Paramètres (Ctrl+,)",
    window: { minimize: "Réduire", maximize: "Agrandir", restore: "Restaurer", close: "Fermer" },
  },
});
