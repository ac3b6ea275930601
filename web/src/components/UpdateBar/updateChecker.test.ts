import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { UpdateRecord } from "../../lib/updater";
import { deferred } from "../../test/fakeShell";
import { createUpdateChecker, type UpdateChecker } from "./updateChecker";

const minute = 60_000;
const hour = 60 * minute;

const offer = (version: string): UpdateRecord => ({
  available: true,
  currentVersion: "1.1.3",
  version,
  rawJson: {},
  rid: 1,
});

let focus: EventTarget;
let answers: (UpdateRecord | null)[];
let check: ReturnType<typeof vi.fn<() => Promise<UpdateRecord | null>>>;
let checker: UpdateChecker;

/** A checker whose checks answer from `answers` (the last one repeats), on the fake clock. */
function start(answer: UpdateRecord | null = null) {
  answers = [answer];
  check = vi.fn(async () => (answers.length > 1 ? answers.shift()! : answers[0]));
  checker = createUpdateChecker({ check, now: () => Date.now(), focusTarget: focus });
  checker.start();
}

const advance = (ms: number) => vi.advanceTimersByTimeAsync(ms);
const focusWindow = async () => {
  focus.dispatchEvent(new Event("focus"));
  await advance(0);
};

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date("2025-03-01T09:00:00Z"));
  focus = new EventTarget();
});

afterEach(() => {
  checker.stop();
  vi.useRealTimers();
});

describe("the check schedule", () => {
  it("checks 2 s after mounting, then every 6 hours from mounting, and shows nothing without an update", async () => {
    start(null);
    await advance(1_999);
    expect(check).not.toHaveBeenCalled();
    await advance(1);
    expect(check).toHaveBeenCalledTimes(1);
    await advance(6 * hour - 2_000 - 1);
    expect(check).toHaveBeenCalledTimes(1);
    await advance(1);
    expect(check).toHaveBeenCalledTimes(2);
    await advance(6 * hour);
    expect(check).toHaveBeenCalledTimes(3);
    expect(checker.current()).toBeNull();
    expect(checker.shown()).toBe(false);
  });

  it("checks on focus only when the last check began 30 minutes ago or more", async () => {
    start(null);
    // Before the first timed check the last check time is still 0.
    await focusWindow();
    expect(check).toHaveBeenCalledTimes(1);
    await advance(2_000);
    expect(check).toHaveBeenCalledTimes(2);
    await advance(10 * minute);
    await focusWindow();
    await advance(10 * minute);
    await focusWindow();
    expect(check).toHaveBeenCalledTimes(2);
    await advance(10 * minute);
    await focusWindow();
    expect(check).toHaveBeenCalledTimes(3);
  });

  it("replaces the offer with each answer, so a failed check clears it", async () => {
    start(offer("1.2.0"));
    await advance(2_000);
    expect(checker.current()?.version).toBe("1.2.0");
    expect(checker.shown()).toBe(true);
    answers = [null];
    await advance(6 * hour);
    expect(checker.current()).toBeNull();
    expect(checker.shown()).toBe(false);
  });

  it("lets the answer that arrives last win", async () => {
    const slow = deferred<UpdateRecord | null>();
    const fast = deferred<UpdateRecord | null>();
    const pending = [slow, fast];
    check = vi.fn(() => pending.shift()!.promise);
    checker = createUpdateChecker({ check, now: () => Date.now(), focusTarget: focus });
    checker.start();
    await advance(2_000);
    await advance(30 * minute);
    await focusWindow();
    expect(check).toHaveBeenCalledTimes(2);
    fast.resolve(offer("1.2.1"));
    await advance(0);
    slow.resolve(offer("1.2.0"));
    await advance(0);
    expect(checker.current()?.version).toBe("1.2.0");
  });

  it("stops its timers and focus checks, and drops answers still on their way", async () => {
    const late = deferred<UpdateRecord | null>();
    check = vi.fn(() => late.promise);
    checker = createUpdateChecker({ check, now: () => Date.now(), focusTarget: focus });
    const changed = vi.fn();
    checker.subscribe(changed);
    checker.start();
    await advance(2_000);
    checker.stop();
    late.resolve(offer("1.2.0"));
    await advance(24 * hour);
    await focusWindow();
    expect(check).toHaveBeenCalledTimes(1);
    expect(checker.current()).toBeNull();
    expect(changed).not.toHaveBeenCalled();
  });
});

describe("the snooze", () => {
  it("hides one version for 24 hours; another version shows at once", async () => {
    start(offer("1.2.0"));
    await advance(2_000);
    checker.snooze();
    expect(checker.shown()).toBe(false);

    // Offered again an hour later: still hidden.
    await advance(hour);
    await focusWindow();
    expect(check).toHaveBeenCalledTimes(2);
    expect(checker.shown()).toBe(false);

    // A different version, even an older one, is shown at once.
    answers = [offer("1.2.1")];
    await advance(hour);
    await focusWindow();
    expect(checker.shown()).toBe(true);
    answers = [offer("1.1.9")];
    await advance(hour);
    await focusWindow();
    expect(checker.shown()).toBe(true);

    // The snoozed version again, until 24 hours after "Later".
    answers = [offer("1.2.0")];
    await advance(hour);
    await focusWindow();
    expect(checker.shown()).toBe(false);
    await advance(20 * hour - 1);
    expect(checker.shown()).toBe(false);
    await advance(1);
    expect(checker.shown()).toBe(true);
  });

  it("does nothing without an offer and tells its listener when it hides the bar", async () => {
    start(null);
    const changed = vi.fn();
    checker.subscribe(changed);
    checker.snooze();
    expect(changed).not.toHaveBeenCalled();
    answers = [offer("1.2.0")];
    await advance(2_000);
    expect(changed).toHaveBeenCalledTimes(1);
    checker.snooze();
    expect(changed).toHaveBeenCalledTimes(2);
  });
});
