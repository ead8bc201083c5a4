// The texts of the Workspaces page.
import { registerMessages } from "../i18n/catalog";

registerMessages("workspaces", {
  en: {
    title: "Workspaces",
    close: "Close workspaces",
    closeTitle: "Close (Esc)",
    dismiss: "Dismiss",
    list: {
      label: "All workspaces",
      new: "New",
      import: "Import",
      importTitle: "Create a new workspace from a Mirevox, Postman, OpenAPI or cURL file",
      active: "Active",
      empty: "No workspaces yet."
    },
    unavailable: {
      title: "Not available on this connection",
      body: "Workspaces can be managed here on the local database in the desktop app. A remote host manages its own workspaces, and remote hosts are not part of this release."
    },
    fields: {
      name: "Name",
      renameTitle: "Click to rename",
      description: "Description",
      descriptionPlaceholder: "What this workspace is for — optional"
    },
    meta: {
      created: "Created",
      updated: "Last changed",
      id: "ID"
    },
    stats: {
      projects: "Projects",
      folders: "Folders",
      requests: "Requests",
      globals: "Global variables"
    },
    counts: {
      projects: {
        one: "{count} project",
        other: "{count} projects"
      },
      folders: {
        one: "{count} folder",
        other: "{count} folders"
      },
      requests: {
        one: "{count} request",
        other: "{count} requests"
      }
    },
    actions: {
      open: "Open workspace",
      isOpen: "Currently open",
      alreadyOpen: "This is the workspace you are working in",
      duplicate: "Duplicate",
      export: "Export",
      exportAs: "Export as {format}…",
      importInto: "Import into…"
    },
    contents: {
      title: "Contents",
      loading: "Reading the workspace…",
      failed: "Could not read this workspace: {error}",
      empty: "This workspace has no projects yet.",
      emptyProject: "Empty project.",
      untitled: "Untitled"
    },
    delete: {
      title: "Delete workspace",
      lastOne: "This is the only workspace, so it cannot be deleted. Create another one first.",
      body: "Deletes every project, folder and request in this workspace, and its global variables, from this computer. This cannot be undone — export it first if you may want it back.",
      active: "This is the open workspace. After deleting it, Mirevox opens the first one that is left.",
      activeUnsaved: "This is the open workspace and it has unsaved request edits. They will be lost with it.",
      start: "Delete this workspace…",
      typeName: "Type “{name}” to confirm",
      confirm: "Delete permanently",
      deleting: "Deleting…"
    },
    new: {
      title: "New workspace",
      body: "An empty workspace. It is not opened automatically — open it when you are ready.",
      create: "Create workspace",
      creating: "Creating…"
    },
    names: {
      new: "New workspace",
      copyOf: "{name} (copy)",
      imported: "Imported from {format}",
      importedProject: "Imported"
    },
    notices: {
      created: "Created “{name}”.",
      renamed: "Renamed.",
      saved: "Saved.",
      duplicated: "Duplicated as “{name}”.",
      exported: "Exported as {format}.",
      imported: {
        one: "Imported {count} item.",
        other: "Imported {count} items."
      },
      importedAsNew: "Created “{name}” from the file.",
      deleted: "Deleted “{name}”.",
      unsavedNotIncluded: "This workspace has unsaved request edits. Duplicate, Export and Contents use what is saved, so those edits are not included until you save them."
    },
    errors: {
      noFileDialog: "The file dialog is only available in the desktop app."
    }
  },
  fr: {
    title: "Espaces de travail",
    close: "Fermer les espaces de travail",
    closeTitle: "Fermer (Échap)",
    dismiss: "Masquer",
    list: {
      label: "Tous les espaces de travail",
      new: "Nouveau",
      import: "Importer",
      importTitle: "Créer un espace de travail à partir d’un fichier Mirevox, Postman, OpenAPI ou cURL",
      active: "Actif",
      empty: "Aucun espace de travail pour l’instant."
    },
    unavailable: {
      title: "Indisponible avec cette connexion",
      body: "Les espaces de travail se gèrent ici avec la base locale de l’application de bureau. Un hôte distant gère ses propres espaces de travail, et les hôtes distants ne font pas partie de cette version."
    },
    fields: {
      name: "Nom",
      renameTitle: "Cliquez pour renommer",
      description: "Description",
      descriptionPlaceholder: "À quoi sert cet espace de travail — facultatif"
    },
    meta: {
      created: "Créé",
      updated: "Dernière modification",
      id: "ID"
    },
    stats: {
      projects: "Projets",
      folders: "Dossiers",
      requests: "Requêtes",
      globals: "Variables globales"
    },
    counts: {
      projects: {
        one: "{count} projet",
        other: "{count} projets"
      },
      folders: {
        one: "{count} dossier",
        other: "{count} dossiers"
      },
      requests: {
        one: "{count} requête",
        other: "{count} requêtes"
      }
    },
    actions: {
      open: "Ouvrir l’espace de travail",
      isOpen: "Ouvert actuellement",
      alreadyOpen: "C’est l’espace de travail dans lequel vous travaillez",
      duplicate: "Dupliquer",
      export: "Exporter",
      exportAs: "Exporter au format {format}…",
      importInto: "Importer dans…"
    },
    contents: {
      title: "Contenu",
      loading: "Lecture de l’espace de travail…",
      failed: "Impossible de lire cet espace de travail : {error}",
      empty: "Cet espace de travail n’a pas encore de projet.",
      emptyProject: "Projet vide.",
      untitled: "Sans titre"
    },
    delete: {
      title: "Supprimer l’espace de travail",
      lastOne: "C’est le seul espace de travail, il ne peut donc pas être supprimé. Créez-en d’abord un autre.",
      body: "Supprime de cet ordinateur chaque projet, dossier et requête de cet espace de travail, ainsi que ses variables globales. Action irréversible — exportez-le d’abord si vous pourriez en avoir besoin.",
      active: "C’est l’espace de travail ouvert. Après sa suppression, Mirevox ouvre le premier qui reste.",
      activeUnsaved: "C’est l’espace de travail ouvert et il a des modifications de requêtes non enregistrées. Elles seront perdues avec lui.",
      start: "Supprimer cet espace de travail…",
      typeName: "Saisissez « {name} » pour confirmer",
      confirm: "Supprimer définitivement",
      deleting: "Suppression…"
    },
    new: {
      title: "Nouvel espace de travail",
      body: "Un espace de travail vide. Il ne s’ouvre pas automatiquement — ouvrez-le quand vous serez prêt.",
      create: "Créer l’espace de travail",
      creating: "Création…"
    },
    names: {
      new: "Nouvel espace de travail",
      copyOf: "{name} (copie)",
      imported: "Importé depuis {format}",
      importedProject: "Importé"
    },
    notices: {
      created: "« {name} » créé.",
      renamed: "Renommé.",
      saved: "Enregistré.",
      duplicated: "Dupliqué sous le nom « {name} ».",
      exported: "Exporté au format {format}.",
      imported: {
        one: "{count} élément importé.",
        other: "{count} éléments importés."
      },
      importedAsNew: "« {name} » créé à partir du fichier.",
      deleted: "« {name} » supprimé.",
      unsavedNotIncluded: "Cet espace de travail a des modifications de requêtes non enregistrées. Dupliquer, Exporter et Contenu utilisent ce qui est enregistré : ces modifications n’y figurent pas tant que vous ne les enregistrez pas."
    },
    errors: {
      noFileDialog: "La boîte de dialogue de fichiers n’est disponible que dans l’application de bureau."
    }
  },
});
