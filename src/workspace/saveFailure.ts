// The alert of a failed explicit save: which save failed and, when another program holds
// the database, what to do about it.
import { DATABASE_LOCKED } from "../desktopBackend";
import { registerMessages } from "../i18n/catalog";
import "../i18n/footer";
import { t } from "../i18n/t";
import type { SaveScope, WorkspaceStore } from "./store";

registerMessages("data", {
  en: {
    save: {
      failed: "Could not save {what}: {error}",
      locked:
        "Could not save {what}: another program is using the Mirevox database and holds it locked (“{error}”). Mirevox tries the save again by itself; if it keeps failing, close the other program (an open sqlite3 session, say) and click “{retry}” at the bottom right of the window.",
      what: {
        all: "your changes",
        structure: "the workspace’s projects and folders",
        request: "the request {names}",
        requests: "the requests {names}",
        name: "“{name}”",
      },
    },
  },
  fr: {
    save: {
      failed: "Échec de l’enregistrement de {what} : {error}",
      locked:
        "Échec de l’enregistrement de {what} : un autre programme utilise la base de données de Mirevox et la garde verrouillée (« {error} »). Mirevox réessaie l’enregistrement de lui-même ; si l’échec persiste, fermez l’autre programme (une session sqlite3 ouverte, par exemple) puis cliquez sur « {retry} » en bas à droite de la fenêtre.",
      what: {
        all: "vos modifications",
        structure: "la structure de l’espace de travail (projets et dossiers)",
        request: "la requête {names}",
        requests: "les requêtes {names}",
        name: "« {name} »",
      },
    },
  },
});

/** What an explicit save of the scope was to write, in words. */
function scopeWords(scope: SaveScope, store: WorkspaceStore): string {
  if (scope === null || scope === undefined) return t("data.save.what.all");
  if (scope.length === 0) return t("data.save.what.structure");
  const names = scope.map((id) => t("data.save.what.name", { name: String(store.getNode(id)?.name ?? id) })).join(", ");
  return t(scope.length === 1 ? "data.save.what.request" : "data.save.what.requests", { names });
}

/** Another program holding the database past the busy wait is worth words of its own: the
 * save is retried, and the user can free the lock. */
export function saveFailureText(scope: SaveScope, store: WorkspaceStore, error: string): string {
  const what = scopeWords(scope, store);
  if (error === DATABASE_LOCKED) return t("data.save.locked", { what, error, retry: t("footer.sync.failed") });
  return t("data.save.failed", { what, error });
}
