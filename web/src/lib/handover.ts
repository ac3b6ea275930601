// Large replies reach the page as memory files: the window hands each to the page's web process,
// whose extension calls __PELLORA_HANDOVER__ with a reader for it. The bridge reply
// {"handover": token} names the same token and may arrive before or after the file.
import { readLazyJson, type ReadText } from "./lazyJson";

declare global {
  interface Window {
    __PELLORA_HANDOVER__?: (token: string, size: number, spans: Uint32Array, read: ReadText) => void;
  }
}

interface Delivery {
  size: number;
  spans: Uint32Array;
  read: ReadText;
}

/** How long a file waits for its bridge reply, and a reply for its file, before being dropped. */
export const handoverWaitMs = 30_000;

const arrived = new Map<string, Delivery>();
const waiting = new Map<string, (delivery: Delivery) => void>();

/** Called by the web process's extension, once per file. */
export function receiveHandover(token: string, size: number, spans: Uint32Array, read: ReadText): void {
  const delivery = { size, spans, read };
  const waiter = waiting.get(token);
  if (waiter) {
    waiting.delete(token);
    waiter(delivery);
    return;
  }
  arrived.set(token, delivery);
  // Nothing claimed it: let go of the reader, which ends the mapping.
  setTimeout(() => arrived.delete(token), handoverWaitMs);
}

/** Makes the page reachable for handed-over files; called at start-up. */
export function installHandoverReceiver(): void {
  if (window.__PELLORA_HANDOVER__ !== receiveHandover) window.__PELLORA_HANDOVER__ = receiveHandover;
}

/** The reply value of the file with this token; rejects when it cannot be read or never comes. */
export function takeHandover(token: string): Promise<unknown> {
  return new Promise((resolve, reject) => {
    const read = (delivery: Delivery) => {
      try {
        resolve(readLazyJson(delivery.read, delivery.size, delivery.spans));
      } catch (e) {
        reject(e);
      }
    };
    const ready = arrived.get(token);
    if (ready) {
      arrived.delete(token);
      read(ready);
      return;
    }
    const timer = setTimeout(() => {
      waiting.delete(token);
      reject(new Error("the reply's file never came"));
    }, handoverWaitMs);
    waiting.set(token, (delivery) => {
      clearTimeout(timer);
      read(delivery);
    });
  });
}

/** Files received and waited for right now; for tests. */
export function pendingHandovers(): number {
  return arrived.size + waiting.size;
}
