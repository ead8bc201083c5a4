// Render guards for the parts of the request pane that do not show the endpoint: a keystroke
// in the URL bar changes only the request's endpoint, and re-rendering them for it is most of
// what a key would cost. Anything they write goes through patches or reads the store.
import { memo, startTransition, useEffect, useRef, useState, type ComponentType } from "react";
import type { NodeRecord } from "../../workspace/store";
import { BaseUrlControl } from "./BaseUrlControl";
import { RequestEditors } from "./RequestEditors";

function sameBut(a: NodeRecord, b: NodeRecord, skip: readonly string[]): boolean {
  if (a === b) return true;
  const keys = Object.keys(a);
  if (keys.length !== Object.keys(b).length) return false;
  for (const key of keys) {
    if (skip.includes(key)) continue;
    if (!Object.hasOwn(b, key) || a[key] !== b[key]) return false;
  }
  return true;
}

const ENDPOINT = ["endpoint"] as const;
const URL_TEXT = ["endpoint", "params"] as const;

/** True when the two records differ at most in their endpoint. */
export const sameButEndpoint = (a: NodeRecord, b: NodeRecord): boolean => sameBut(a, b, ENDPOINT);

/**
 * The record as the URL bar's surroundings see it: the same object while only the endpoint
 * and its query rows change and the endpoint is what the field itself last wrote (`typed`),
 * which it already shows. An endpoint set from elsewhere (a history entry applied, a row
 * edited) gives a new record, so the field is handed it.
 */
export function useSteadyButUrl(request: NodeRecord, typed: string | null): NodeRecord {
  const kept = useRef(request);
  if (!sameBut(kept.current, request, URL_TEXT) || (kept.current !== request && request.endpoint !== typed)) kept.current = request;
  return kept.current;
}

/** How long the editors wait after the last key in the URL bar before showing its query rows. */
export const URL_SETTLE_MS = 150;

/**
 * The record the editors below the URL bar are given. A key in the URL bar that changes only
 * the endpoint and its query rows reaches them once typing pauses, in a render that yields to
 * the next key: mounting and dropping query rows on every key is what made typing lag. While
 * the editors themselves hold the focus (`editing`), every change reaches them at once.
 */
export function useUrlSettled(request: NodeRecord, editing: () => boolean): NodeRecord {
  const handed = useRef(request);
  const [released, setReleased] = useState<NodeRecord | null>(null);
  const held = handed.current !== request && released !== request && sameBut(handed.current, request, URL_TEXT) && !editing();
  const shown = held ? handed.current : request;
  handed.current = shown;
  useEffect(() => {
    if (!held) return;
    const timer = setTimeout(() => startTransition(() => setReleased(request)), URL_SETTLE_MS);
    return () => clearTimeout(timer);
  }, [held, request]);
  return shown;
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
