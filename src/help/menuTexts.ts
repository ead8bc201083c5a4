// Namespace `help`: the Help menu and the agent-prompt panel.
import { registerMessages } from "../i18n/catalog";

registerMessages("help", {
  en: {
    menu: {
      label: "Help menu",
      title: "Documentation, licence and About",
      docs: { label: "Documentation", hint: "The full guide, on the website." },
      shortcuts: { label: "Keyboard shortcuts", hint: "The reference built into Settings — no network needed." },
      tour: { label: "Show tips for this page", hint: "A short guided tour of what is on screen." },
      terms: { label: "Terms and licence", hint: "The licence this copy of Mirevox is used under." },
      privacy: { label: "Privacy", hint: "What the app stores, and every host it can contact." },
      report: { label: "Report a problem", hint: "Copy your build details from About, then send them over." },
      about: { label: "About Mirevox", hint: "Version, build details and legal notices." },
    },
    prompt: {
      title: "Generate a project from your backend",
      lede: "Paste this into a coding agent that can read your backend. It writes a mirevox-import.json file, and you import that file here.",
      textLabel: "The agent prompt",
      copy: "Copy the prompt",
      copyFailed: "Copy failed",
      fuller: "Read the fuller explanation",
      missingTitle: "The prompt is not bundled in this build.",
      missingBody:
        "The published text could not be mirrored when this build was made, and an approximation would produce an import file Mirevox rejects. The website has the current version.",
    },
  },
  fr: {
    menu: {
      label: "Menu d’aide",
      title: "Documentation, licence et À propos",
      docs: { label: "Documentation", hint: "Le guide complet, sur le site web." },
      shortcuts: { label: "Raccourcis clavier", hint: "La référence intégrée aux Réglages — sans réseau." },
      tour: { label: "Astuces pour cette page", hint: "Une courte visite guidée de ce qui est à l’écran." },
      terms: { label: "Conditions et licence", hint: "La licence sous laquelle cette copie de Mirevox est utilisée." },
      privacy: { label: "Confidentialité", hint: "Ce que l’application stocke, et chaque hôte qu’elle peut contacter." },
      report: { label: "Signaler un problème", hint: "Copiez les détails de version depuis À propos, puis envoyez-les." },
      about: { label: "À propos de Mirevox", hint: "Version, détails de compilation et mentions légales." },
    },
    prompt: {
      title: "Générer un projet depuis votre backend",
      lede: "Collez ceci dans un agent de code qui peut lire votre backend. Il écrit un fichier mirevox-import.json, que vous importez ici.",
      textLabel: "Le prompt pour l’agent",
      copy: "Copier le prompt",
      copyFailed: "Échec de la copie",
      fuller: "Lire l’explication complète",
      missingTitle: "Le prompt n’est pas inclus dans cette version.",
      missingBody:
        "Le texte publié n’a pas pu être recopié lors de la compilation, et une approximation produirait un fichier d’import que Mirevox refuse. Le site web a la version actuelle.",
    },
  },
});
