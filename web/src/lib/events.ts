// Event subscription: the native side calls window.__PELLORA_EVENT__(name, payload) for each event.
import { invoke, type EventMap, type EventName } from "./commandMap";

declare global {
  interface Window {
    __PELLORA_EVENT__?: (name: string, payload: unknown) => void;
  }
}

type Handler = (payload: unknown) => void;

const handlers = new Map<string, Map<number, Handler>>();
let nextHandlerId = 1;

/** Calls every handler subscribed to `name` at this moment. */
export function deliverEvent(name: string, payload: unknown): void {
  const current = handlers.get(name);
  if (!current) return;
  // A snapshot: a handler that subscribes or releases while we deliver changes the next event only.
  for (const handler of [...current.values()]) {
    try {
      handler(payload);
    } catch (e) {
      // One failing view must not starve the others; rethrow later so the error is still reported.
      setTimeout(() => {
        throw e;
      });
    }
  }
}

/** Makes the page reachable for events; called at start-up before anything subscribes. */
export function installEventReceiver(): void {
  if (window.__PELLORA_EVENT__ !== deliverEvent) window.__PELLORA_EVENT__ = deliverEvent;
}

function removeHandler(name: string, id: number): void {
  const current = handlers.get(name);
  if (!current) return;
  current.delete(id);
  if (current.size === 0) handlers.delete(name);
}

/** Number of page-side handlers for an event; for tests and diagnostics. */
export function handlerCount(name: string): number {
  return handlers.get(name)?.size ?? 0;
}

/**
 * Subscribes `handler` to an event. Resolves, once the shell has registered the subscription,
 * with a release function that removes the handler at once and tells the shell to drop it
 * without waiting. A failed registration removes the handler and rejects.
 */
export async function subscribe<E extends EventName>(
  event: E,
  handler: (payload: EventMap[E]) => void,
): Promise<() => void> {
  installEventReceiver();
  const id = nextHandlerId++;
  let current = handlers.get(event);
  if (!current) {
    current = new Map();
    handlers.set(event, current);
  }
  current.set(id, handler as Handler);

  let eventId: number;
  try {
    eventId = await invoke("plugin:event|listen", { event, handler: id });
  } catch (e) {
    removeHandler(event, id);
    throw e;
  }

  let released = false;
  return () => {
    if (released) return;
    released = true;
    removeHandler(event, id);
    // Not reported: the page no longer hears the event either way.
    invoke("plugin:event|unlisten", { event, eventId }).catch(() => undefined);
  };
}
