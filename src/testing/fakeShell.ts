// A small stand-in for the shell's global API object, for tests.
import type { ArgsText, ShellChannel } from "../desktopBackend";

export type Handler = (args: Record<string, unknown>) => unknown;

export interface FakeCall {
  cmd: string;
  args: Record<string, unknown>;
  /** The arguments as the page made them into text itself, when it did (a stream's pieces once whole). */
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
  const answer = (cmd: string, args: Record<string, unknown>, argsText?: string | readonly string[]) => {
    calls.push(argsText === undefined ? { cmd, args } : { cmd, args, argsText });
    const handler = handlers.get(cmd);
    if (!handler) return Promise.reject(`Command ${cmd} not found`);
    try {
      return Promise.resolve(handler(args));
    } catch (err) {
      return Promise.reject(err);
    }
  };
  // As the shell does: a text still being made holds the calls after it until it is whole.
  let making: Promise<unknown> | null = null;
  window.__MIREVOX__ = {
    core: {
      invoke: (cmd: string, args: Record<string, unknown> = {}, argsText?: ArgsText) => {
        if (typeof argsText === "string" || Array.isArray(argsText) || argsText === undefined) {
          const text = argsText as string | readonly string[] | undefined;
          return making ? making.then(() => answer(cmd, args, text)) : answer(cmd, args, text);
        }
        const stream = argsText as AsyncIterable<readonly string[]>;
        const made = (making ?? Promise.resolve()).then(async () => {
          const pieces: string[] = [];
          for await (const turn of stream) pieces.push(...turn);
          return pieces;
        });
        const mine = made.then(
          () => {},
          () => {},
        );
        making = mine;
        void mine.then(() => {
          if (making === mine) making = null;
        });
        return made.then((pieces) => answer(cmd, args, pieces));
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
