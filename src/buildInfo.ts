// Which build is running: asked from the native side once, with fallbacks until then.
import { useSyncExternalStore } from "react";
import { version as webVersion } from "../package.json";
import { desktopInvoke, isDesktopRuntime } from "./desktopBackend";

export interface BuildInfo {
  readonly version: string;
  readonly commit: string;
  readonly buildDate: string;
  readonly platform: string;
  readonly arch: string;
  readonly webview: string;
  readonly desktop: boolean;
  readonly resolved: boolean;
}

const TEXT_FIELDS = ["version", "commit", "buildDate", "platform", "arch", "webview"] as const;

function fallback(): BuildInfo {
  return {
    version: typeof webVersion === "string" && webVersion ? webVersion : "0.0.0-dev",
    commit: "unknown",
    buildDate: "unknown",
    platform: typeof window !== "undefined" ? "browser" : "unknown",
    arch: "unknown",
    webview: "unknown",
    desktop: false,
    resolved: false,
  };
}

let current: BuildInfo = Object.freeze(fallback());
let requested = false;
const listeners = new Set<() => void>();

function publish(next: BuildInfo): void {
  current = Object.freeze(next);
  for (const fn of [...listeners]) fn();
}

export function buildInfo(): BuildInfo {
  return current;
}

export function subscribeBuildInfo(fn: () => void): () => void {
  listeners.add(fn);
  return () => {
    listeners.delete(fn);
  };
}

export function useBuildInfo(): BuildInfo {
  return useSyncExternalStore(subscribeBuildInfo, buildInfo, buildInfo);
}

export function loadBuildInfo(): void {
  if (requested) return;
  requested = true;
  if (!isDesktopRuntime()) {
    const agent = typeof navigator !== "undefined" && navigator.userAgent ? navigator.userAgent : "unknown";
    publish({ ...fallback(), webview: agent, resolved: true });
    return;
  }
  desktopInvoke("app_info").then(
    (answer) => {
      if (!answer || typeof answer !== "object" || Array.isArray(answer)) return;
      const record = answer as Record<string, unknown>;
      const next: Record<string, unknown> = { ...fallback(), desktop: true, resolved: true };
      for (const key of TEXT_FIELDS) {
        const value = record[key];
        const text = value === undefined || value === null ? "" : String(value);
        if (text) next[key] = text;
      }
      publish(next as unknown as BuildInfo);
    },
    // A failure is no error state: everything else still works.
    () => publish({ ...fallback(), desktop: true, resolved: true }),
  );
}
