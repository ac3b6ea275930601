// Message channels: a call that reports while it runs (the update download) passes a channel's
// id with its arguments, and the window delivers each message as window.__PELLORA_CHANNEL__(id, message).

declare global {
  interface Window {
    __PELLORA_CHANNEL__?: (id: number, message: unknown) => void;
  }
}

const channels = new Map<number, (message: unknown) => void>();
let nextChannelId = 1;

function deliverChannelMessage(id: number, message: unknown): void {
  const onMessage = channels.get(id);
  if (!onMessage) return;
  try {
    onMessage(message);
  } catch (e) {
    // Reported later, so the window's script always completes.
    setTimeout(() => {
      throw e;
    });
  }
}

export interface Channel {
  /** Passed to the shell with the call. */
  readonly id: number;
  /** Messages that arrive afterwards are dropped. */
  close(): void;
}

export function openChannel(onMessage: (message: unknown) => void): Channel {
  if (window.__PELLORA_CHANNEL__ !== deliverChannelMessage) window.__PELLORA_CHANNEL__ = deliverChannelMessage;
  const id = nextChannelId++;
  channels.set(id, onMessage);
  return { id, close: () => channels.delete(id) };
}

/** Open channels; for tests. */
export function openChannelCount(): number {
  return channels.size;
}
