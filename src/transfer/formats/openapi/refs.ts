// Local JSON references of the document as it was read. Nothing outside the file is fetched,
// and chains are followed without recursion.

import { named, type Warn } from "../../warnings";

export const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

export interface Resolved {
  value: unknown;
  chain: readonly string[];
}

export interface Resolver {
  /** The value with its references followed; `chain` holds the references already on the way here. */
  resolve(value: unknown, chain?: readonly string[]): Resolved;
  /** The same, where an object is expected: nothing reads as an empty object. */
  object(value: unknown, chain?: readonly string[]): { value: Record<string, unknown>; chain: readonly string[] };
}

const own = (obj: object, key: string) => Object.prototype.hasOwnProperty.call(obj, key);

export function createResolver(doc: unknown, warn: Warn): Resolver {
  function pointer(ref: string): { found: boolean; value: unknown } {
    let cur: unknown = doc;
    for (const raw of ref.slice(2).split("/")) {
      if (raw === "") continue;
      const token = raw.replace(/~1/g, "/").replace(/~0/g, "~");
      if (Array.isArray(cur)) {
        const index = /^\d+$/.test(token) ? Number(token) : -1;
        if (index < 0 || index >= cur.length) return { found: false, value: undefined };
        cur = cur[index];
      } else if (isObject(cur) && own(cur, token)) {
        cur = cur[token];
      } else {
        return { found: false, value: undefined };
      }
    }
    return { found: true, value: cur };
  }

  function resolve(value: unknown, chain: readonly string[] = []): Resolved {
    let cur = value;
    let path = chain;
    while (isObject(cur) && typeof cur.$ref === "string") {
      const ref = cur.$ref;
      if (!ref.startsWith("#/")) {
        warn(`${named(ref)} points outside this file. External references are not followed, so that part of the spec was skipped.`, { kind: "external-ref", subject: ref });
        return { value: undefined, chain: path };
      }
      // A reference already on the way here is a cycle: normal in real documents.
      if (path.includes(ref)) return { value: undefined, chain: path };
      const target = pointer(ref);
      if (!target.found) {
        warn(`${named(ref)} is referenced but not defined in this file.`, { kind: "undefined-ref", subject: ref });
        return { value: undefined, chain: path };
      }
      path = [...path, ref];
      cur = target.value;
    }
    return { value: cur, chain: path };
  }

  return {
    resolve,
    object(value, chain) {
      const r = resolve(value, chain);
      return { value: isObject(r.value) ? r.value : {}, chain: r.chain };
    },
  };
}
