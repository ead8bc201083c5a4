// A write that runs in the background and fails is said once, in words a person can act on;
// after a write succeeds, the next failure is said again.
import { DATABASE_LOCKED, stringifyInvokeError } from "../desktopBackend";

export interface FailureNotice {
  failed(err: unknown): void;
  succeeded(): void;
}

export function alertNotice(text: string): void {
  if (typeof window !== "undefined" && typeof window.alert === "function") window.alert(text);
}

export function createFailureNotice(message: (error: string) => string, say: (text: string) => unknown = alertNotice): FailureNotice {
  let said = false;
  return {
    failed(err) {
      if (said) return;
      said = true;
      say(message(stringifyInvokeError(err)));
    },
    succeeded() {
      said = false;
    },
  };
}

/** The notice's words by cause: another program holding the database is no matter of disk space. */
export function byCause(failed: (error: string) => string, locked: (error: string) => string): (error: string) => string {
  return (error) => (error === DATABASE_LOCKED ? locked(error) : failed(error));
}
