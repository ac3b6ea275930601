import { afterEach, describe, expect, it, vi } from "vitest";
import { setTransport } from "./bridge";
import { fakeShell } from "../test/fakeShell";
import { isUsagePingOn, sendUsagePingIfDue, setUsagePingOn, usagePingDue, usagePingIntervalMs } from "./usagePing";

const day = usagePingIntervalMs;
const now = 1_700_000_000_000;

describe("usagePingDue", () => {
  it.each([
    ["never sent", null, true],
    ["an empty value", "", true],
    ["23 hours ago", String(now - day + 3_600_000), false],
    ["exactly 24 hours ago", String(now - day), true],
    ["25 hours ago", String(now - day - 3_600_000), true],
    ["in the future (clock set back)", String(now + 1000), false],
    ["not a number", "yesterday", true],
    ["not a finite number", "Infinity", true],
  ])("%s", (_name, last, due) => {
    expect(usagePingDue(last, now)).toBe(due);
  });

  it("a future time holds the ping back until 24 hours after it", () => {
    const future = String(now + 5_000);
    expect(usagePingDue(future, now + 5_000 + day - 1)).toBe(false);
    expect(usagePingDue(future, now + 5_000 + day)).toBe(true);
  });
});

describe("sendUsagePingIfDue", () => {
  let restore: ReturnType<typeof setTransport> | null = null;
  afterEach(() => {
    if (restore) setTransport(restore);
    restore = null;
    vi.useRealTimers();
  });

  function shell() {
    const storedWhenSent: (string | null)[] = [];
    const s = fakeShell({
      send_telemetry_ping: () => {
        storedWhenSent.push(localStorage.getItem("pl:telemetry-last"));
        throw "no network";
      },
    });
    restore = setTransport(s.transport);
    return { sent: () => s.calls.filter((c) => c.cmd === "send_telemetry_ping").length, storedWhenSent };
  }

  it("sends on a first start, storing the time before sending, and not again within 24 hours", async () => {
    vi.useFakeTimers({ now });
    const s = shell();
    sendUsagePingIfDue();
    await vi.waitFor(() => expect(s.sent()).toBe(1));
    expect(s.storedWhenSent).toEqual([String(now)]);
    vi.setSystemTime(now + day - 1);
    sendUsagePingIfDue();
    vi.setSystemTime(now + day);
    sendUsagePingIfDue();
    await vi.waitFor(() => expect(s.sent()).toBe(2));
    expect(localStorage.getItem("pl:telemetry-last")).toBe(String(now + day));
  });

  it("sends nothing while switched off, and at once when switched back on and due", async () => {
    vi.useFakeTimers({ now });
    const s = shell();
    expect(isUsagePingOn()).toBe(true);
    setUsagePingOn(false);
    expect(localStorage.getItem("pl:telemetry")).toBe("off");
    sendUsagePingIfDue();
    expect(s.sent()).toBe(0);
    setUsagePingOn(true);
    sendUsagePingIfDue();
    await vi.waitFor(() => expect(s.sent()).toBe(1));
  });
});
