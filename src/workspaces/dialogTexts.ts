// The texts of the Database dialog and its remote-host explainer.
import { registerMessages } from "../i18n/catalog";

registerMessages("data", {
  en: {
    dialog: {
      title: "Database",
      tabsAria: "Where this workspace lives",
      local: "Local host",
      remote: "Remote host",
      soon: "Soon",
      planned: "Planned",
      close: "Close",
      test: "Test",
      testing: "Testing…",
      useLocal: "Use local host",
      saving: "…",
      active: "Active:",
      localOffline: "Local offline",
      retry: "retry",
      ok: "OK",
      failed: "Failed: {error}",
      localInfo: "Saved on this PC by the desktop app. Multiple workspaces live in one SQLite file.",
      databaseLabel: "Database:",
      workspaces: "Workspaces",
      hostedHint: "Save URL and API key (Use host) match this form — then you can add or rename shared workspaces on the server.",
      newWorkspace: "Name for new workspace",
      add: "Add",
      noWorkspaces: "No workspaces — connect and reload, or run Test.",
      openWorkspace: "Open",
      openWorkspaceTitle: "Open on the Workspaces page — rename, duplicate, export or delete it there",
      activeWorkspace: "Active",
      promptNewWorkspace: "New workspace"
    },
    remote: {
      heading: "Remote hosts are coming soon",
      intro: "A remote host is a server {youRun}. Mirevox connects to it and keeps the workspace there instead of on this machine, so the same projects open wherever you work and the data never leaves hosting you control.",
      youRun: "you run yourself",
      team: "It is built for working as a team: several people on one workspace, with the conflicts that come from two people editing the same request handled rather than left to whoever saves last. None of it is part of this version — no server has been published yet, so there is nothing to connect to and nothing to set up in advance.",
      selfHosted: "Self-hosted",
      selfHostedText: "— you run the server; the workspace stays on your own infrastructure",
      shared: "A shared workspace",
      sharedText: "— a team works from one set of projects instead of trading exports",
      conflicts: "Conflict handling",
      conflictsText: "— two people on the same request is reconciled, not silently overwritten",
      choice: "A choice of server",
      choiceText: "— more than one server build is planned, so you can run the one that fits your stack",
      connects: "Connects like a local database",
      connectsText: "— an address and a key in this dialog, and the rest of the app is unchanged",
      keptHosts: {
        one: "{count} saved host is still stored on this machine and nothing has been removed — it is waiting for the release that can connect to it.",
        other: "{count} saved hosts are still stored on this machine and nothing has been removed — they are waiting for the release that can connect to them."
      },
      whatIs: "What a remote host is"
    },
    help: {
      title: "About remote hosts",
      whatItIs: "What it is",
      whatItIsBody: "A remote host is a server that {youRun}, on your own machine or your own hosting. Mirevox connects to it and keeps the workspace there instead of on one computer, so the same projects open wherever you work — and the data stays on infrastructure you control.",
      youRun: "you run",
      whatItAdds: "What it adds",
      sharedTitle: "A workspace a team shares.",
      sharedText: "Everyone works from one set of projects rather than passing exports around.",
      conflictsTitle: "Conflict handling.",
      conflictsText: "When two people change the same request, Mirevox reconciles the edits instead of letting the last save win silently.",
      choiceTitle: "A choice of server.",
      choiceText: "More than one server build is planned, so you can run the one that suits how you already host things.",
      todayTitle: "What you need to do today",
      todayBody: "Nothing. The server builds and the protocol they speak have not been published yet, so there is no host to point Mirevox at and nothing to install or configure in advance.",
      laterBody: "This page will carry the setup steps and the wire contract once they are settled. Until then it deliberately describes no endpoints, so that nothing here can be built against and then changed underneath you."
    },
    errors: {
      createFailed: "Create failed ({status})",
      renameFailed: "Rename failed ({status})",
      deleteFailed: "Delete failed ({status})",
      workspaceListHttp: "Workspace list HTTP {status}"
    },
    modes: {
      local: "Local"
    }
  },
  fr: {
    dialog: {
      title: "Base de données",
      tabsAria: "Où se trouve cet espace de travail",
      local: "Hôte local",
      remote: "Hôte distant",
      soon: "Bientôt",
      planned: "Prévu",
      close: "Fermer",
      test: "Tester",
      testing: "Test…",
      useLocal: "Utiliser l’hôte local",
      saving: "…",
      active: "Actif :",
      localOffline: "Local hors ligne",
      retry: "réessayer",
      ok: "OK",
      failed: "Échec : {error}",
      localInfo: "Enregistré sur ce PC par l’application de bureau. Plusieurs espaces de travail tiennent dans un seul fichier SQLite.",
      databaseLabel: "Base de données :",
      workspaces: "Espaces de travail",
      hostedHint: "Enregistrez l’URL et la clé d’API (Utiliser l’hôte) pour qu’elles correspondent à ce formulaire — vous pourrez alors ajouter ou renommer des espaces de travail partagés sur le serveur.",
      newWorkspace: "Nom du nouvel espace de travail",
      add: "Ajouter",
      noWorkspaces: "Aucun espace de travail — connectez-vous et rechargez, ou lancez Tester.",
      openWorkspace: "Ouvrir",
      openWorkspaceTitle: "Ouvrir dans la page Espaces de travail — pour le renommer, le dupliquer, l’exporter ou le supprimer",
      activeWorkspace: "Actif",
      promptNewWorkspace: "Nouvel espace de travail"
    },
    remote: {
      heading: "Les hôtes distants arrivent bientôt",
      intro: "Un hôte distant est un serveur {youRun}. Mirevox s’y connecte et y conserve l’espace de travail au lieu de cette machine : les mêmes projets s’ouvrent partout où vous travaillez et les données ne quittent jamais un hébergement que vous maîtrisez.",
      youRun: "que vous hébergez vous-même",
      team: "Il est conçu pour le travail en équipe : plusieurs personnes sur un même espace de travail, et les conflits nés de deux personnes modifiant la même requête sont traités au lieu de revenir au dernier qui enregistre. Rien de cela ne fait partie de cette version — aucun serveur n’a encore été publié : il n’y a rien à quoi se connecter ni rien à préparer.",
      selfHosted: "Auto-hébergé",
      selfHostedText: "— vous faites tourner le serveur ; l’espace de travail reste sur votre propre infrastructure",
      shared: "Un espace de travail partagé",
      sharedText: "— une équipe travaille sur un seul ensemble de projets au lieu d’échanger des exports",
      conflicts: "Gestion des conflits",
      conflictsText: "— deux personnes sur la même requête sont réconciliées, pas écrasées en silence",
      choice: "Un choix de serveur",
      choiceText: "— plusieurs versions du serveur sont prévues, pour faire tourner celle qui convient à votre environnement",
      connects: "Se connecte comme une base locale",
      connectsText: "— une adresse et une clé dans cette boîte de dialogue, et le reste de l’application ne change pas",
      keptHosts: {
        one: "{count} hôte enregistré est toujours conservé sur cette machine et rien n’a été supprimé — il attend la version qui saura s’y connecter.",
        other: "{count} hôtes enregistrés sont toujours conservés sur cette machine et rien n’a été supprimé — ils attendent la version qui saura s’y connecter."
      },
      whatIs: "Qu’est-ce qu’un hôte distant"
    },
    help: {
      title: "À propos des hôtes distants",
      whatItIs: "De quoi il s’agit",
      whatItIsBody: "Un hôte distant est un serveur {youRun}, sur votre propre machine ou votre propre hébergement. Mirevox s’y connecte et y conserve l’espace de travail au lieu d’un seul ordinateur : les mêmes projets s’ouvrent partout où vous travaillez — et les données restent sur une infrastructure que vous maîtrisez.",
      youRun: "que vous faites tourner",
      whatItAdds: "Ce qu’il apporte",
      sharedTitle: "Un espace de travail partagé par une équipe.",
      sharedText: "Tout le monde travaille sur un seul ensemble de projets au lieu de s’échanger des exports.",
      conflictsTitle: "Gestion des conflits.",
      conflictsText: "Quand deux personnes modifient la même requête, Mirevox réconcilie les modifications au lieu de laisser gagner en silence le dernier enregistrement.",
      choiceTitle: "Un choix de serveur.",
      choiceText: "Plusieurs versions du serveur sont prévues, pour faire tourner celle qui correspond à votre façon d’héberger.",
      todayTitle: "Ce que vous devez faire aujourd’hui",
      todayBody: "Rien. Les versions du serveur et le protocole qu’elles parlent n’ont pas encore été publiés : il n’y a aucun hôte à indiquer à Mirevox et rien à installer ou configurer à l’avance.",
      laterBody: "Cette page donnera les étapes d’installation et le contrat d’échange une fois qu’ils seront arrêtés. D’ici là, elle ne décrit volontairement aucun point d’accès, pour que rien ici ne puisse servir de base puis changer sous vos pieds."
    },
    errors: {
      createFailed: "Échec de la création ({status})",
      renameFailed: "Échec du renommage ({status})",
      deleteFailed: "Échec de la suppression ({status})",
      workspaceListHttp: "Liste des espaces de travail : HTTP {status}"
    },
    modes: {
      local: "Local"
    }
  },
});
