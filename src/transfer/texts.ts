// Namespace `transfer`: format descriptions and the pipeline's catalogue errors. The limit
// texts, adapter warnings and the import outcome stay English literals beside their code.
import { registerMessages } from "../i18n/catalog";

registerMessages("transfer", {
  en: {
    formats: {
      mirevox: "Lossless Mirevox JSON — everything round-trips exactly",
      curl: "A runnable curl command — credentials are left as shell variables",
      openapi: "OpenAPI 3.x or Swagger 2.0 — paths and operations become folders and requests",
      postman: "Postman Collection v2 — folders, requests and bodies map directly",
    },
    errors: {
      invalidJson: "That file is not valid JSON.",
      invalidJsonReason: "That file is not valid JSON ({reason}).",
      invalidYamlReason: "That file is not valid YAML ({reason}).",
      unrecognized: "Unrecognized file. Expected a Mirevox export or a Postman collection.",
      empty: "That file contains nothing to import.",
      unsupportedScope: {
        workspace: "{format} cannot export a workspace.",
        project: "{format} cannot export a project.",
        folder: "{format} cannot export a folder.",
        request: "{format} cannot export a request.",
      },
    },
  },
  fr: {
    formats: {
      mirevox: "JSON Mirevox sans perte — tout revient exactement à l’identique",
      curl: "Une commande curl exécutable — les identifiants restent des variables du shell",
      openapi: "OpenAPI 3.x ou Swagger 2.0 — chemins et opérations deviennent dossiers et requêtes",
      postman: "Postman Collection v2 — dossiers, requêtes et corps se correspondent directement",
    },
    errors: {
      invalidJson: "Ce fichier n’est pas du JSON valide.",
      invalidJsonReason: "Ce fichier n’est pas du JSON valide ({reason}).",
      invalidYamlReason: "Ce fichier n’est pas du YAML valide ({reason}).",
      unrecognized: "Fichier non reconnu. Un export Mirevox ou une collection Postman était attendu.",
      empty: "Ce fichier ne contient rien à importer.",
      unsupportedScope: {
        workspace: "{format} ne peut pas exporter un espace de travail.",
        project: "{format} ne peut pas exporter un projet.",
        folder: "{format} ne peut pas exporter un dossier.",
        request: "{format} ne peut pas exporter une requête.",
      },
    },
  },
});
