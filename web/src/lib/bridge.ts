// The page's end of the window bridge: sends one call and reads the native side's reply envelope.
import { takeHandover } from "./handover";

declare global {
  interface Window {
    webkit?: {
      messageHandlers?: {
        ipc?: { postMessage(message: unknown): Promise<unknown> };
      };
    };
  }
}

/** Sends one call; resolves with the reply value or rejects with the plain rejection text. */
export type Transport = (cmd: string, args: Record<string, unknown>) => Promise<unknown>;

/** A large reply comes as a memory file the envelope names (see handover.ts). */
export type Envelope = { ok: true; value: unknown } | { ok: false; error: string } | { handover: string };

export const noBridgeText = "The desktop bridge is not available.";
export const badReplyText = "The desktop bridge sent a reply that could not be read.";

/**
 * Reads the native reply: one JSON text holding {"ok": value}, {"err": text} or {"handover": token}.
 * Anything else is reported as an error rather than passed on as a value.
 */
export function parseEnvelope(reply: unknown): Envelope {
  if (typeof reply !== "string") return { ok: false, error: badReplyText };
  let parsed: unknown;
  try {
    parsed = JSON.parse(reply);
  } catch {
    return { ok: false, error: badReplyText };
  }
  if (parsed === null || typeof parsed !== "object" || Array.isArray(parsed)) {
    return { ok: false, error: badReplyText };
  }
  if (Object.prototype.hasOwnProperty.call(parsed, "ok")) {
    return { ok: true, value: (parsed as { ok: unknown }).ok };
  }
  const handover = (parsed as { handover?: unknown }).handover;
  if (typeof handover === "string") return { handover };
  const err = (parsed as { err?: unknown }).err;
  if (typeof err === "string") return { ok: false, error: err };
  return { ok: false, error: badReplyText };
}

function rejectionText(e: unknown): string {
  if (typeof e === "string") return e;
  if (e instanceof Error) return e.message;
  return String(e);
}

/** The real transport: WebKit's script-message handler with reply. */
export const webkitTransport: Transport = async (cmd, args) => {
  const ipc = window.webkit?.messageHandlers?.ipc;
  if (!ipc) throw noBridgeText;
  let reply: unknown;
  try {
    reply = await ipc.postMessage({ cmd, args });
  } catch (e) {
    throw rejectionText(e);
  }
  const envelope = parseEnvelope(reply);
  if ("handover" in envelope) {
    try {
      return await takeHandover(envelope.handover);
    } catch {
      throw badReplyText;
    }
  }
  if (envelope.ok) return envelope.value;
  // Rejections are the plain text itself, so callers can compare it (e === "cancelled").
  throw envelope.error;
};

let transport: Transport = webkitTransport;

/** Swaps the transport; tests use it to stand in for the native side. Returns the previous one. */
export function setTransport(next: Transport): Transport {
  const previous = transport;
  transport = next;
  return previous;
}

/** Sends one call through the current transport. Prefer the typed `invoke`. */
export function send(cmd: string, args: Record<string, unknown>): Promise<unknown> {
  return transport(cmd, args);
}
