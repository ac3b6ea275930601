// The update bar's check schedule: a check 2 s after mounting and every 6 hours from then, one
// more on window focus when the last began 30 minutes ago or more, and a per-version snooze of
// 24 hours held in memory only.
import type { UpdateRecord } from "../../lib/updater";

export const firstCheckDelayMs = 2_000;
export const checkIntervalMs = 21_600_000;
export const focusCheckAfterMs = 1_800_000;
export const snoozeMs = 86_400_000;

export interface UpdateCheckerDeps {
  check: () => Promise<UpdateRecord | null>;
  /** Milliseconds since the epoch. */
  now: () => number;
  /** Where "focus" events of the window arrive. */
  focusTarget: EventTarget;
}

export interface UpdateChecker {
  /** Starts the schedule (when the bar is mounted). */
  start(): void;
  /** Ends it; answers still on their way are dropped. */
  stop(): void;
  current(): UpdateRecord | null;
  /** There is an update and the user did not put this version off in the last 24 hours. */
  shown(): boolean;
  /** "Later": puts the current version off. */
  snooze(): void;
  /** Called after every change of the current update or the snooze. */
  subscribe(listener: () => void): () => void;
}

export function createUpdateChecker({ check, now, focusTarget }: UpdateCheckerDeps): UpdateChecker {
  let current: UpdateRecord | null = null;
  let snoozed: { version: string; at: number } | null = null;
  let lastCheck = 0;
  let running = false;
  const stops: (() => void)[] = [];
  const listeners = new Set<() => void>();
  const changed = () => listeners.forEach((listener) => listener());

  // Not serialised: the answer that arrives last wins, and a failed check clears the offer.
  async function runCheck() {
    lastCheck = now();
    const answer = await check();
    if (!running) return;
    current = answer;
    changed();
  }

  const onFocus = () => {
    if (now() - lastCheck >= focusCheckAfterMs) void runCheck();
  };

  return {
    start() {
      if (running) return;
      running = true;
      const first = setTimeout(() => void runCheck(), firstCheckDelayMs);
      const repeat = setInterval(() => void runCheck(), checkIntervalMs);
      focusTarget.addEventListener("focus", onFocus);
      stops.push(
        () => clearTimeout(first),
        () => clearInterval(repeat),
        () => focusTarget.removeEventListener("focus", onFocus),
      );
    },
    stop() {
      running = false;
      stops.splice(0).forEach((stop) => stop());
    },
    current: () => current,
    shown() {
      if (current === null) return false;
      return !(snoozed !== null && snoozed.version === current.version && now() - snoozed.at < snoozeMs);
    },
    snooze() {
      if (current === null) return;
      snoozed = { version: current.version, at: now() };
      changed();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
