// Render guards for the parts of the request pane that do not show the endpoint: a keystroke
// in the URL bar changes only the request's endpoint, and re-rendering them for it is most of
// what a key would cost. Anything they write goes through patches or reads the store.
import { memo, type ComponentType } from "react";
import type { NodeRecord } from "../../workspace/store";
import { BaseUrlControl } from "./BaseUrlControl";
import { RequestEditors } from "./RequestEditors";

/** True when the two records differ at most in their endpoint. */
export function sameButEndpoint(a: NodeRecord, b: NodeRecord): boolean {
  if (a === b) return true;
  const keys = Object.keys(a);
  if (keys.length !== Object.keys(b).length) return false;
  for (const key of keys) {
    if (key === "endpoint") continue;
    if (!Object.hasOwn(b, key) || a[key] !== b[key]) return false;
  }
  return true;
}

function propsEqual<P extends { request: NodeRecord }>(before: P, after: P): boolean {
  for (const key of Object.keys(after) as (keyof P)[]) {
    if (key === "request") continue;
    if (before[key] !== after[key]) return false;
  }
  return Object.keys(before).length === Object.keys(after).length && sameButEndpoint(before.request, after.request);
}

const skipEndpointOnly = <P extends { request: NodeRecord }>(component: ComponentType<P>) => memo(component, propsEqual);

export const PaneEditors = skipEndpointOnly(RequestEditors);
export const PaneBaseUrl = skipEndpointOnly(BaseUrlControl);
