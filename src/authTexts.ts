// The auth-namespace texts that the workspace core itself shows (credential scheme
// names, secret labels, bridge refusals). The request editor adds the rest.
import { registerMessages } from "./i18n/catalog";

registerMessages("auth", {
  en: {
    types: {
      bearer: "Bearer",
      basic: "Basic",
      apikey_header: "API key (header)",
      apikey_query: "API key (query)",
      apikey_cookie: "API key (cookie)",
      oauth_cc: "OAuth2 (client credentials)",
    },
    secret: {
      password: "Password",
      apiKey: "API key",
      accessToken: "Access token",
      bearerToken: "Bearer token",
    },
    extras: {
      desktopOnly: "The OAuth token exchange runs only in the Mirevox desktop app.",
      unknownError: "Unknown error",
    },
  },
  fr: {
    types: {
      bearer: "Bearer",
      basic: "Basic",
      apikey_header: "Clé d’API (en-tête)",
      apikey_query: "Clé d’API (paramètre)",
      apikey_cookie: "Clé d’API (cookie)",
      oauth_cc: "OAuth2 (client credentials)",
    },
    secret: {
      password: "Mot de passe",
      apiKey: "Clé d’API",
      accessToken: "Jeton d’accès",
      bearerToken: "Jeton Bearer",
    },
    extras: {
      desktopOnly: "L’échange de jeton OAuth ne fonctionne que dans l’application de bureau Mirevox.",
      unknownError: "Erreur inconnue",
    },
  },
});
