// A stand-in for the native side of the bridge: answers calls, keeps the shell's listener
// registry and delivers events the way the window does, through window.__PELLORA_EVENT__.
import { afterEach, beforeEach } from "vitest";
import { setTransport, type Transport } from "../lib/bridge";

type Handler = (args: Record<string, unknown>) => unknown;

export interface FakeShell {
  transport: Transport;
  calls: { cmd: string; args: Record<string, unknown> }[];
  /** Events the shell still sends: the names of its registered listeners. */
  listened(): string[];
  emit(name: string, payload: unknown): void;
}

export function fakeShell(handlers: Record<string, Handler>): FakeShell {
  const calls: FakeShell["calls"] = [];
  const listeners = new Map<number, string>();
  let nextEventId = 1000;

  const transport: Transport = async (cmd, args) => {
    calls.push({ cmd, args });
    if (cmd === "plugin:event|listen") {
      const id = nextEventId++;
      listeners.set(id, String(args.event));
      return id;
    }
    if (cmd === "plugin:event|unlisten") {
      listeners.delete(Number(args.eventId));
      return null;
    }
    const handler = handlers[cmd];
    if (!handler) throw `Command ${cmd} not found`;
    return handler(args);
  };

  return {
    transport,
    calls,
    listened: () => [...listeners.values()],
    emit(name, payload) {
      // Like the window: nothing is sent for an event nobody listens to.
      if ([...listeners.values()].includes(name)) window.__PELLORA_EVENT__?.(name, payload);
    },
  };
}

/** A promise the test settles by hand, to stand for a command that is still running. */
export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/**
 * For the tests of one file: before each test every call is refused ("no shell"), after it the
 * transport is put back. The returned function puts a fake shell in place for the current test.
 */
export function fakeShellPerTest(): (handlers: Record<string, Handler>) => FakeShell {
  let previous: Transport;
  beforeEach(() => {
    previous = setTransport(async () => {
      throw "no shell";
    });
  });
  afterEach(() => {
    setTransport(previous);
  });
  return (handlers) => {
    const shell = fakeShell(handlers);
    setTransport(shell.transport);
    return shell;
  };
}
