import { afterEach, describe, expect, it, vi } from "vitest";
import { memberSpans, testReply } from "../test/memberSpans";
import { handoverWaitMs, installHandoverReceiver, pendingHandovers, receiveHandover, takeHandover } from "./handover";

function deliver(token: string, value: unknown) {
  const reply = testReply(JSON.stringify(value));
  receiveHandover(token, reply.bytes.length, memberSpans(reply.bytes, 16), reply.read);
  return reply;
}

const scan = { root: { name: "home", path: "/home", children: [{ name: "a", path: "/home/a", children: [] }] }, totalFiles: 1 };

describe("handed-over replies", () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it("pairs a file with its bridge reply in either order", async () => {
    deliver("h1", scan);
    await expect(takeHandover("h1")).resolves.toEqual(scan);

    const later = takeHandover("h2");
    deliver("h3", { other: true });
    deliver("h2", scan);
    await expect(later).resolves.toEqual(scan);
    await expect(takeHandover("h3")).resolves.toEqual({ other: true });
    expect(pendingHandovers()).toBe(0);
  });

  it("hands each file out once", async () => {
    vi.useFakeTimers();
    deliver("once", scan);
    await expect(takeHandover("once")).resolves.toEqual(scan);
    const again = takeHandover("once");
    vi.advanceTimersByTime(handoverWaitMs);
    await expect(again).rejects.toThrow();
  });

  it("lets go of a file nothing claims, and of a wait for a file that never comes", async () => {
    vi.useFakeTimers();
    deliver("stray", scan);
    const waiting = takeHandover("missing");
    expect(pendingHandovers()).toBe(2);
    vi.advanceTimersByTime(handoverWaitMs);
    await expect(waiting).rejects.toThrow();
    expect(pendingHandovers()).toBe(0);
  });

  it("reads the top level as the file arrives and the rest on first use", async () => {
    const reply = deliver("lazy", scan);
    const result = (await takeHandover("lazy")) as typeof scan;
    const atFirst = reply.decoded();
    expect(atFirst).toBeLessThan(reply.bytes.length);
    expect(result.root.children[0]?.name).toBe("a");
    expect(reply.decoded()).toBeGreaterThan(atFirst);
  });

  it("is reachable from the web process once installed", () => {
    installHandoverReceiver();
    expect(window.__PELLORA_HANDOVER__).toBe(receiveHandover);
  });
});
