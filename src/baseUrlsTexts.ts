// The main-namespace texts of the base-URL resolution; the request editor adds the rest.
import { registerMessages } from "./i18n/catalog";

registerMessages("main", {
  en: {
    baseUrl: {
      unnamed: "Unnamed",
      noEnvironment: "No environment",
      noEnvironmentTitle:
        "This project has no environments yet. Add one in the project dialog, or switch this request to a custom URL.",
      following: 'Following the project: "{name}" ({url}).',
      using: 'Using the project’s "{name}" environment ({url}).',
      custom: {
        none: "No base URL",
        title: "Custom base URL for this request: {value}",
        noneTitle: "No base URL — the endpoint is sent as the complete URL.",
      },
    },
  },
  fr: {
    baseUrl: {
      unnamed: "Sans nom",
      noEnvironment: "Aucun environnement",
      noEnvironmentTitle:
        "Ce projet n’a pas encore d’environnement. Ajoutez-en un dans la boîte de dialogue du projet, ou passez cette requête à une URL personnalisée.",
      following: "Suit le projet : « {name} » ({url}).",
      using: "Utilise l’environnement « {name} » du projet ({url}).",
      custom: {
        none: "Aucune URL de base",
        title: "URL de base personnalisée pour cette requête : {value}",
        noneTitle: "Aucune URL de base — l’endpoint est envoyé comme URL complète.",
      },
    },
  },
});
