// Texts of the session document's reading and writing.
import { registerMessages } from "../i18n/catalog";

registerMessages("data", {
  en: {
    session: {
      damaged:
        "The saved layout of this workspace was damaged and could not be read, so it opens with no request tabs. Unsaved request edits and draft requests from the last session are lost; saved requests are not affected.",
      writeFailed:
        "Your open tabs and unsaved request edits could not be saved ({error}). Save the requests you changed, or free some disk space: until the layout can be saved again, closing Mirevox loses those edits.",
      writeLocked:
        "Your open tabs and unsaved request edits could not be saved: another program is using the Mirevox database and holds it locked (“{error}”). They are saved with your next change once it lets go; close the other program (an open sqlite3 session, say). Until then, closing Mirevox loses those edits.",
    },
  },
  fr: {
    session: {
      damaged:
        "La disposition enregistrée de cet espace de travail était endommagée et n’a pas pu être lue : il s’ouvre donc sans onglet de requête. Les modifications non enregistrées et les brouillons de la dernière session sont perdus ; les requêtes enregistrées ne sont pas touchées.",
      writeFailed:
        "Vos onglets ouverts et vos modifications de requêtes non enregistrées n’ont pas pu être sauvegardés ({error}). Enregistrez les requêtes modifiées, ou libérez de l’espace disque : tant que la disposition ne peut pas être sauvegardée, fermer Mirevox fait perdre ces modifications.",
      writeLocked:
        "Vos onglets ouverts et vos modifications de requêtes non enregistrées n’ont pas pu être sauvegardés : un autre programme utilise la base de données de Mirevox et la garde verrouillée (« {error} »). Ils seront sauvegardés à votre prochaine modification une fois le verrou libéré ; fermez l’autre programme (une session sqlite3 ouverte, par exemple). D’ici là, fermer Mirevox fait perdre ces modifications.",
    },
  },
});
