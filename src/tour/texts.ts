// Namespace `tour`: the bubbles of the guided tours and their navigation.
import { registerMessages } from "../i18n/catalog";

registerMessages("tour", {
  en: {
    nav: { next: "Next", back: "Back", done: "Done", skip: "Skip tour", progress: "{current} of {total}" },
    shell: {
      variables: {
        title: "Variables",
        body: "Three scopes — request beats project beats global. In any field, hold Space and press V to insert one, or N to make one from the selection.",
      },
      data: {
        title: "Import, export, generate",
        body: "Postman, OpenAPI and cURL in; or have a coding agent write the import file from your own backend.",
      },
    },
    request: {
      baseUrl: { title: "Environments", body: "Base URL per environment — switch or edit it here. Click the badge to see the resolved URL." },
      endpoint: { title: "Variables become badges", body: "An undefined one is flagged before you send — otherwise it would go out as literal text." },
      save: { title: "Per-request save", body: "Saves this request only. Other edited requests stay pending." },
      tabs: { title: "Inherited from the project", body: "Auth and settings come from the project unless overridden here. A dot marks an override." },
    },
    auth: {
      fromProject: { title: "Credentials live on the project", body: "Ticked, this request uses one of the project’s; unticked, it keeps its own." },
      credential: { title: "Which credential", body: "Pick one, or follow whichever the project selects. The badge reveals the scheme, never the secret." },
    },
    response: {
      colour: { title: "Highlighting limit", body: "Syntax colour stops above this size. Lower it to keep large bodies fast, raise it to colour them anyway." },
    },
    settings: {
      search: { title: "Search every section", body: "Matches settings across all sections at once." },
      performance: { title: "Performance", body: "Live readings of the app’s own limits: tree size, last save, startup timeline." },
    },
    workspaces: {
      export: {
        title: "Export a whole workspace",
        body: "In any format. In Postman each project becomes a folder with its own base URL and credential, and it reads back as a workspace.",
      },
    },
    variables: {
      tags: { title: "Where it is used", body: "The fields that reference this variable. Unused ones are marked." },
      move: { title: "Change scope", body: "Move a variable to request, project or global without retyping it." },
    },
    history: {
      head: {
        title: "Stored locally, secrets redacted",
        body: "Credentials are stripped before an entry is written, and bodies are capped — Settings ▸ History.",
      },
    },
  },
  fr: {
    nav: { next: "Suivant", back: "Retour", done: "Terminé", skip: "Passer la visite", progress: "{current} sur {total}" },
    shell: {
      variables: {
        title: "Variables",
        body: "Trois portées — la requête l’emporte sur le projet, qui l’emporte sur le global. Dans un champ, maintenez Espace et appuyez sur V pour en insérer une, ou sur N pour en créer une depuis la sélection.",
      },
      data: {
        title: "Importer, exporter, générer",
        body: "Postman, OpenAPI et cURL en entrée ; ou laissez un agent de code écrire le fichier d’import depuis votre propre backend.",
      },
    },
    request: {
      baseUrl: { title: "Environnements", body: "Une URL de base par environnement — changez-la ou modifiez-la ici. Cliquez sur le badge pour voir l’URL résolue." },
      endpoint: { title: "Les variables deviennent des badges", body: "Une variable non définie est signalée avant l’envoi — sinon elle partirait telle quelle, en texte." },
      save: { title: "Enregistrement par requête", body: "N’enregistre que cette requête. Les autres requêtes modifiées restent en attente." },
      tabs: { title: "Hérité du projet", body: "L’authentification et les réglages viennent du projet, sauf s’ils sont remplacés ici. Un point signale un remplacement." },
    },
    auth: {
      fromProject: { title: "Les identifiants vivent sur le projet", body: "Cochée, cette requête utilise un identifiant du projet ; décochée, elle garde le sien." },
      credential: { title: "Quel identifiant", body: "Choisissez-en un, ou suivez celui que le projet sélectionne. Le badge montre le schéma, jamais le secret." },
    },
    response: {
      colour: { title: "Limite de coloration", body: "La coloration syntaxique s’arrête au-delà de cette taille. Baissez-la pour garder les gros corps rapides, montez-la pour les colorer quand même." },
    },
    settings: {
      search: { title: "Chercher dans toutes les sections", body: "Trouve les réglages de toutes les sections à la fois." },
      performance: { title: "Performances", body: "Les mesures en direct des limites de l’application : taille de l’arbre, dernier enregistrement, chronologie du démarrage." },
    },
    workspaces: {
      export: {
        title: "Exporter tout un espace de travail",
        body: "Dans n’importe quel format. Dans Postman, chaque projet devient un dossier avec sa propre URL de base et son identifiant, et il se relit comme un espace de travail.",
      },
    },
    variables: {
      tags: { title: "Où elle est utilisée", body: "Les champs qui font référence à cette variable. Celles qui ne servent pas sont signalées." },
      move: { title: "Changer de portée", body: "Déplacez une variable vers la requête, le projet ou le global sans la retaper." },
    },
    history: {
      head: {
        title: "Stocké localement, secrets masqués",
        body: "Les identifiants sont retirés avant l’écriture d’une entrée, et les corps sont plafonnés — Réglages ▸ Historique.",
      },
    },
  },
});
