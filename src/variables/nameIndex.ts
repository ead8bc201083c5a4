// Which names each scope already holds, built once per list: a page of rows asks it once a
// row, where scanning the whole list from every row made each change cost rows × variables.
import type { Variable } from "./model";

const indexes = new WeakMap<readonly Variable[], Map<string, number>>();
const keyOf = (scope: string, name: string) => `${scope}\u0000${name}`;

function indexOf(all: readonly Variable[]): Map<string, number> {
  let index = indexes.get(all);
  if (!index) {
    index = new Map();
    for (const v of all) {
      const key = keyOf(v.scope, v.name);
      index.set(key, (index.get(key) ?? 0) + 1);
    }
    indexes.set(all, index);
  }
  return index;
}

/** True when another variable of the same scope is named `name`. */
export function nameTaken(all: readonly Variable[], variable: Pick<Variable, "scope" | "name">, name: string): boolean {
  const count = indexOf(all).get(keyOf(variable.scope, name)) ?? 0;
  return count - (variable.name === name ? 1 : 0) > 0;
}
