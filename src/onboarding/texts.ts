// Namespace `onboarding`: the welcome screen.
import { registerMessages } from "../i18n/catalog";

registerMessages("onboarding", {
  en: {
    heading: "Welcome to {product}",
    lede: "A desktop API client. No account, nothing to sign up for, and nothing sent anywhere you did not point it at.",
    accept: "I accept the Mirevox Terms, version {version}.",
    readTerms: "Read them",
    continue: "Continue",
    waysLabel: "Two ways to start",
    import: { title: "Import a collection", body: "Postman v2.1, OpenAPI or Swagger, a cURL command, or a .mirevox file." },
    generate: { title: "Generate one from your backend", body: "A prompt for a coding agent that reads your repository and writes the import file." },
    storage: "Everything lives in one SQLite file on this machine. No account, no sync, nothing uploaded.",
    whatIsStored: "What is stored",
  },
  fr: {
    heading: "Bienvenue dans {product}",
    lede: "Un client d’API de bureau. Pas de compte, aucune inscription, et rien n’est envoyé ailleurs que là où vous l’avez dirigé.",
    accept: "J’accepte les conditions de Mirevox, version {version}.",
    readTerms: "Les lire",
    continue: "Continuer",
    waysLabel: "Deux façons de commencer",
    import: { title: "Importer une collection", body: "Postman v2.1, OpenAPI ou Swagger, une commande cURL ou un fichier .mirevox." },
    generate: { title: "En générer une depuis votre backend", body: "Un prompt pour un agent de code qui lit votre dépôt et écrit le fichier d’import." },
    storage: "Tout tient dans un seul fichier SQLite sur cette machine. Pas de compte, pas de synchronisation, rien n’est envoyé.",
    whatIsStored: "Ce qui est stocké",
  },
});
