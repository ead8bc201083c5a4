// Where the boot has got to, for the splash's status line and the boot timeline.
import { useSyncExternalStore } from "react";
import { t } from "../i18n/t";
import { pageNow } from "./clock";

export const BOOT_IDLE = "idle";
export const BOOT_CONNECTING = "connecting";
export const BOOT_LOADING = "loading";
export const BOOT_RESTORING = "restoring";
export const BOOT_READY = "ready";
export const BOOT_ERROR = "error";

export type BootPhase =
  | typeof BOOT_IDLE
  | typeof BOOT_CONNECTING
  | typeof BOOT_LOADING
  | typeof BOOT_RESTORING
  | typeof BOOT_READY
  | typeof BOOT_ERROR;

export interface BootStatus {
  readonly phase: BootPhase;
  readonly message: string;
}

export interface BootTimelineRow {
  readonly phase: BootPhase;
  readonly message: string;
  readonly at: number;
}

// The boot's own record keeps these lines in English (the timeline is a diagnostic); the
// splash shows each in the interface's language through `BOOT_LINE_KEYS`.
export const CONNECTING_LOCAL_LINE = "Connecting to local database";
export const CONNECTING_REMOTE_LINE = "Connecting to remote host";

const DEFAULT_LINES: Record<BootPhase, string> = {
  idle: "Starting Mirevox",
  connecting: "Connecting",
  loading: "Loading workspace",
  restoring: "Restoring your session",
  ready: "Ready",
  error: "Connection failed",
};

const LINE_KEYS = new Map<string, string>(Object.entries({
  [DEFAULT_LINES.idle]: "app.splash.line.idle",
  [DEFAULT_LINES.connecting]: "app.splash.line.connecting",
  [CONNECTING_LOCAL_LINE]: "app.splash.line.connectingLocal",
  [CONNECTING_REMOTE_LINE]: "app.splash.line.connectingRemote",
  [DEFAULT_LINES.loading]: "app.splash.line.loading",
  [DEFAULT_LINES.restoring]: "app.splash.line.restoring",
  [DEFAULT_LINES.ready]: "app.splash.line.ready",
  [DEFAULT_LINES.error]: "app.splash.line.error",
}));

/** A recorded line as the interface shows it: a fixed line in the interface's language, any
 *  other (a failure's own text) as it is. */
export function bootLineText(message: string): string {
  const key = LINE_KEYS.get(message);
  return key ? t(key) : message;
}

type Listener = (status: BootStatus) => void;

let current: BootStatus = Object.freeze({ phase: BOOT_IDLE, message: DEFAULT_LINES.idle });
const timeline: BootTimelineRow[] = [];
const listeners = new Set<Listener>();

export function setBootPhase(phase: BootPhase, message?: string | null): void {
  // An error stays on screen until a new attempt starts: a failed load still leads to a
  // session restore and its "ready", which must not paint over the failure.
  if (current.phase === BOOT_ERROR && phase !== BOOT_CONNECTING) return;
  const text = (typeof message === "string" && message) || DEFAULT_LINES[phase] || "";
  if (phase === current.phase && text === current.message) return;
  current = Object.freeze({ phase, message: text });
  timeline.push(Object.freeze({ phase, message: text, at: pageNow() }));
  for (const fn of [...listeners]) {
    try {
      fn(current);
    } catch (error) {
      console.error("mirevox: boot-status subscriber threw", error);
    }
  }
}

export function getBootStatus(): BootStatus {
  return current;
}

export function subscribeBootStatus(fn: Listener): () => void {
  listeners.add(fn);
  return () => {
    listeners.delete(fn);
  };
}

export function useBootStatus(): BootStatus {
  return useSyncExternalStore(subscribeBootStatus, getBootStatus, getBootStatus);
}

export function getBootTimeline(): BootTimelineRow[] {
  return timeline.map((row) => ({ ...row }));
}

export interface BootReportRow {
  phase: BootPhase;
  message: string;
  "at (ms)": number;
  "since previous (ms)": number;
}

export function bootReport(): BootReportRow[] {
  return timeline.map((row, index) => ({
    phase: row.phase,
    message: row.message,
    "at (ms)": Math.round(row.at),
    "since previous (ms)": index === 0 ? 0 : Math.round(row.at - timeline[index - 1].at),
  }));
}

// Devtools: __mvBoot() prints the timeline.
if (typeof window !== "undefined") {
  (window as unknown as { __mvBoot?: () => BootReportRow[] }).__mvBoot = () => {
    const rows = bootReport();
    console.table(rows);
    return rows;
  };
}
