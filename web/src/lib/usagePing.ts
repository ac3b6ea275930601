// When the anonymous usage ping is sent: never when switched off, at most once a day otherwise.
import { invoke } from "./commandMap";

const switchKey = "pl:telemetry";
const lastKey = "pl:telemetry-last";

/** 24 hours, from the last attempt to the current wall-clock time. */
export const usagePingIntervalMs = 86_400_000;

/** On unless the user switched it off. */
export function isUsagePingOn(): boolean {
  try {
    return localStorage.getItem(switchKey) !== "off";
  } catch {
    return true;
  }
}

export function setUsagePingOn(on: boolean): void {
  try {
    localStorage.setItem(switchKey, on ? "on" : "off");
  } catch {
    // The switch then lasts for this run only.
  }
}

/**
 * Whether a ping is due, given the stored time of the last attempt (milliseconds) and now. A
 * missing or empty value counts as 0; one that is not a finite number never counts as recent. A
 * time in the future (the clock was set back) holds the ping back until 24 hours after it.
 */
export function usagePingDue(last: string | null, now: number): boolean {
  const stored = last === null || last === "" ? 0 : Number(last);
  if (!Number.isFinite(stored)) return true;
  return now - stored >= usagePingIntervalMs;
}

/** Never fails. The attempt counts whatever its outcome: the time is stored before sending. */
export function sendUsagePingIfDue(): void {
  if (!isUsagePingOn()) return;
  let last: string | null = null;
  try {
    last = localStorage.getItem(lastKey);
  } catch {
    // Unreadable counts as never sent.
  }
  const now = Date.now();
  if (!usagePingDue(last, now)) return;
  try {
    localStorage.setItem(lastKey, String(now));
  } catch {
    // The next start then tries again.
  }
  invoke("send_telemetry_ping").catch(() => undefined);
}
