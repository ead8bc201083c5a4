// The external-link hint, part of the `help` namespace; the help surfaces add their own keys.
import { registerMessages } from "./catalog";

registerMessages("help", {
  en: { opensInBrowser: "Opens in your browser" },
  fr: { opensInBrowser: "S’ouvre dans votre navigateur" },
});
