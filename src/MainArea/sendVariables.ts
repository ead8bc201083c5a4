// The variables in scope, as one send reads them.
import { interpolateAuth, interpolateRequest, lookupFrom, type ScopeMap } from "../variables/resolve";
import { interpolate } from "../variables/syntax";
import type { SendVariables } from "./sendPayload";

export function sendVariablesFrom(scopeMap: ScopeMap | null | undefined): SendVariables {
  const map: ScopeMap = scopeMap ?? new Map();
  const lookup = lookupFrom(map);
  // One send, one record: an expansion that reached its size bound says so with the result.
  let limited = false;
  const options = { onLimit: () => void (limited = true) };
  return {
    expandRequest: (request) => interpolateRequest(request, map, options),
    expandAuth: (credential) => interpolateAuth(credential, map, options),
    expandText: (value) => interpolate(value, lookup, options),
    secrets: () => {
      const out: { name: string; value: string }[] = [];
      for (const [name, entry] of map) {
        if (!entry.variable.secret) continue;
        const value = interpolate(entry.value, lookup);
        if (value.trim()) out.push({ name, value });
      }
      return out;
    },
    limited: () => limited,
  };
}
