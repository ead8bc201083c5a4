import { messages } from "./catalog";
import { currentLocale } from "./store";
import { translate, type Vars } from "./translate";

/** The catalogue text of a key in the language in force at the moment of the call. */
export function t(key: string, vars?: Vars | null): string {
  return translate(messages, currentLocale(), key, vars);
}
