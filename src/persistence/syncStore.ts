// The save status the footer shows, and the retry ladder that feeds it.
import { useSyncExternalStore } from "react";

export const SYNC_IDLE = "idle";
export const SYNC_SAVING = "saving";
export const SYNC_FAILED = "failed";
export type SyncStatus = typeof SYNC_IDLE | typeof SYNC_SAVING | typeof SYNC_FAILED;

/** Waits before the three retries that follow a failed first attempt. */
export const RETRY_DELAYS: readonly number[] = Object.freeze([1000, 3000, 9000]);

export interface SyncState {
  readonly status: SyncStatus;
  readonly lastSyncError: string | null;
  readonly lastSyncAt: number | null;
  readonly attempt: number;
}

const INITIAL: SyncState = Object.freeze({ status: SYNC_IDLE, lastSyncError: null, lastSyncAt: null, attempt: 0 });
let state: SyncState = INITIAL;
const listeners = new Set<() => void>();
let runner: (() => Promise<unknown> | unknown) | null = null;

function setState(patch: Partial<SyncState>): void {
  const next = { ...state, ...patch };
  if (
    next.status === state.status &&
    next.lastSyncError === state.lastSyncError &&
    next.lastSyncAt === state.lastSyncAt &&
    next.attempt === state.attempt
  ) {
    return;
  }
  state = Object.freeze(next);
  for (const fn of [...listeners]) {
    try {
      fn();
    } catch (err) {
      console.error("mirevox: sync-state subscriber threw", err);
    }
  }
}

export function getSyncState(): SyncState {
  return state;
}

export function subscribeSyncState(fn: () => void): () => void {
  listeners.add(fn);
  return () => {
    listeners.delete(fn);
  };
}

export function useSyncState(): SyncState {
  return useSyncExternalStore(subscribeSyncState, getSyncState, getSyncState);
}

export function markSynced(): void {
  setState({ status: SYNC_IDLE, lastSyncError: null, lastSyncAt: Date.now(), attempt: 0 });
}

function failureText(err: unknown): string {
  if (err instanceof Error && err.message) return err.message;
  if (typeof err === "string" && err) return err;
  if (err && typeof err === "object") {
    const message = (err as { message?: unknown }).message;
    if (typeof message === "string" && message) return message;
  }
  return "Save failed";
}

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** Runs a write under the retry ladder; true on success, false when every attempt failed. Never rejects. */
export async function runSync(write: () => unknown): Promise<boolean> {
  setState({ status: SYNC_SAVING, attempt: 0 });
  let lastError = "Save failed";
  for (let attempt = 0; attempt <= RETRY_DELAYS.length; attempt++) {
    if (attempt > 0) {
      setState({ status: SYNC_SAVING, attempt });
      await wait(RETRY_DELAYS[attempt - 1]);
    }
    try {
      await write();
      markSynced();
      return true;
    } catch (err) {
      lastError = failureText(err);
      setState({ lastSyncError: lastError });
    }
  }
  setState({ status: SYNC_FAILED, lastSyncError: lastError, attempt: 0 });
  return false;
}

export function registerSyncRunner(fn: () => Promise<unknown> | unknown): () => void {
  runner = fn;
  return () => {
    if (runner === fn) runner = null;
  };
}

export function retrySync(): Promise<unknown> {
  if (!runner) return Promise.resolve(false);
  try {
    return Promise.resolve(runner());
  } catch (err) {
    return Promise.reject(err);
  }
}

/** Test seam: a fresh page. */
export function __resetSyncStateForTests(): void {
  state = INITIAL;
  runner = null;
}
