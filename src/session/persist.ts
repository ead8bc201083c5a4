// When the session document is read and written: restored after every tree replacement,
// written 500 ms after the last change, one write at a time, and flushed on blur, unload,
// close and just before the tree is replaced (so the last edits land under their own
// workspace instead of being dropped).
import { useEffect } from "react";
import { getAppSetting } from "../appSettings";
import { localSessionGet, localSessionSave } from "../desktopBackend";
import { t } from "../i18n/t";
import { byCause, createFailureNotice } from "../persistence/failureNotice";
import { lastLoadFailed, registerBeforeTreeReplace } from "../persistence/loadGate";
import { createSaveScheduler } from "../persistence/saveScheduler";
import { readPref } from "../prefs";
import { registerShutdownFlush } from "../shutdown";
import { BOOT_RESTORING, setBootPhase } from "../splash/bootStatus";
import { markAppReady } from "../splash/readySignal";
import { subscribeExpansion } from "../tree/expansion";
import { subscribeSelection } from "../tree/selection";
import { subscribeActiveIds } from "../workspace/activeIds";
import type { WorkspaceStore } from "../workspace/store";
import { useWorkspaceStore } from "../workspace/useWorkspace";
import { apply, collect, droppedDirtyMessage, isDamagedDocument } from "./snapshot";
import { subscribeSession } from "./store";
import "./texts";

export const SESSION_SAVE_DELAY_MS = 500;

export interface SessionIo {
  get(workspaceId: string | null): Promise<unknown>;
  save(doc: unknown, workspaceId: string | null): Promise<unknown>;
  alert(text: string): unknown;
}

const defaultIo: SessionIo = {
  get: (id) => localSessionGet(id),
  save: (doc, id) => localSessionSave(doc, id),
  alert: (text) => {
    if (typeof window !== "undefined" && typeof window.alert === "function") window.alert(text);
  },
};

export interface SessionPersistence {
  dispose(): void;
}

export function createSessionPersistence(store: WorkspaceStore, io: SessionIo = defaultIo): SessionPersistence {
  // The writer is open only once a restore has run for a tree a load really delivered. With
  // restoring off nothing is read, and the first change replaces the stored document, so an
  // old unsaved edit can never come back later over data saved since.
  let ready = false;
  let workspaceId: string | null = null;
  let generation = 0;
  let changed = false;
  let chain: Promise<unknown> = Promise.resolve();
  const writeNotice = createFailureNotice(
    byCause((error) => t("data.session.writeFailed", { error }), (error) => t("data.session.writeLocked", { error })),
    (text) => io.alert(text),
  );

  // Saves go through one chain, so a snapshot taken before a replacement lands after any
  // write still in flight.
  function send(doc: unknown, id: string | null): Promise<unknown> {
    const run = chain.then(() =>
      io.save(doc, id).then(
        (answer) => {
          writeNotice.succeeded();
          return answer;
        },
        (err) => {
          console.warn("mirevox: could not save session", err);
          writeNotice.failed(err);
          return false;
        },
      ),
    );
    chain = run;
    return run;
  }

  function write(): Promise<unknown> | false {
    if (!ready) return false;
    changed = false;
    let doc;
    try {
      doc = collect(store);
    } catch (err) {
      console.warn("mirevox: could not save session", err);
      return false;
    }
    return send(doc, workspaceId);
  }

  const scheduler = createSaveScheduler(write, SESSION_SAVE_DELAY_MS);

  function onChange(): void {
    if (!ready) return;
    changed = true;
    scheduler.schedule();
  }

  function flushIfReady(): Promise<unknown> {
    if (!ready) return Promise.resolve(false);
    return scheduler.flushNow();
  }

  // Runs while the tree about to go is still in the store.
  function beforeReplace(): void {
    if (!ready || !changed) return;
    scheduler.cancel();
    void write();
  }

  function finish(): void {
    markAppReady();
  }

  async function restore(gen: number, id: string | null): Promise<void> {
    let doc: unknown = null;
    try {
      doc = await io.get(id);
    } catch {
      doc = null;
    }
    if (gen !== generation) return;
    // A document that cannot be read is replaced by the next write: say so before that.
    let damaged = isDamagedDocument(doc);
    let droppedDirty: string[] = [];
    try {
      droppedDirty = apply(doc, store).droppedDirty;
    } catch (err) {
      console.warn("mirevox: could not restore session", err, doc);
      apply(null, store);
      damaged = true;
    }
    if (damaged) io.alert(t("data.session.damaged"));
    else if (droppedDirty.length > 0) io.alert(droppedDirtyMessage(droppedDirty.length));
    ready = true;
    finish();
  }

  function onReplace(): void {
    generation += 1;
    ready = false;
    changed = false;
    scheduler.cancel();
    workspaceId = String(readPref("localWorkspace") ?? "") || null;
    setBootPhase(BOOT_RESTORING);
    // After a failed load the tree is empty, not the workspace: the stored document is
    // neither read against it nor written over until a load succeeds.
    if (lastLoadFailed()) {
      apply(null, store);
      finish();
      return;
    }
    if (getAppSetting("restoreSession") === false) {
      apply({}, store);
      ready = true;
      finish();
      return;
    }
    void restore(generation, workspaceId);
  }

  const offs = [
    store.subscribeReplace(onReplace),
    registerBeforeTreeReplace(beforeReplace),
    subscribeSession(onChange),
    subscribeActiveIds(onChange),
    subscribeExpansion(onChange),
    subscribeSelection(onChange),
    store.subscribeAny(onChange),
    registerShutdownFlush(flushIfReady),
  ];
  const onBlur = () => void flushIfReady();
  if (typeof window !== "undefined") {
    window.addEventListener("blur", onBlur);
    window.addEventListener("beforeunload", onBlur);
  }

  return {
    dispose() {
      for (const off of offs) off();
      if (typeof window !== "undefined") {
        window.removeEventListener("blur", onBlur);
        window.removeEventListener("beforeunload", onBlur);
      }
      scheduler.dispose();
    },
  };
}

export function useSessionPersistence(): void {
  const store = useWorkspaceStore();
  useEffect(() => createSessionPersistence(store).dispose, [store]);
}

/** Renders nothing; keeps the session document restored and written for the app's lifetime. */
export function SessionBridge(): null {
  useSessionPersistence();
  return null;
}
