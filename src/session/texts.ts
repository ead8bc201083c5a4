// Texts of the session document's reading and writing.
import { registerMessages } from "../i18n/catalog";

registerMessages("data", {
  en: {
    session: {
      damaged:
        "The saved layout of this workspace was damaged and could not be read, so it opens with no request tabs. Unsaved request edits and draft requests from the last session are lost; saved requests are not affected.",
      writeFailed:
        "Your open tabs and unsaved request edits could not be saved ({error}). Save the requests you changed, or free some disk space: until the layout can be saved again, closing Mirevox loses those edits.",
    },
  },
  fr: {
    session: {
      damaged:
        "La disposition enregistrée de cet espace de travail était endommagée et n’a pas pu être lue : il s’ouvre donc sans onglet de requête. Les modifications non enregistrées et les brouillons de la dernière session sont perdus ; les requêtes enregistrées ne sont pas touchées.",
      writeFailed:
        "Vos onglets ouverts et vos modifications de requêtes non enregistrées n’ont pas pu être sauvegardés ({error}). Enregistrez les requêtes modifiées, ou libérez de l’espace disque : tant que la disposition ne peut pas être sauvegardée, fermer Mirevox fait perdre ces modifications.",
    },
  },
});
