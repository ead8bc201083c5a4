// Namespace `help`: the agent prompt's entry, shown in the Data and Help menus.
import { registerMessages } from "../i18n/catalog";

registerMessages("help", {
  en: {
    generate: {
      label: "Generate from your backend",
      hint: "A prompt for a coding agent that reads your repository and writes an import file.",
    },
  },
  fr: {
    generate: {
      label: "Générer depuis votre backend",
      hint: "Un prompt pour un agent de code qui lit votre dépôt et écrit un fichier d’import.",
    },
  },
});
