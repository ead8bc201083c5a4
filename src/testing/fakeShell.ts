// A small stand-in for the shell's global API object, for tests.
import type { ShellChannel } from "../desktopBackend";

export type Handler = (args: Record<string, unknown>) => unknown;

export interface FakeCall {
  cmd: string;
  args: Record<string, unknown>;
  /** The arguments as the page made them into text itself, when it did. */
  argsText?: string | readonly string[];
}

export class FakeChannel implements ShellChannel {
  static instances: FakeChannel[] = [];
  onmessage: ((message: unknown) => void) | null = null;
  constructor() {
    FakeChannel.instances.push(this);
  }
  send(message: unknown): void {
    this.onmessage?.(message);
  }
}

export interface FakeShell {
  calls: FakeCall[];
  handlers: Map<string, Handler>;
  /** Answer `cmd` with the handler's value (a thrown value or rejected promise rejects). */
  on(cmd: string, handler: Handler): void;
  callsOf(cmd: string): FakeCall[];
  uninstall(): void;
}

/** Installs window.__MIREVOX__; commands without a handler reject with the shell's text. */
export function installFakeShell(): FakeShell {
  FakeChannel.instances = [];
  const calls: FakeCall[] = [];
  const handlers = new Map<string, Handler>();
  window.__MIREVOX__ = {
    core: {
      invoke: (cmd: string, args: Record<string, unknown> = {}, argsText?: string | readonly string[]) => {
        calls.push(argsText === undefined ? { cmd, args } : { cmd, args, argsText });
        const handler = handlers.get(cmd);
        if (!handler) return Promise.reject(`Command ${cmd} not found`);
        try {
          return Promise.resolve(handler(args));
        } catch (err) {
          return Promise.reject(err);
        }
      },
      Channel: FakeChannel,
    },
  };
  return {
    calls,
    handlers,
    on: (cmd, handler) => {
      handlers.set(cmd, handler);
    },
    callsOf: (cmd) => calls.filter((c) => c.cmd === cmd),
    uninstall: () => {
      delete window.__MIREVOX__;
    },
  };
}

/** A promise with its resolve and reject exposed. */
export function deferred<T = unknown>(): { promise: Promise<T>; resolve: (v: T) => void; reject: (e: unknown) => void } {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
