// Texts of the history drawer, its panel and detail, and the per-request history drawer.
import { registerMessages } from "../i18n/catalog";

registerMessages("history", {
  en: {
    drawer: {
      title: "Request history",
      subtitle: "Runs you have sent from this app, stored only on this device. Not synced with the server.",
      close: "Close history",
      closeTitle: "Close (Esc)",
    },
    panel: {
      search: "Search URL, name, method, status…",
      sort: "Sort",
      sortAria: "Sort order",
      newest: "Newest first",
      oldest: "Oldest first",
      groupByRequest: "Group by request",
      clearAll: "Clear all",
      confirmClear: "Remove all request history from this device?",
      remove: "Remove",
      unnamedRequest: "Request",
      empty: "No requests recorded yet. Send a request to build local history (stored only in this browser).",
      noMatches: "No entries match your search.",
    },
    detail: {
      requestSnapshot: "Request snapshot",
      response: "Response",
      close: "Close",
      apply: "Apply snapshot to original request",
      noRequestId: "This history entry has no linked request id.",
      requestGone: "The original request no longer exists. Open a request and use a matching entry, or recreate the request.",
      credentialsNotKept: "History keeps no credential: not the request’s own, and not a value typed into an Authorization, Proxy-Authorization or Cookie row. Apply leaves those as the request holds them now.",
    },
    storage: {
      writeFailed:
        "Request history could not be written to disk ({error}). Until this is fixed, new sends and removals in the history last only until Mirevox closes. Free some disk space, then send again.",
      writeLocked:
        "Request history could not be written: another program is using the Mirevox database and holds it locked (“{error}”). Close the other program (an open sqlite3 session, say); until then, new sends and removals in the history last only until Mirevox closes.",
    },
  },
  fr: {
    drawer: {
      title: "Historique des requêtes",
      subtitle: "Les envois effectués depuis cette application, stockés uniquement sur cet appareil. Non synchronisés avec le serveur.",
      close: "Fermer l’historique",
      closeTitle: "Fermer (Échap)",
    },
    panel: {
      search: "Rechercher une URL, un nom, une méthode, un statut…",
      sort: "Trier",
      sortAria: "Ordre de tri",
      newest: "Plus récentes d’abord",
      oldest: "Plus anciennes d’abord",
      groupByRequest: "Grouper par requête",
      clearAll: "Tout effacer",
      confirmClear: "Supprimer tout l’historique des requêtes de cet appareil\u00a0?",
      remove: "Retirer",
      unnamedRequest: "Requête",
      empty: "Aucune requête enregistrée. Envoyez une requête pour constituer l’historique local (stocké uniquement dans ce navigateur).",
      noMatches: "Aucune entrée ne correspond à votre recherche.",
    },
    detail: {
      requestSnapshot: "Instantané de la requête",
      response: "Réponse",
      close: "Fermer",
      apply: "Appliquer l’instantané à la requête d’origine",
      noRequestId: "Cette entrée d’historique n’a pas d’identifiant de requête associé.",
      requestGone: "La requête d’origine n’existe plus. Ouvrez une requête et utilisez une entrée correspondante, ou recréez la requête.",
      credentialsNotKept: "L’historique ne conserve aucun identifiant\u00a0: ni celui de la requête, ni une valeur saisie dans une ligne Authorization, Proxy-Authorization ou Cookie. Appliquer les laisse tels que la requête les contient maintenant.",
    },
    storage: {
      writeFailed:
        "L’historique des requêtes n’a pas pu être écrit sur le disque ({error}). Tant que ce n’est pas réglé, les nouveaux envois et les suppressions dans l’historique ne durent que jusqu’à la fermeture de Mirevox. Libérez de l’espace disque, puis renvoyez la requête.",
      writeLocked:
        "L’historique des requêtes n’a pas pu être écrit\u00a0: un autre programme utilise la base de données de Mirevox et la garde verrouillée («\u00a0{error}\u00a0»). Fermez l’autre programme (une session sqlite3 ouverte, par exemple)\u00a0; d’ici là, les nouveaux envois et les suppressions dans l’historique ne durent que jusqu’à la fermeture de Mirevox.",
    },
  },
});

registerMessages("response", {
  en: {
    history: {
      title: "History · this request",
      snapshottedRequest: "Snapshotted request",
      response: "Response",
      empty: "No sends recorded yet for this request.",
    },
  },
  fr: {
    history: {
      title: "Historique · cette requête",
      snapshottedRequest: "Requête enregistrée",
      response: "Réponse",
      empty: "Aucun envoi enregistré pour cette requête.",
    },
  },
});
