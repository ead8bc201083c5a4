// Namespace `help`: the licence notices viewer.
import { registerMessages } from "../i18n/catalog";

registerMessages("help", {
  en: {
    licenses: {
      title: "Third-party licences",
      filterPlaceholder: "Filter packages…",
      filterLabel: "Filter third-party packages",
      lede: "{product} © {year} {holder}. {product} includes open-source components, reproduced below with their copyright notices and licence texts as those licences require. Everything on this page is readable offline.",
      loading: "Loading the notices…",
      native: {
        title: "Native libraries",
        count: {
          one: "{count} native library the program loads or compiles in, with the copyright notice of its Debian package.",
          other: "{count} native libraries the program loads or compiles in, with the copyright notices of their Debian packages.",
        },
        partial: {
          one: "{count} further library the program loads could not be traced to an installed Debian package, so its notice is not listed. This build is not ready to distribute.",
          other: "{count} further libraries the program loads could not be traced to an installed Debian package, so their notices are not listed. This build is not ready to distribute.",
        },
        missing: {
          title: "The native libraries’ notices were not generated for this build.",
          body: "Only the web interface’s notices below are complete, so this list is not the whole set and this build is not ready to distribute.",
        },
      },
      web: {
        title: "Bundled JavaScript",
        count: { one: "{count} package bundled into the application.", other: "{count} packages bundled into the application." },
        none: "No package matches that.",
        noText: "This package declares {license} but ships no licence file. Only the identifier is available.",
      },
    },
  },
  fr: {
    licenses: {
      title: "Licences tierces",
      filterPlaceholder: "Filtrer les paquets…",
      filterLabel: "Filtrer les paquets tiers",
      lede: "{product} © {year} {holder}. {product} inclut des composants open source, reproduits ci-dessous avec leurs mentions de copyright et le texte de leur licence, comme ces licences l’exigent. Tout ce qui figure sur cette page se lit hors ligne.",
      loading: "Chargement des mentions…",
      native: {
        title: "Bibliothèques natives",
        count: {
          one: "{count} bibliothèque native chargée ou compilée par le programme, avec la mention de copyright de son paquet Debian.",
          other: "{count} bibliothèques natives chargées ou compilées par le programme, avec les mentions de copyright de leurs paquets Debian.",
        },
        partial: {
          one: "{count} autre bibliothèque chargée par le programme n’a pu être rattachée à aucun paquet Debian installé : sa mention n’est pas listée. Cette version n’est pas prête à être distribuée.",
          other: "{count} autres bibliothèques chargées par le programme n’ont pu être rattachées à aucun paquet Debian installé : leurs mentions ne sont pas listées. Cette version n’est pas prête à être distribuée.",
        },
        missing: {
          title: "Les mentions des bibliothèques natives n’ont pas été générées pour cette version.",
          body: "Seules les mentions de l’interface web ci-dessous sont complètes : cette liste n’est donc pas l’ensemble, et cette version n’est pas prête à être distribuée.",
        },
      },
      web: {
        title: "JavaScript inclus",
        count: { one: "{count} paquet inclus dans l’application.", other: "{count} paquets inclus dans l’application." },
        none: "Aucun paquet ne correspond.",
        noText: "Ce paquet déclare {license} mais ne fournit aucun fichier de licence. Seul l’identifiant est disponible.",
      },
    },
  },
});
