// A write that runs in the background and fails is said once, in words a person can act on;
// after a write succeeds, the next failure is said again.
import { stringifyInvokeError } from "../desktopBackend";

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
